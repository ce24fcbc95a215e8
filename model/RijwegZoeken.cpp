// Routes from the track plan: the candidates of a start, and dynamic routes set without a
// stored definition.

#include <algorithm>
#include <array>
#include <mutex>

#include "model/Log.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"

namespace {

// A route speed or diverging speed no turnout has lowered.
constexpr int NoSpeedLimit = 1000;
constexpr int AspectProceed = 1;
constexpr int AspectSbbShunting = 2;

// The stores as the tracer sees them; every way it completes becomes a candidate.
class CandidateTracing : public RouteTracingInterface {
  public:
    CandidateTracing(RIJWEGEN& routes, const WISSELS& turnouts, const RouteBlocksInterface& blocks)
        : routes_(routes), turnouts_(turnouts), blocks_(blocks) {}

    int GetType(int n) const override { return turnouts_.GetType(n); }
    bool HasShuntAspect(int n) const override { return turnouts_.HasShuntAspect(n); }
    bool IsMainSignal(int n) const override { return turnouts_.IsMainSignal(n); }
    bool IsShuntSignal(int n) const override { return turnouts_.IsShuntSignal(n); }
    int GetShownPosition(int n) const override { return turnouts_.GetShownPosition(n); }
    bool IsLocked(int n) const override { return turnouts_.IsLocked(n); }
    int GetConfiguredDirection(int block) const override {
        return blocks_.GetConfiguredDirection(block);
    }
    // Turns the path into a record at once, so nothing keeps a reference to the tracer's path
    // after the call.
    void AddWay(std::span<const RoutePathElement> path, bool shunting) override {
        routes_.AddCandidateFromPath(path, shunting);
    }

  private:
    // Borrowed references: the object lives on the stack of TraceCandidates for a single trace.
    RIJWEGEN& routes_;
    const WISSELS& turnouts_;
    const RouteBlocksInterface& blocks_;
};

}  // namespace

TRijweglijst::Nodes RIJWEGEN::GenerateRoutes(int element, bool elementIsSignal, bool force) {
    // Unless forced, only a main signal yields candidates. A forced search also accepts keys and
    // other signals, and passes force on as the shunting argument.
    if (!force && !(elementIsSignal && turnouts_.IsMainSignal(element))) return {};
    std::lock_guard search(routeSetLock_);
    TraceCandidates(element, !elementIsSignal, -1, false, force);
    // Taken only after the trace, because AddCandidateFromPath takes this lock itself for each
    // candidate. The order is routeSetLock_ first, then routeListLock_.
    std::lock_guard list(routeListLock_);
    return CandidateRoutes.HandOver();
}

RouteRecord RIJWEGEN::MakeDynamicRoute(int start, bool startIsKey, int goal, bool goalIsKey,
                                       bool shunting) {
    RouteRecord route;
    // A train route has to start at a main signal. The untouched record returned here is
    // recognised by FindOrMakeRoute through InUse.
    if (!shunting && (startIsKey || !turnouts_.IsMainSignal(start))) return route;
    std::lock_guard search(routeSetLock_);
    {
        std::lock_guard list(routeListLock_);
        // Candidates left from an earlier search would otherwise come first and be taken for the
        // result.
        CandidateRoutes.DeleteAll();
    }
    const int result = TraceCandidates(start, startIsKey, goal, !goalIsKey, shunting);
    std::lock_guard list(routeListLock_);
    // Both tests are needed: the trace can reach the goal while AddCandidateFromPath discards the
    // way for having too many entries.
    if (result == TRACE_GOAL_FOUND && CandidateRoutes.Size() > 0) {
        route = *CandidateRoutes.begin();
        route.State = ROUTE_FREE;
        route.OverlapActive = 0;
        route.LockTime = 0;
    }
    CandidateRoutes.DeleteAll();
    return route;
}

int RIJWEGEN::TraceCandidates(int start, bool startIsKey, int goal, bool goalIsSignal,
                              bool shunting) {
    const RAILPLAN* plan = neighbours_.trackPlan;
    if (plan == nullptr) return TRACE_NOTHING;
    int column = 0;
    int row = 0;
    uint8_t direction = 0;
    const bool located = startIsKey ? plan->FindKeyCell(start, column, row, direction)
                                    : plan->FindSignalCell(start, column, row, direction);
    if (!located) return TRACE_NOTHING;
    std::array<RoutePathElement, PathCapacity> path{};
    // The start fills slot 0, so the trace begins with 1.
    path[0] = {startIsKey ? PATH_START_KEY : PATH_START_SIGNAL, static_cast<int16_t>(start), 1};
    CandidateTracing stores(*this, turnouts_, Blocks());
    return plan->TraceRoutes(column, row, direction, shunting, true, goal, goalIsSignal, 1, path,
                             stores);
}

void RIJWEGEN::AddCandidateFromPath(std::span<const RoutePathElement> path, bool shunting) {
    RouteRecord route;
    ClearRouteRecord(route);
    // Entry 0 is kept for the start block and filled in after the loop.
    int blocks = 1;
    int turnouts = 0;
    int startBlock = -1;
    int lowestSpeed = NoSpeedLimit;
    int sbbShuntEntry = -1;
    bool fits = true;
    const auto addTurnout = [&](int element, int inPath, int releaseLock, int position) {
        // A full table discards the whole candidate instead of cutting it short, since a route
        // lacking some of its turnouts would leave them unlocked.
        if (turnouts == RouteRecord::TurnoutEntryCount) {
            fits = false;
            return;
        }
        route.Turnouts[turnouts++] = {static_cast<int16_t>(element), static_cast<uint8_t>(inPath),
                                      0, static_cast<uint8_t>(releaseLock),
                                      static_cast<uint8_t>(position)};
    };
    for (size_t i = 0; i < path.size() && fits; ++i) {
        const RoutePathElement& entry = path[i];
        switch (entry.Kind) {
            case PATH_START_SIGNAL:
            case PATH_START_KEY:
                route.Start = entry.Number;
                route.StartIsKey = entry.Kind == PATH_START_KEY;
                if (!route.StartIsKey) startBlock = Blocks().FindBlockOfSignal(entry.Number);
                break;
            case PATH_BLOCK:
                // -1 stands for no entry in a record, so unnumbered track leaves none.
                if (entry.Number == startBlock || entry.Number == -1) break;
                if (blocks == RouteRecord::BlockEntryCount) {
                    fits = false;
                    break;
                }
                route.Blocks[blocks++] = {entry.Number, RULE_MUST_BE_FREE, 1,
                                          static_cast<uint8_t>(entry.Value)};
                break;
            case PATH_SIGNAL:
                // The last signal of the path is the goal and gets no turnout entry; a signal
                // before it is passed and must show the traced position.
                if (i + 1 == path.size()) {
                    route.Goal = entry.Number;
                    route.GoalIsKey = 0;
                    break;
                }
                addTurnout(entry.Number, 1, 0, entry.Value);
                // A later signal of this kind replaces an earlier one, so the last in the path
                // gets the shunting aspect.
                if (turnouts_.IsSbbSignal(entry.Number) && turnouts_.IsShuntSignal(entry.Number))
                    sbbShuntEntry = turnouts - 1;
                break;
            case PATH_GOAL_KEY:
                route.Goal = entry.Number;
                route.GoalIsKey = 1;
                break;
            case PATH_TURNOUT:
                addTurnout(entry.Number, 1, 1, entry.Value);
                // Positions 0 and 3 do not limit the speed. Of the others the slowest counts:
                // diverging speeds of 60 and 40 give a route speed of 40, and with none it stays
                // at 1000.
                if (entry.Value != 0 && entry.Value != 3)
                    lowestSpeed = std::min(lowestSpeed, turnouts_.GetDivergingSpeed(entry.Number));
                break;
            case PATH_FLANK_TURNOUT:
            case PATH_FLANK_SIGNAL:
                addTurnout(entry.Number, 0, 1, entry.Value);
                break;
            case PATH_LEVEL_CROSSING:
                addTurnout(entry.Number, 1, 1, 1);
                break;
            default:
                break;
        }
    }
    if (!fits) {
        // The block count is given as one less because entry 0 is not available to the path.
        Logger.LogPrint(
            LOG_STR, "Fahrstrassensuche von %d: mehr als %d Blocks oder %d Weichen, verworfen",
            route.Start + 1, RouteRecord::BlockEntryCount - 1, RouteRecord::TurnoutEntryCount);
        return;
    }

    // With this rule, mark 0 and direction 2 the start block stays in the record, for instance as
    // a source of the train number, but is neither tested nor marked.
    route.Blocks[0] = {static_cast<int16_t>(startBlock), RULE_NOT_TESTED, 0, 2};
    route.StartSignal = route.StartIsKey ? -1 : route.Start;
    route.Aspect =
        static_cast<int16_t>(shunting || lowestSpeed == NoSpeedLimit
                                 ? AspectProceed
                                 : turnouts_.GetAspectForSpeed(route.StartSignal, lowestSpeed));
    if (!route.GoalIsKey || shunting) {
        // The shunting aspect goes to an SBB shunt signal within the path if there is one,
        // otherwise to the start signal if it is of that kind.
        if (sbbShuntEntry != -1) {
            route.Turnouts[sbbShuntEntry].Position = AspectSbbShunting;
        } else if (turnouts_.IsSbbSignal(route.StartSignal) &&
                   turnouts_.IsShuntSignal(route.StartSignal)) {
            route.Aspect = AspectSbbShunting;
        }
    }
    // Has to follow the filling of entry 0: a path without blocks of its own has blocks at 1, and
    // the start block with direction 2 then serves as goal block.
    const RouteBlockEntry& last = route.Blocks[blocks - 1];
    route.InUse = 1;
    route.Type = shunting ? 1 : 0;
    route.ReleaseMode = RELEASE_BLOCK_REACHED;
    route.ReleaseParameter = last.Block;
    route.ReducedAspect = 0;
    route.GoalBlock = last.Block;
    route.GoalDirection = last.Direction;
    route.RouteSpeed = static_cast<int16_t>(lowestSpeed);
    route.Macro = -1;
    if (!route.GoalIsKey) {
        route.GoalSignal = route.Goal;
    } else if (route.GoalDirection == 0 || route.GoalDirection == 1) {
        // A key has no signal of its own, so the exit signal of the goal block in the direction of
        // travel is used. ReleaseOverlap finds the route by it.
        route.GoalSignal = static_cast<int16_t>(
            Blocks().GetExitSignalForDirection(route.GoalBlock, route.GoalDirection));
    } else {
        route.GoalSignal = -1;
    }
    // Held only for the append; building the record touches no shared list.
    std::lock_guard list(routeListLock_);
    CandidateRoutes.Append(route);
}

RouteRecord* RIJWEGEN::FindOrMakeRoute(int start, bool startIsKey, int goal, bool goalIsKey,
                                       bool shunting, RouteRecord& dynamic) {
    // A stored definition comes before a traced one. The result may point into the caller's
    // dynamic record and is valid only as long as that record.
    if (RouteRecord* stored = FindRoute(start, startIsKey, goal, goalIsKey, shunting))
        return stored;
    if (!Options.DynamicRoutes) return nullptr;
    dynamic = MakeDynamicRoute(start, startIsKey, goal, goalIsKey, shunting);
    // InUse is set only for a completed candidate, so a failed search gives null, like a missing
    // definition with dynamic routes switched off.
    return dynamic.InUse ? &dynamic : nullptr;
}
