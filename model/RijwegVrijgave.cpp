/*
 * Ends routes and moves set ones forward in time. Sensor, block, turnout and key events and the
 * clock each describe the routes they concern as a predicate over the active list; ReleaseSelected
 * unlinks the matches, and ReleaseRoute undoes their signals, locks, marks and blocks. Some block
 * and turnout events only drop the start signal and leave the route set. The timer pass releases
 * by time first, then retries stored routes and takes locked ones through AdvanceRoute to a
 * cleared signal and into service. Changes run inside an Operation, which may nest, so picked
 * nodes stay readable until the outermost one ends.
 */
#include <algorithm>
#include <mutex>

#include "model/Log.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Vormgeving.h"
#include "model/Wissel.h"

namespace {

// The start signal's position that panel styles with an operator's confirmation ask for.
constexpr int PositionAskOperator = 6;

// Entry 0 is the start block and is skipped, so a train still standing at the start has not
// entered the route. With blocks 4, 7, 9 the answer is true for 7 and 9, false for 4. Unused
// entries hold -1, so the block passed in must be a real number.
bool RunsThrough(const RouteRecord& route, int block) {
    return std::any_of(route.Blocks.begin() + 1, route.Blocks.end(),
                       [block](const RouteBlockEntry& e) { return e.Block == block; });
}

bool PanelAsksOperator() {
    const auto style = static_cast<PanelStyle>(Options.DefaultAppearance.Style);
    return style == PanelStyle::Domino || style == PanelStyle::Iltis;
}

}  // namespace

// --- Helpers ---

void RIJWEGEN::ReleaseSelected(const Selector& select, bool firstOnly, bool clearTrainNumbers,
                               const std::function<void(const RouteRecord&)>& logLine) {
    // Held from the selection to the last log line, so the picked pointers stay valid although
    // their nodes leave the active list.
    Operation operation(*this);
    std::vector<RouteRecord*> released = SelectListed(select, firstOnly);
    {
        // Unlinked first, so that no other trigger can release it once more.
        std::lock_guard list(routeListLock_);
        // MoveTo answers false for a node that is not in the list; dropping it leaves just the
        // nodes this call unlinked itself.
        std::erase_if(released,
                      [this](RouteRecord* node) { return !ActiveRoutes.MoveTo(node, retired_); });
    }
    for (RouteRecord* node : released) {
        ReleaseRoute(*node, clearTrainNumbers);
        if (logLine) logLine(*node);
    }
}

// Only queues the redraw. The queue is guarded by RouteSetLock, so the caller must be inside an
// Operation.
void RIJWEGEN::RedrawEnd(int element, bool isKey, int painterFlags) {
    Defer({isKey ? Redraw::Key : Redraw::Turnout, element, painterFlags});
}

// Call it after this route's own lock has been given back, or that lock would keep the mark.
// Signals are passed over.
void RIJWEGEN::ClearOverlapMark(int n) {
    if (!turnouts_.IsSignal(n) && !turnouts_.IsRouteLocked(n))
        turnouts_.SetRouteStatus(n, BRS_NONE);
}

// The route stays set; only its signal goes to 0. If the signal's block is one that drops it after
// leaving, the signal is left alone here unless atOnce is set. A signal without a block (-1) drops
// immediately.
void RIJWEGEN::DropStartSignal(const RouteRecord& route, bool atOnce) {
    const int signal = route.StartSignal;
    if (signal == -1) return;
    const int block = Blocks().FindBlockOfSignal(signal);
    const bool afterLeaving = block != -1 && Blocks().SignalDropsAfterLeaving(block);
    if (atOnce || !afterLeaving) turnouts_.SetTurnoutPosition(signal, 0, false, true);
}

// --- Release ---

void RIJWEGEN::ReleaseRoute(RouteRecord& route, bool clearTrainNumbers) {
    Operation operation(*this);
    // Makes a second release harmless: the timer pass can still hold a pointer to a node that was
    // released a step earlier.
    if (route.State == ROUTE_FREE) return;
    if (route.State == ROUTE_STORED) {
        // A stored route holds marks and nothing else.
        MarkBlocks(route, BRS_CLEAR);
        MarkTurnouts(route, BRS_CLEAR);
        // Flags 0 replace the highlight that BlinkStoredRoutes alternates on both ends.
        RedrawEnd(route.Start, route.StartIsKey, 0);
        RedrawEnd(route.Goal, route.GoalIsKey, 0);
        route.State = ROUTE_FREE;
        Logger.LogPrint(LOG_STR, "Fahrstrasse %s freigegeben", RouteText(&route).c_str());
        return;
    }
    // The start signal is put to 0 before the loop below gives back any turnout lock. Unlike
    // DropStartSignal, this does not ask whether the block drops its signal after leaving.
    if (route.HasStartSignal()) {
        turnouts_.SetTurnoutPosition(route.StartSignal, 0, false, true);
        turnouts_.SetRouteStatus(route.StartSignal, BRS_NONE);
    }
    const bool overlap = route.OverlapActive;
    for (int i = 0; i < RouteRecord::TurnoutEntryCount; ++i) {
        const RouteTurnoutEntry& entry = route.Turnouts[i];
        const int n = entry.Element;
        if (n == -1) continue;
        if (turnouts_.GetType(n) == TURNOUT_CROSSING || turnouts_.IsSignal(n))
            turnouts_.SetTurnoutPosition(n, 0, false, true);
        if (turnouts_.IsLevelCrossing(n)) turnouts_.OperateLevelCrossing(n, 5);
        // Must come before ClearOverlapMark, which keeps the mark of a turnout that is still
        // locked. What remains locked after this step is held by another route.
        GiveBackLock(route, i);
        // Flank protection entries carry neither flag and have no mark removed here. An entry with
        // both flags counts as overlap, and overlap marks are touched only if this route had its
        // overlap active.
        if (entry.InPath && !entry.Overlap) {
            turnouts_.SetRouteStatus(n, BRS_NONE);
        } else if (entry.Overlap && overlap) {
            ClearOverlapMark(n);
        }
        turnouts_.FollowCoupledTurnout(n);
    }
    RouteBlocksInterface& blocks = Blocks();
    for (int i = 1; i < RouteRecord::BlockEntryCount; ++i) {
        const RouteBlockEntry& entry = route.Blocks[i];
        const int b = entry.Block;
        // An occupied block keeps its direction and train number, since a train is in it. The loop
        // starts at 1 and so leaves the start block alone too.
        if (b == -1 || blocks.IsOccupied(b)) continue;
        if (blocks.IsStationBlock(b)) {
            blocks.SetDirection(b, 2);
        } else if (clearTrainNumbers) {
            // The entry's direction counts only where the block can be used both ways; otherwise
            // the block's own configured direction applies.
            const int direction =
                blocks.AllowsBothDirections(b) ? entry.Direction : blocks.GetConfiguredDirection(b);
            blocks.ReleaseCentralBlocks(b, direction, true);
        }
        // Key and time releases pass clearTrainNumbers as true; sensor, block and turnout releases
        // pass false and leave the numbers alone. Overlap blocks and blocks without sensors keep
        // theirs in either case.
        if (Options.TrainFollowing && clearTrainNumbers &&
            entry.OccupancyRule != RULE_OVERLAP_BLOCK && blocks.HasSensors(b))
            blocks.ZetTreinNummer(b, -1, "StelRijwegIn (uit)");
        Defer({Redraw::Block, b, 0});
    }
    if (overlap) {
        route.OverlapActive = 0;
        Defer({Redraw::Turnout, route.GoalSignal, 0});
    }
    route.State = ROUTE_FREE;
    Logger.LogPrint(LOG_STR, "Fahrstrasse %s freigegeben", RouteText(&route).c_str());
    MarkBlocks(route, BRS_NONE);
}

// A start of -1 matches any start, which is how ReleaseToGoal uses it. Only the first match in
// list order is released, and the result is 0 even when nothing matched.
int RIJWEGEN::ReleaseByKey(int start, bool startIsKey, int goal, bool goalIsKey, int mode) {
    const Selector select = [=, this](const RouteRecord& node) {
        if (node.Goal != goal || (node.GoalIsKey != 0) != goalIsKey) return false;
        if (start != -1 && (node.Start != start || (node.StartIsKey != 0) != startIsKey))
            return false;
        // Mode 2 accepts every state; mode 1 accepts a train route only up to state 6, so one with
        // a cleared signal (7) is refused, while a shunting route passes. Other modes release
        // nothing.
        const bool allowed =
            mode == 2 || (mode == 1 && (node.State <= ROUTE_WAITING_OPERATOR || node.IsShunting()));
        if (!allowed) return false;
        // Expert mode adds a condition to both modes: a train route not waiting for the operator
        // must have its start signal showing 0.
        return !Options.ExpertMode || turnouts_.GetShownPosition(node.StartSignal) == 0 ||
               node.State == ROUTE_WAITING_OPERATOR || node.IsShunting();
    };
    ReleaseSelected(select, true, true, [this](const RouteRecord& node) {
        Logger.LogPrint(LOG_STR, "Fahrstrasse %s: freigegeben durch Tastendruck",
                        RouteText(&node).c_str());
    });
    return 0;
}

void RIJWEGEN::ReleaseBySensor(int sensor, bool on) {
    // The state test relies on the enum's order: 5 to 8 qualify, but ROUTE_LOCKED_OCCUPIED is 4
    // and does not. With SensorReleaseState 0 the route goes when the sensor turns on, with 1 when
    // it turns off.
    const Selector select = [sensor, on](const RouteRecord& node) {
        return node.ReleaseMode == RELEASE_BY_SENSOR && node.ReleaseParameter == sensor &&
               (node.SensorReleaseState != 0) != on && node.State >= ROUTE_LOCKED;
    };
    // Every sensor change comes here; most concern no route.
    if (!AnyListed(select)) return;
    // The predicate is evaluated again under RouteSetLock, so a route that changed since the quick
    // test is judged by its present state.
    ReleaseSelected(select, false, false, [this](const RouteRecord& node) {
        Logger.LogPrint(LOG_STR, "Fahrstrasse %s: freigegeben mit Melder",
                        RouteText(&node).c_str());
    });
}

void RIJWEGEN::ReleaseByBlock(int block, int kind) {
    if (kind == ROUTE_RELEASE_START_SIGNAL) {
        const Selector entered = [block](const RouteRecord& node) {
            return node.State >= ROUTE_THROWING && node.HasStartSignal() &&
                   RunsThrough(node, block);
        };
        if (!AnyListed(entered)) return;
        Operation operation(*this);
        // A track-vacancy fault stops the train at once.
        const bool fault = Blocks().HasTrackFault(block);
        // These nodes stay in the list: a train entering the route takes back the signal, while
        // the release itself waits for its own trigger.
        for (RouteRecord* node : SelectListed(entered, false))
            DropStartSignal(*node, fault);
        return;
    }
    const Selector select = [this, block, kind](const RouteRecord& node) {
        if (node.State < ROUTE_LOCKED) return false;
        if (kind == ROUTE_RELEASE_BLOCK_REACHED)
            return node.ReleaseMode == RELEASE_BLOCK_REACHED && node.ReleaseParameter == block;
        if (kind != ROUTE_RELEASE_BLOCKS_FREE || node.ReleaseMode != RELEASE_BLOCKS_FREE ||
            !RunsThrough(node, block))
            return false;
        // With blocks 4, 7, 9, block 7 becoming free releases nothing while 9 is occupied; the
        // later event for 9 does. Block 4, the start, may be occupied throughout.
        return std::none_of(node.Blocks.begin() + 1, node.Blocks.end(), [this](const auto& e) {
            return e.Block != -1 && Blocks().IsOccupied(e.Block);
        });
    };
    if (!AnyListed(select)) return;
    ReleaseSelected(select, false, false, [this, block, kind](const RouteRecord& node) {
        Logger.LogPrint(LOG_STR, "Fahrstrasse %s: freigegeben durch Block %d, %s",
                        RouteText(&node).c_str(), block + 1,
                        kind == ROUTE_RELEASE_BLOCK_REACHED ? "Bereikt" : "Vrij");
    });
}

void RIJWEGEN::OnTurnoutMoved(int turnout, int kind, int position) {
    constexpr int KindOccupied = 2;
    constexpr int KindReported = 3;
    constexpr int KindLostPosition = 4;
    if (kind == KindReported) {
        // Entries of all kinds count, flank protection and overlap included: one reported position
        // that differs from the entry's ends a locked route.
        const Selector moved = [turnout, position](const RouteRecord& node) {
            return node.State >= ROUTE_LOCKED &&
                   std::any_of(node.Turnouts.begin(), node.Turnouts.end(), [&](const auto& e) {
                       return e.Element == turnout && e.Position != position;
                   });
        };
        if (!AnyListed(moved)) return;
        ReleaseSelected(moved, false, false, [this, turnout, position](const RouteRecord& node) {
            Logger.LogPrint(LOG_STR, "Fahrstrasse %s: freigegeben durch Weiche %d (%d)",
                            RouteText(&node).c_str(), turnout + 1, position);
        });
        return;
    }
    if (kind != KindOccupied && kind != KindLostPosition) return;
    // Only path entries matter here, and the routes remain set; just their start signals are
    // dropped.
    const Selector inPath = [turnout](const RouteRecord& node) {
        return node.State != ROUTE_FREE && node.HasStartSignal() &&
               std::any_of(node.Turnouts.begin(), node.Turnouts.end(),
                           [&](const auto& e) { return e.Element == turnout && e.InPath; });
    };
    if (!AnyListed(inPath)) return;
    Operation operation(*this);
    // A trailed turnout or a vacancy fault stops the train at once.
    const bool atOnce = kind == KindLostPosition || turnouts_.HasTrackFault(turnout);
    for (RouteRecord* node : SelectListed(inPath, false))
        DropStartSignal(*node, atOnce);
}

void RIJWEGEN::ReleaseByTime(int64_t now) {
    const Selector expired = [now](const RouteRecord& node) {
        // Unsigned subtraction survives the wrap of the 32-bit lock time. Locked at 4294967000
        // with the clock at 4294969000, the low 32 bits of now are 1704 and the difference is
        // still 2000 ms. The comparison is strict, so a parameter of 2 seconds has not yet expired
        // then.
        const auto elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - node.LockTime);
        return node.State >= ROUTE_THROWING && node.ReleaseMode == RELEASE_BY_TIME &&
               elapsed > node.ReleaseParameter * 1000;
    };
    if (!AnyListed(expired)) return;
    ReleaseSelected(expired, false, true, [this](const RouteRecord& node) {
        Logger.LogPrint(LOG_STR, "Fahrstrasse %s: freigegeben durch Zeit",
                        RouteText(&node).c_str());
    });
}

void RIJWEGEN::CancelStoredRoute(int goal) {
    // Takes the first stored match only. The empty log function is skipped by ReleaseSelected, as
    // ReleaseRoute already logs the release.
    ReleaseSelected(
        [goal](const RouteRecord& node) { return node.State == ROUTE_STORED && node.Goal == goal; },
        true, false, {});
}

// --- Timers ---

void RIJWEGEN::Tick(int64_t now) {
    // Expired routes go first, so that the elements they give back are available to stored routes
    // retried in the same tick.
    ReleaseByTime(now);
    InstellenOpTijd();
}

void RIJWEGEN::BlinkStoredRoutes() {
    Operation operation(*this);
    // One phase serves all stored routes, so their ends blink together: flags 2 on one call, 3 on
    // the next.
    const int highlight = blinkPhase_ ? 3 : 2;
    for (RouteRecord* node :
         SelectListed([](const RouteRecord& n) { return n.State == ROUTE_STORED; }, false)) {
        RedrawEnd(node->Start, node->StartIsKey, highlight);
        RedrawEnd(node->Goal, node->GoalIsKey, highlight);
    }
    blinkPhase_ = blinkPhase_ ? 0 : 1;
}

void RIJWEGEN::InstellenOpTijd() {
    // Spans the whole pass, because a step may release a node that was picked but not yet reached;
    // its memory must last until the loop ends.
    Operation operation(*this);
    for (RouteRecord* node :
         SelectListed([](const RouteRecord& n) { return n.State != ROUTE_FREE; }, false)) {
        // A node that an earlier step released is free now.
        if (node->State == ROUTE_STORED) {
            StelRijwegInMetControle(node, true, true, "InstellenOpTijd");
        } else if (node->State >= ROUTE_THROWING && node->State <= ROUTE_SIGNAL_CLEARED) {
            if (AdvanceRoute(*node) && node->GoalSignal != -1)
                Defer({Redraw::Turnout, node->GoalSignal, 0});
        }
    }
}

// The result tells the caller whether to redraw the goal signal, not whether the state changed:
// the step from 7 to 8 answers false. That step takes a pass of its own after the signal was
// cleared.
bool RIJWEGEN::AdvanceRoute(RouteRecord& route) {
    Operation operation(*this);
    if (route.State == ROUTE_SIGNAL_CLEARED) {
        route.State = ROUTE_IN_SERVICE;
        return false;
    }
    if (route.State != ROUTE_LOCKED && route.State != ROUTE_LOCKED_OCCUPIED) return false;
    // Path and flank turnouts must both show their position and have reached the end position
    // before any signal is touched; one that has not postpones everything to a later pass. Overlap
    // entries do not hold up the signal.
    for (const RouteTurnoutEntry& entry : route.Turnouts) {
        const int n = entry.Element;
        if (n == -1 || entry.Overlap || turnouts_.IsSignal(n) || turnouts_.IsLevelCrossing(n))
            continue;
        if (!turnouts_.ShowsPosition(n, entry.Position) || !turnouts_.IsInEndPosition(n))
            return false;
    }
    const int marking = GetMarkingStatus(&route);
    for (const RouteTurnoutEntry& entry : route.Turnouts) {
        // Signals inside the path are commanded only now, with the turnouts confirmed.
        if (entry.Element == -1 || !entry.InPath || !turnouts_.IsSignal(entry.Element)) continue;
        turnouts_.SetRouteStatus(entry.Element, marking, entry.Position);
        turnouts_.SetTurnoutPosition(entry.Element, entry.Position, false, false);
    }
    const int signal = route.StartSignal;
    // Without a start signal there is nothing to clear, so the route keeps its locked state.
    if (signal == -1) return false;
    turnouts_.SetRouteStatus(signal, marking);
    turnouts_.SetSignalSpeed(signal, route.RouteSpeed);
    const int kind = turnouts_.GetType(signal);
    // The definition has an overlap but the route was set without it; some signal kinds below then
    // show a different position.
    const bool overlapMissing = route.HasOverlap && !route.OverlapActive;
    if (route.IsShunting()) {
        const int position = kind == TURNOUT_SPERRSIGNAL       ? 1
                             : kind == TURNOUT_EXIT_SIGNAL_SH1 ? 3
                             : kind == TURNOUT_SBB_DWARF       ? route.Aspect
                                                               : -1;
        if (position != -1) turnouts_.SetTurnoutPosition(signal, position, false, true);
        route.State = ROUTE_SIGNAL_CLEARED;
    } else if (route.State == ROUTE_LOCKED_OCCUPIED) {
        // The signal asks for confirmation instead of showing the route's aspect. In state 6 later
        // passes leave the route alone.
        if (PanelAsksOperator()) {
            if (neighbours_.facade) {
                neighbours_.facade->RequestTurnoutPosition(signal, PositionAskOperator);
            } else {
                turnouts_.SetTurnoutPosition(signal, PositionAskOperator, false, false);
            }
            route.State = ROUTE_WAITING_OPERATOR;
        }
    } else {
        // Example: an entry signal with Aspect 1 gets position 1 while its overlap is active, and
        // 2 when the overlap is missing. Kinds not listed keep 1.
        int position = 1;
        switch (kind) {
            case TURNOUT_EXIT_SIGNAL_HP2:
                position = 2;
                break;
            case TURNOUT_ENTRY_SIGNAL:
            case TURNOUT_EXIT_SIGNAL_SH1:
                position = overlapMissing ? 2 : route.Aspect;
                break;
            case TURNOUT_SBB_MAIN:
                position = route.Aspect;
                break;
            case TURNOUT_SBB_DWARF:
                position = overlapMissing ? 5 : route.Aspect;
                break;
            default:
                break;
        }
        // The state moves on only if the call returns true; otherwise the route stays locked and
        // the next pass tries again.
        if (turnouts_.SetTurnoutPosition(signal, position, false, true)) {
            // The distant signal belonging to the start signal repeats the goal signal's position;
            // UpdateDistantSignals keeps it in step afterwards.
            const int distant = turnouts_.FindDistantSignal(signal);
            if (distant != -1 && route.GoalSignal != -1)
                turnouts_.SetTurnoutPosition(distant, turnouts_.GetPosition(route.GoalSignal),
                                             false, true);
            route.State = ROUTE_SIGNAL_CLEARED;
        }
    }
    const int goalPosition = route.GoalSignal != -1 ? turnouts_.GetPosition(route.GoalSignal) : 0;
    if (goalPosition != 0) turnouts_.FollowSbbDwarfSignal(route.GoalSignal, goalPosition);
    if (route.Macro >= 0 && neighbours_.macros) neighbours_.macros->StartMacro(route.Macro, false);
    return true;
}

void RIJWEGEN::UpdateDistantSignals(int signal) {
    // Matches routes that end at the changed signal. The distant signal to adjust is found through
    // each route's start signal, not through the changed one.
    const Selector cleared = [signal](const RouteRecord& node) {
        return (node.State == ROUTE_SIGNAL_CLEARED || node.State == ROUTE_IN_SERVICE) &&
               node.GoalSignal == signal;
    };
    // Told of every signal change; most end no cleared route.
    if (!AnyListed(cleared)) return;
    Operation operation(*this);
    for (RouteRecord* node : SelectListed(cleared, false)) {
        const int distant = turnouts_.FindDistantSignal(node->StartSignal);
        if (distant != -1)
            turnouts_.SetTurnoutPosition(distant, turnouts_.GetPosition(signal), false, true);
    }
}
