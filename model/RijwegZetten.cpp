/*
 * Decides whether a train or shunting route can be set, and sets it. A request runs through checks
 * on turnouts, blocks, occupancy, track locks and directions; the result refuses the route, keeps
 * it in memory, or lets its turnouts be thrown and the route be locked. State fixes that order:
 * locking does nothing until throwing has brought the record to ROUTE_THROWN. The checks report
 * through a shared RouteRefusal. The marks a stored or locked route puts on turnouts and blocks
 * are what the checks of later routes refuse on.
 */
#include <algorithm>
#include <mutex>

#include "model/Log.h"
#include "model/MainWindowInterface.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"

namespace {

constexpr int MessageRouteCaption = 66;
constexpr int MessageNoRoute = -1;

// The message the operator is shown for a refusal; MessageNoRoute for the results shown nowhere.
int RefusalMessage(int result) {
    switch (result) {
        case ROUTE_TURNOUT_CONFLICT:
            return 64;
        case ROUTE_TRACK_LOCKED:
            return 91;
        case ROUTE_BLOCK_OCCUPIED:
            return 65;
        case ROUTE_WRONG_DIRECTION:
            return 100;
        case ROUTE_IN_OTHER_ROUTE:
            return 127;
        case ROUTE_START_ACTIVE:
            return 128;
        // ROUTE_SET and ROUTE_STORED_IN_MEMORY end here, so RequestRoute returns them without a
        // message.
        default:
            return MessageNoRoute;
    }
}

void ShowRouteError(const std::string& text) {
    if (MainWindowInterface* window = MainWindow()) {
        window->ShowMessageBox(text, GetMessageText(MessageRouteCaption), MessageButtons::Ok,
                               MessageIcon::Exclamation);
    }
}

// Without a main window the answer counts as no, and RequestRoute leaves the route refused.
bool AskSetIntoOccupied(const std::string& text) {
    MainWindowInterface* window = MainWindow();
    return window && window->ShowMessageBox(text, GetMessageText(MessageRouteCaption),
                                            MessageButtons::OkCancel,
                                            MessageIcon::Question) == MessageResult::Ok;
}

void AddMessage(const std::string& text) {
    constexpr int Yellow = 2;
    if (MainWindowInterface* window = MainWindow()) window->AddMessage(text, Yellow);
}

// Names the refused element and its text; the check chain writes the text where it is wanted.
int Refuse(RouteRefusal& refusal, int n, const char* text, int result) {
    refusal = {n, text};
    return result;
}

// Needs a refusal whose text is not null. Elements count from 0 but are shown from 1: element 11
// with "Block %d besetzt" reads "Block 12 besetzt".
void WriteRefusal(RouteRecord& route, const RouteRefusal& refusal) {
    route.SetStatusText(FormatText(refusal.text, refusal.element + 1));
}

}  // namespace

// --- The check chain ---

int RIJWEGEN::CheckTurnouts(RouteRecord& route, int pass, RouteRefusal& refusal) {
    // Pass 0 tests the path and flank entries and the start signal, pass 1 the overlap entries.
    // The result is 0 for no objection, -1 for a refusal that RunChecks may turn into storing the
    // route, and -7 for one that is not stored. A stored route has put setting marks on its own
    // elements, so it must not be refused because of them.
    const bool stored = route.State == ROUTE_STORED;
    for (const RouteTurnoutEntry& entry : route.Turnouts) {
        const int n = entry.Element;
        if (n == -1 || entry.Overlap != pass) continue;
        // Set before the tests, so that it names the last element looked at even when nothing is
        // refused; CheckRoute hands it back to its caller.
        refusal.element = n;
        const bool shows = turnouts_.ShowsPosition(n, entry.Position);
        const bool turnout = turnouts_.IsTurnout(n);
        // A locked turnout is no obstacle as long as it already shows the wanted position.
        if (turnout && (turnouts_.IsRouteLocked(n) || turnouts_.IsLocked(n)) && !shows)
            return Refuse(refusal, n, "Weiche %d verriegelt in falscher Stellung", -1);
        // An occupied turnout in the path refuses the route even when it lies right; outside the
        // path it refuses only when it would have to move.
        if (turnout && turnouts_.IsOccupied(n) && (!shows || entry.InPath))
            return Refuse(refusal, n, "Weiche %d besetzt in falscher Stellung", -1);
        const int status = turnouts_.GetRouteStatus(n);
        // A turnout that another route has marked may still serve this one outside the path if it
        // already shows the wanted position. In the path it cannot be shared.
        if (!turnouts_.IsLevelCrossing(n) && status >= BRS_SHUNTING) {
            if (entry.InPath || !shows)
                return Refuse(refusal, n, "Weiche %d schon in anderer FS", -1);
            continue;
        }
        if ((status == BRS_SETTING || status == BRS_SETTING_LOCKED) && !stored)
            return Refuse(refusal, n, "Weiche %d schon in anderer Speicher", -7);
    }
    const int s = route.StartSignal;
    // The start signal is tested once, in pass 0. A StartSignal of -1, as a route from a key has,
    // leaves nothing to test.
    if (pass != 0 || s == -1) return 0;
    refusal.element = s;
    const int status = turnouts_.GetRouteStatus(s);
    if (turnouts_.IsLocked(s)) return Refuse(refusal, s, "Signal %d gesperrt", -7);
    // A signal that a route lock holds at position 0 is serving as flank protection, as
    // TakesRouteLock arranges, and cannot be cleared as a start.
    if (turnouts_.IsRouteLocked(s) && turnouts_.GetShownPosition(s) == 0)
        return Refuse(refusal, s, "Signal %d festgelegt", -1);
    if (status >= BRS_SHUNTING) return Refuse(refusal, s, "Signal %d schon in FS", -1);
    if ((status == BRS_SETTING || status == BRS_SETTING_LOCKED) && !stored)
        return Refuse(refusal, s, "Signal %d schon in anderem Speicher", -7);
    return 0;
}

int RIJWEGEN::CheckBlocksFree(RouteRecord& route, RouteRefusal& refusal) {
    const bool stored = route.State == ROUTE_STORED;
    // Entry 0 is the block the route starts from, so the tests begin at entry 1.
    for (int i = 1; i < RouteRecord::BlockEntryCount; ++i) {
        const int b = route.Blocks[i].Block;
        if (b == -1) continue;
        refusal.element = b;
        const int status = Blocks().GetRouteStatus(b);
        // BRS_FLANK must pass: MarkBlocks puts it on overlap blocks so that other routes can still
        // run through them.
        if (status > BRS_FLANK && status != BRS_CENTRAL)
            return Refuse(refusal, b, "Block %d schon in anderer FS", -1);
        if ((status == BRS_SETTING || status == BRS_SETTING_LOCKED) && !stored)
            return Refuse(refusal, b, "Block %d schon in anderer Speicher", -7);
    }
    return 0;
}

int RIJWEGEN::CheckOccupied(RouteRecord& route, RouteRefusal& refusal) {
    // Shunting routes may run into occupied blocks. For the others the result is 0 when nothing
    // stands in the way, 1 when a block that must be free is occupied, and 2 when only an overlap
    // block is.
    if (route.IsShunting()) return 0;
    int answer = 0;
    for (const RouteBlockEntry& entry : route.Blocks) {
        if (entry.Block == -1 || !Blocks().IsOccupied(entry.Block)) continue;
        if (entry.OccupancyRule == RULE_MUST_BE_FREE)
            return Refuse(refusal, entry.Block, "Block %d besetzt", 1);
        // The loop goes on after this, because a later block that must be free outweighs the
        // overlap: an occupied overlap block followed by an occupied path block gives 1, not 2.
        if (entry.OccupancyRule == RULE_OVERLAP_BLOCK) answer = 2;
    }
    return answer;
}

bool RIJWEGEN::CheckLockedBlocks(RouteRecord& route, RouteRefusal& refusal) {
    // Here and in CheckDirections true means refused, the reverse of ThrowTurnouts and LockRoute,
    // where true means success.
    for (const RouteBlockEntry& entry : route.Blocks) {
        if (entry.Block == -1 || entry.OccupancyRule == RULE_NOT_TESTED) continue;
        refusal.element = entry.Block;
        if (Blocks().IsTrackLocked(entry.Block))
            return Refuse(refusal, entry.Block, "Block %d gesperrt", true);
    }
    return false;
}

bool RIJWEGEN::CheckDirections(RouteRecord& route, bool noClaim, RouteRefusal& refusal) {
    RouteBlocksInterface& blocks = Blocks();
    for (int i = 1; i < RouteRecord::BlockEntryCount; ++i) {
        const RouteBlockEntry& entry = route.Blocks[i];
        const int b = entry.Block;
        // Direction 2 in an entry asks for no particular direction, so such a block is neither
        // compared nor claimed.
        if (b == -1 || entry.Direction == 2 || blocks.IsStationBlock(b)) continue;
        // A central block that is unoccupied and below BRS_SHUNTING passes whatever its present
        // direction. Any other block must already have the entry's direction or report 2: for an
        // entry with 1, a block at 1 or 2 passes and one at 0 is refused.
        bool passes = blocks.IsCentralBlock(b) && !blocks.IsOccupied(b) &&
                      blocks.GetRouteStatus(b) < BRS_SHUNTING;
        if (!passes) {
            const int d = blocks.GetDirection(b);
            passes = d == entry.Direction || d == 2;
        }
        // A failed claim counts as a wrong direction. With noClaim the comparison above decides
        // alone and the check leaves the line direction unclaimed.
        if (passes && !noClaim)
            passes = blocks.ClaimLineDirection(b, false, true, entry.Direction, false);
        if (!passes) return Refuse(refusal, b, "Block %d falsche Fahrtrichtung", true);
    }
    return false;
}

int RIJWEGEN::CheckRoute(RouteRecord& route, bool mayStore, bool noClaim, int* element,
                         RefusalText text) {
    // Operations nest: SetRoute holds one while it calls this, ThrowTurnouts and LockRoute, which
    // open their own.
    Operation operation(*this);
    // The element is passed in as well as out, so the caller's value survives when no check looks
    // at an element.
    RouteRefusal refusal{element ? *element : -1, nullptr};
    const int result = RunChecks(route, mayStore, noClaim, refusal);
    if (refusal.text && text == RefusalText::Write) WriteRefusal(route, refusal);
    if (element) *element = refusal.element;
    return result;
}

int RIJWEGEN::RunChecks(RouteRecord& route, bool mayStore, bool noClaim, RouteRefusal& refusal) {
    // Storing needs both the caller's consent and the route memory. When both are there, storable
    // turns a refusal into ROUTE_STORED_IN_MEMORY; otherwise the refusal passes through unchanged.
    const bool memory = mayStore && HasRouteMemory();
    const auto storable = [memory](int result) { return memory ? ROUTE_STORED_IN_MEMORY : result; };

    int answer = CheckTurnouts(route, 0, refusal);
    // A -7 goes around storable: the element is claimed by another stored route or is a locked
    // start signal, and the route is refused even with the memory on.
    if (answer == -7) return ROUTE_TURNOUT_CONFLICT;
    if (answer < 0) return storable(ROUTE_TURNOUT_CONFLICT);
    answer = CheckBlocksFree(route, refusal);
    if (answer == -7) return ROUTE_TURNOUT_CONFLICT;
    if (answer < 0) return storable(ROUTE_IN_OTHER_ROUTE);
    // An answer of 2 is kept until the track locks and directions have been tested, since these
    // must still be able to refuse a route that goes without its overlap.
    const int occupancy = CheckOccupied(route, refusal);
    if (occupancy == 1) return storable(ROUTE_BLOCK_OCCUPIED);
    if (CheckLockedBlocks(route, refusal)) return storable(ROUTE_TRACK_LOCKED);
    if (CheckDirections(route, noClaim, refusal)) return storable(ROUTE_WRONG_DIRECTION);
    // An occupied overlap block: the route goes without its overlap, whose test is moot.
    if (occupancy == 2) return ROUTE_WITHOUT_OVERLAP;
    // The overlap comes last because it need not cost the whole route. After a -7 the route goes
    // without it. After a -1 the caller decides: with storing allowed the whole route waits in
    // memory, without it the result is ROUTE_WITHOUT_OVERLAP.
    answer = CheckTurnouts(route, 1, refusal);
    if (answer == -7) return ROUTE_WITHOUT_OVERLAP;
    if (answer < 0) return storable(ROUTE_WITHOUT_OVERLAP);
    route.SetStatusText(FormatText("Fahrstraße nach %d festgelegt", route.Goal + 1));
    return ROUTE_SET;
}

// --- Setting ---

bool RIJWEGEN::TakesRouteLock(const RouteTurnoutEntry& entry, bool overlapActive) const {
    // Turnouts take the lock unless they belong to an overlap that is not active. Level crossings,
    // main signals and signals in the path take none.
    const int n = entry.Element;
    if (n == -1 || turnouts_.IsLevelCrossing(n)) return false;
    if (!turnouts_.IsSignal(n)) return !entry.Overlap || overlapActive;
    // A flank-protection signal, held at stop.
    return !turnouts_.IsMainSignal(n) && entry.Position == 0 && !entry.InPath;
}

void RIJWEGEN::GiveBackLock(RouteRecord& route, int i) {
    // Only a lock this route has recorded as its own is returned, so a repeated call changes
    // nothing and a lock held for another route stays.
    if (!route.HoldsLock(i)) return;
    turnouts_.ChangeRouteLock(route.Turnouts[i].Element, false, true);
    route.SetHoldsLock(i, false);
}

bool RIJWEGEN::ThrowTurnouts(RouteRecord& route, int* refused) {
    // Throws and locks the turnouts all or nothing: either the state ends at ROUTE_THROWN, or the
    // locks and crossings taken in this call are given back and the old state returns. The refused
    // element is reported through the pointer when there is one.
    Operation operation(*this);
    int ignored = -1;
    int& at = refused ? *refused : ignored;
    const uint8_t before = route.State;
    const bool overlap = route.OverlapActive;
    std::array<bool, RouteRecord::TurnoutEntryCount> locked{};
    std::array<bool, RouteRecord::TurnoutEntryCount> closed{};
    bool ok = true;
    for (int i = 0; i < RouteRecord::TurnoutEntryCount && ok; ++i) {
        const RouteTurnoutEntry& entry = route.Turnouts[i];
        const int n = entry.Element;
        // An entry whose lock the route already holds is skipped, so that no second lock is taken
        // that a single release would leave behind.
        if (n == -1 || route.HoldsLock(i)) continue;
        if (turnouts_.IsLevelCrossing(n)) {
            turnouts_.OperateLevelCrossing(n, 4);
            // Remembered for the rollback, since a level crossing takes no route lock that would
            // show it was operated.
            closed[i] = true;
        } else if (TakesRouteLock(entry, overlap)) {
            locked[i] = turnouts_.SetTurnoutPosition(n, entry.Position, true, false);
            route.SetHoldsLock(i, locked[i]);
            if (locked[i]) {
                route.State = ROUTE_THROWING;
            } else if (entry.InPath || turnouts_.IsSignal(n)) {
                // The path and its flank-protection signals are needed; a flank or overlap
                // turnout that refuses only leaves the route without its protection.
                ok = false;
                at = n;
                WriteRefusal(route, {n, "Weiche %d verriegelt in falscher Stellung"});
            }
        }
    }
    if (ok) {
        // Directions are set only after each needed turnout has accepted, because the rollback
        // below does not restore them. An entry with direction 2 leaves its block as it is.
        for (int i = 1; i < RouteRecord::BlockEntryCount; ++i) {
            const RouteBlockEntry& entry = route.Blocks[i];
            if (entry.Block != -1 && entry.Direction < 2)
                Blocks().SetDirection(entry.Block, entry.Direction);
        }
        route.State = ROUTE_THROWN;
    } else {
        // Nothing stays locked by a route that is not set.
        for (int i = 0; i < RouteRecord::TurnoutEntryCount; ++i) {
            // The local arrays limit the rollback to this call; locks the route held before it
            // stay.
            if (locked[i]) GiveBackLock(route, i);
            if (closed[i]) turnouts_.OperateLevelCrossing(route.Turnouts[i].Element, 5);
        }
        // A route that came from the memory is ROUTE_STORED again and can be tried later.
        route.State = before;
    }
    Logger.LogPrint(LOG_STR, "Fahrstrasse %s Weichen gestellt (%d, %d)", RouteText(&route).c_str(),
                    ok ? 1 : 0, route.State.Load());
    return ok;
}

bool RIJWEGEN::LockRoute(RouteRecord& route, bool intoOccupied, bool bypass) {
    Operation operation(*this);
    // A route in another state is left untouched, and the result is still true. Callers therefore
    // have to look at the result of ThrowTurnouts first.
    if (route.State != ROUTE_THROWN) return true;
    route.State = intoOccupied ? ROUTE_LOCKED_OCCUPIED : ROUTE_LOCKED;
    MarkBlocks(route, GetMarkingStatus(&route));
    MarkTurnouts(route, GetMarkingStatus(&route));
    RouteBlocksInterface& blocks = Blocks();
    // A route into an occupied block claims no line direction and passes no train number on.
    if (!intoOccupied) {
        for (const RouteBlockEntry& entry : route.Blocks) {
            if (entry.Block != -1 && blocks.IsCentralBlock(entry.Block))
                blocks.ClaimLineDirection(entry.Block, true, false, 2, bypass);
        }
        // The first entry with a train number supplies it. The search starts at entry 0, so a
        // train in the start block comes before one further along.
        const auto carrier = std::find_if(route.Blocks.begin(), route.Blocks.end(), [&](auto& e) {
            return e.Block != -1 && blocks.GetTrainNumber(e.Block) != -1;
        });
        if (Options.TrainFollowing && carrier != route.Blocks.end()) {
            const int train = blocks.GetTrainNumber(carrier->Block);
            for (const RouteBlockEntry& entry : route.Blocks) {
                // The overlap is left out because the train is not expected to run into it, and a
                // block without sensors gets no number.
                if (entry.Block != -1 && entry.OccupancyRule != RULE_OVERLAP_BLOCK &&
                    blocks.HasSensors(entry.Block))
                    blocks.ZetTreinNummer(entry.Block, train, "StelRijwegIn (aan)");
            }
            Logger.LogPrint(LOG_STR, "Fahrstrasse %s: Zug %d weitergegeben.",
                            RouteText(&route).c_str(), train + 1);
        }
    }
    route.LockTime = static_cast<uint32_t>(clock_());
    if (route.Sound != RouteRecord::NoSound && neighbours_.sounds)
        neighbours_.sounds->PlaySoundNumber(route.Sound);
    Logger.LogPrint(LOG_STR, "Fahrstrasse %s eingestellt", RouteText(&route).c_str());
    return true;
}

void RIJWEGEN::MarkBlocks(const RouteRecord& route, int status) {
    for (const RouteBlockEntry& entry : route.Blocks) {
        if (entry.Block == -1 || !entry.Mark) continue;
        // An overlap block may be passed by other routes, also while this one is only stored;
        // a request to clear goes to it like to the others.
        const bool overlap = entry.OccupancyRule == RULE_OVERLAP_BLOCK && status != BRS_CLEAR;
        // A free route erases its marks whatever status is asked for, so State has to be set
        // before this is called.
        const int marking = route.State == ROUTE_FREE ? BRS_NONE : overlap ? BRS_FLANK : status;
        Blocks().SetRouteStatus(entry.Block, marking);
    }
}

void RIJWEGEN::MarkTurnouts(const RouteRecord& route, int status) {
    // Signals take only the marks from BRS_CLEAR to BRS_SETTING_LOCKED; for a status outside that
    // range just the turnouts and crossings are marked.
    const bool signals = status >= BRS_CLEAR && status <= BRS_SETTING_LOCKED;
    for (const RouteTurnoutEntry& entry : route.Turnouts) {
        const bool marked = entry.InPath || (entry.Overlap && route.OverlapActive);
        if (entry.Element == -1 || !marked || (turnouts_.IsSignal(entry.Element) && !signals))
            continue;
        turnouts_.SetRouteStatus(entry.Element, status, entry.Position);
    }
}

void RIJWEGEN::BeginAttempt(RouteRecord& route) {
    // A listed node keeps its state and locks. The checks need ROUTE_STORED to overlook the node's
    // own marks, and ThrowTurnouts needs the held locks to skip those entries.
    if (!IsListed(&route)) {
        // A table record keeps the run fields of its last set; its listed copy holds the locks.
        route.State = ROUTE_FREE;
        route.HeldLocks = 0;
    }
    route.Reserved34 = 0;
    route.SetStatusText(" - ");
}

int RIJWEGEN::SetRoute(RouteRecord* route, int start, bool startIsKey, bool departOnClear, int mode,
                       bool intoOccupied, bool mayStore, int* element) {
    int ignored = -1;
    int& at = element ? *element : ignored;
    if (route == nullptr || !route->InUse) return ROUTE_IN_OTHER_ROUTE;
    Operation operation(*this);
    const std::optional<RouteRecord> active = FindActiveFromStart(start, startIsKey);
    // With mode 1 an active route blocks the start only if it has the same goal. With 3 to 7
    // active, a request for 3 to 9 gets past this test in mode 1 and is refused in the other
    // modes.
    if (active &&
        (mode != 1 || (active->Goal == route->Goal && active->GoalIsKey == route->GoalIsKey))) {
        at = start;
        return ROUTE_START_ACTIVE;
    }
    BeginAttempt(*route);
    if (Options.ExpertMode && mode == 1 && !route->IsShunting() && !startIsKey) {
        // A train route out of a station block that its sensors report empty.
        RouteBlocksInterface& blocks = Blocks();
        const int block = blocks.FindBlockOfSignal(start);
        // An active route towards this signal lifts the refusal, since a train is then expected in
        // the block.
        if (block != -1 && blocks.IsStationBlock(block) && blocks.HasSensors(block) &&
            !blocks.IsOccupied(block) && !FindActiveToGoal(start, false)) {
            at = start;
            return ROUTE_START_ACTIVE;
        }
    }
    const int check = CheckRoute(*route, mayStore, false, &at);
    switch (check) {
        case ROUTE_SET:
            route->OverlapActive = route->HasOverlap;
            break;
        case ROUTE_WITHOUT_OVERLAP:
            route->OverlapActive = 0;
            break;
        // An occupied block ends the attempt unless the caller accepts it, through intoOccupied or
        // mode 2.
        case ROUTE_BLOCK_OCCUPIED:
            if (intoOccupied || mode == 2) break;
            return check;
        case ROUTE_STORED_IN_MEMORY:
            StoreInMemory(*route);
            return check;
        default:
            return check;
    }
    // The route that ends at this signal gives up its overlap before a route leaves it.
    if (!startIsKey) ReleaseOverlap(start);
    if (!ThrowTurnouts(*route, &at)) return ROUTE_TURNOUT_CONFLICT;
    LockRoute(*route, Options.ExpertMode && check == ROUTE_BLOCK_OCCUPIED, false);
    if (departOnClear) turnouts_.MarkStartOnClear(route->StartSignal);
    // Listed last, so that the listed copy carries the held locks and the locked state.
    AppendActive(*route);
    return ROUTE_SET;
}

void RIJWEGEN::StoreInMemory(RouteRecord& route) {
    // The state must change before the marking: BeginAttempt has left an unlisted record at
    // ROUTE_FREE, for which MarkBlocks would write BRS_NONE.
    route.State = ROUTE_STORED;
    const int marking = route.IsShunting() ? BRS_SETTING : BRS_SETTING_LOCKED;
    MarkBlocks(route, marking);
    MarkTurnouts(route, marking);
    AppendActive(route);
}

int RIJWEGEN::RequestRoute(int start, bool startIsKey, int goal, bool goalIsKey, bool shunting,
                           bool departOnClear, int mode, bool report) {
    // Holds the route when it has to be made from the track plan; route may point to it until the
    // function returns.
    RouteRecord dynamic;
    RouteRecord* route = FindOrMakeRoute(start, startIsKey, goal, goalIsKey, shunting, dynamic);
    if (route == nullptr) {
        AddMessage(FormatText("Keine Fahrstrasse von %d nach %d", start + 1, goal + 1));
        return ROUTE_TRACK_LOCKED;
    }
    int element = -1;
    // The report flag also permits storing, so a silent request is never kept in memory.
    int result = SetRoute(route, start, startIsKey, departOnClear, mode, false, report, &element);
    const int message = RefusalMessage(result);
    if (!report || message == MessageNoRoute) return result;
    const std::string text =
        FormatText(GetMessageText(message).c_str(), RouteText(route).c_str(), element + 1);
    if (result == ROUTE_BLOCK_OCCUPIED && !Options.ExpertMode) {
        // The second attempt accepts the occupied block but may not be stored. Its result goes
        // back to the caller without another message.
        if (AskSetIntoOccupied(text))
            result = SetRoute(route, start, startIsKey, departOnClear, mode, true, false);
        return result;
    }
    // In expert mode the refusal appears only in the message list and nothing has to be confirmed.
    if (!Options.ExpertMode) ShowRouteError(text);
    AddMessage(text);
    return result;
}

bool RIJWEGEN::StelRijwegInMetControle(RouteRecord* route, bool set, bool departOnClear,
                                       const char* tag, bool mayStore) {
    if (route == nullptr) {
        Logger.LogPrint(LOG_STR, "[StelRijwegInMetControle]: Fahrstrassenpointer ist NULL");
        return false;
    }
    Operation operation(*this);
    Logger.LogPrint(LOG_STR, "[StelRijwegInMetControle]: Fahrstrasse %s, einstellen %d, Anruf: %s",
                    RouteText(route).c_str(), set ? 1 : 0, tag ? tag : "");
    const bool listed = IsListed(route);
    if (!set) {
        // A table record stands for the listed copy that was made when it was set.
        const Selector same = [route, listed](const RouteRecord& node) {
            // A listed node is matched by address, so that another node with the same ends stays;
            // a table record has to be matched by its ends and type.
            return listed ? &node == route : node.SameEnds(*route) && node.Type == route->Type;
        };
        if (!listed) route->State = ROUTE_FREE;
        route->Reserved34 = 0;
        route->SetStatusText(" - ");
        ReleaseSelected(same, true, true, {});
        Logger.LogPrint(LOG_STR, "Fahrstrasse %s: freigegeben.", RouteText(route).c_str());
        return true;
    }
    // Only a stored node is set in place; anything else from an active start is refused
    // before anything is thrown, so that whatever is locked is listed.
    if (!listed && FindActiveFromStart(route->Start, route->StartIsKey)) return false;
    BeginAttempt(*route);
    const int check = CheckRoute(*route, mayStore, false);
    if (check == ROUTE_STORED_IN_MEMORY) {
        // A stored node that is still refused stays where it is.
        if (listed) return false;
        StoreInMemory(*route);
        return true;
    }
    if (check == ROUTE_WITHOUT_OVERLAP) {
        route->OverlapActive = 0;
    } else if (check != ROUTE_SET) {
        return false;
    } else {
        route->OverlapActive = route->HasOverlap;
    }
    if (!ThrowTurnouts(*route)) return false;
    LockRoute(*route, false, false);
    if (departOnClear) turnouts_.MarkStartOnClear(route->StartSignal);
    // False also reports success for a node set in place. When setting, true means that an entry
    // was added to the list.
    if (listed) return false;
    AppendActive(*route);
    return true;
}

bool RIJWEGEN::SetRouteByIndex(int n, bool set, bool departOnClear, const char* tag,
                               bool mayStore) {
    return ValidRoute(n) &&
           StelRijwegInMetControle(&records_[n], set, departOnClear, tag, mayStore);
}

bool RIJWEGEN::SetRouteBetweenSignals(int start, bool startIsKey, int goal, bool goalIsKey,
                                      bool shunting, const char* tag) {
    // Has to outlive the call below, because route may point to it.
    RouteRecord dynamic;
    RouteRecord* route = FindOrMakeRoute(start, startIsKey, goal, goalIsKey, shunting, dynamic);
    return route && StelRijwegInMetControle(route, true, true, tag, true);
}

bool RIJWEGEN::StelRijwegInNaarBezetSpoor(int signal) {
    Operation operation(*this);
    const auto stored = [signal](const RouteRecord& node) {
        return node.State == ROUTE_STORED && !node.GoalIsKey && node.Goal == signal;
    };
    for (RouteRecord* node : SelectListed(stored, false)) {
        RouteRefusal refusal;
        // Only a route held up by an occupied block that must be free is taken; stored routes that
        // wait for something else are passed over.
        if (CheckOccupied(*node, refusal) != 1) continue;
        WriteRefusal(*node, refusal);
        Logger.LogPrint(LOG_STR, "[StelRijwegInNaarBezetSpoor]: Fahrstrasse %d->%d",
                        node->Start + 1, node->Goal + 1);
        // The occupancy must be the first thing the full check objects to. A turnout or block
        // conflict comes earlier in the chain and ends the search here, without trying further
        // nodes.
        if (CheckRoute(*node, false, false) != ROUTE_BLOCK_OCCUPIED) return false;
        node->OverlapActive = 0;
        node->Reserved34 = 0;
        return ThrowTurnouts(*node) && LockRoute(*node, true, false);
    }
    return false;
}

bool RIJWEGEN::StelInMetBlockumgehung(int key) {
    Operation operation(*this);
    const auto stored = [key](const RouteRecord& node) {
        return node.State == ROUTE_STORED && node.GoalIsKey && node.Goal == key;
    };
    const std::vector<RouteRecord*> nodes = SelectListed(stored, true);
    if (nodes.empty()) return false;
    RouteRecord& node = *nodes.front();
    Logger.LogPrint(LOG_STR, "[StelInMetBlockumgehung]: Fahrstrasse %d->%d", node.Start + 1,
                    node.Goal + 1);
    // Checked without claiming, so that the attempt leaves the line direction alone until
    // LockRoute is called with bypass.
    const int check = CheckRoute(node, false, true);
    // Only an occupied block or a wrong direction is bypassed. A route that could be set normally
    // gives false here as well.
    if (check != ROUTE_BLOCK_OCCUPIED && check != ROUTE_WRONG_DIRECTION) return false;
    node.OverlapActive = 0;
    node.Reserved34 = 0;
    return ThrowTurnouts(node) && LockRoute(node, false, true);
}

void RIJWEGEN::ReleaseOverlap(int signal) {
    Operation operation(*this);
    // Found by GoalSignal rather than Goal, so a route that ends at a key is included when it has
    // an exit signal.
    const std::vector<RouteRecord*> nodes = SelectListed(
        [signal](const RouteRecord& n) { return n.GoalSignal == signal && n.OverlapActive; }, true);
    if (nodes.empty()) return;
    RouteRecord& node = *nodes.front();
    for (int i = 0; i < RouteRecord::TurnoutEntryCount; ++i) {
        const RouteTurnoutEntry& entry = node.Turnouts[i];
        const int n = entry.Element;
        // Path and flank entries keep their locks; the route itself stays set and loses only its
        // overlap.
        if (n == -1 || !entry.Overlap) continue;
        if (turnouts_.GetType(n) == TURNOUT_CROSSING)
            turnouts_.SetTurnoutPosition(n, 0, false, true);
        GiveBackLock(node, i);
        ClearOverlapMark(n);
        turnouts_.FollowCoupledTurnout(n);
    }
    // From here on MarkTurnouts skips the overlap entries, and a second call for this signal no
    // longer finds the node.
    node.OverlapActive = 0;
    Defer({Redraw::Turnout, node.GoalSignal, 0});
}
