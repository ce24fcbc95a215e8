// The route tracer: a depth-first search over the track plan from a start signal or key to the
// goals of its route's sort, branching at every turnout.

#include <algorithm>

#include "model/Log.h"
#include "model/TrackPlan.h"
#include "model/TurnoutKinds.h"

namespace {

constexpr int MaxFlankCells = 10;


constexpr bool IsSlipOrCrossingGlyph(int glyph) {
    return glyph >= 45 && glyph <= 50;
}
constexpr bool IsThreeWayGlyph(int glyph) {
    return glyph >= 37 && glyph <= 44;
}
// Turnouts with a common end: the branching and the right-angle ones.
constexpr bool IsTurnoutWithCommonEnd(int glyph) {
    return IsTurnoutGlyph(glyph) && !IsSlipOrCrossingGlyph(glyph);
}

bool IsKeyOfSort(int kind, bool shunting) {
    return shunting ? kind == KindShuntKey || kind == KindShuntKeyAlt
                    : kind == KindTrainKey || kind == KindTrainKeyAlt;
}

struct CellPosition {
    int row = 0;
    int column = 0;
    bool operator==(const CellPosition&) const = default;
};

// A block's direction of travel: 2 entered and left in one cell, 1 when the first cell comes
// before the last in row order, else 0.
int16_t BlockTravelDirection(CellPosition first, CellPosition last) {
    if (first == last) return 2;
    const bool inRowOrder =
        first.row < last.row || (first.row == last.row && first.column < last.column);
    return inRowOrder ? 1 : 0;
}

// Appends when the list has room; false when it is full.
bool Append(std::span<RoutePathElement> path, int& count, RoutePathElement element) {
    if (count < 0 || static_cast<size_t>(count) >= path.size()) return false;
    path[count++] = element;
    return true;
}

int ListFull(int row, int column) {
    Logger.LogPrint(LOG_STR, "Fahrstrassensuche: Pfadliste voll bei Zelle (%d,%d)", row + 1,
                    column + 1);
    return TRACE_LIST_FULL;
}

template <typename Each>
void ForEachDirection(uint8_t bits, Each each) {
    for (int i = 0; i < 8; ++i)
        if (bits & DirectionOfIndex(i)) each(DirectionOfIndex(i));
}

}  // namespace

struct RAILPLAN::TraceSearch {
    bool shunting;
    int goal;
    bool goalIsSignal;
    std::span<RoutePathElement> path;
    RouteTracingInterface& stores;

    // With a specific goal a turnout locked in another position bars the way.
    bool LockedElsewhere(int element, int position) const {
        return goal != -1 && stores.IsLocked(element) &&
               stores.GetShownPosition(element) != position;
    }

    // A goal reached: every one with goal -1, else only the wanted one among the last two
    // entries.
    int Report(int count) {
        const auto way = path.first(static_cast<size_t>(count));
        if (goal == -1) {
            stores.AddWay(way, shunting);
            return TRACE_NOTHING;
        }
        const uint8_t kind = goalIsSignal ? PATH_SIGNAL : PATH_GOAL_KEY;
        const auto tail = way.last(std::min<size_t>(2, way.size()));
        const bool reached = std::any_of(tail.begin(), tail.end(), [&](const RoutePathElement& e) {
            return e.Kind == kind && e.Number == goal;
        });
        if (!reached) return TRACE_NOTHING;
        stores.AddWay(way, shunting);
        return TRACE_GOAL_FOUND;
    }
};

int RAILPLAN::TraceRoutes(int column, int row, uint8_t direction, bool shunting, bool skipFirst,
                          int goal, bool goalIsSignal, int count, std::span<RoutePathElement> path,
                          RouteTracingInterface& stores) const {
    if (!IsInside(row, column) || DirectionIndex(direction) < 0 || count < 0 ||
        static_cast<size_t>(count) > path.size()) {
        return TRACE_NOTHING;
    }
    TraceSearch search{shunting, goal, goalIsSignal, path, stores};
    return TraceFrom(search, row, column, direction, skipFirst, count);
}

// The walk over plain track from the cell entered moving in `direction`, then on at the first
// cell beyond it.
int RAILPLAN::TraceFrom(TraceSearch& search, int row, int column, uint8_t direction, bool skipFirst,
                        int count) const {
    bool found = false;
    int blockEntry = -1;  // the index of the block being passed
    CellPosition first;
    CellPosition last;
    // A block entered against its configured direction drops the way.
    const auto closeBlock = [&] {
        RoutePathElement& entry = search.path[blockEntry];
        entry.Value = BlockTravelDirection(first, last);
        const int configured = search.stores.GetConfiguredDirection(entry.Number);
        return !((configured == 0 && entry.Value == 1) || (configured == 1 && entry.Value == 0));
    };

    int steps = 0;
    while (!found && IsPlainTrack(At(row, column).Glyph)) {
        if (++steps > MaxWalkSteps) {
            Logger.LogPrint(LOG_BLK, "FOUT: Timeout, Fahrstrassensuche ab Zelle (%d,%d) ohne Ziel",
                            row + 1, column + 1);
            return TRACE_NOTHING;
        }
        const TrackCell& cell = At(row, column);
        const uint8_t entry = OppositeDirection(direction);
        const bool keyOfSort = IsKeyOfSort(cell.Kind, search.shunting);
        if (!skipFirst) {
            if (keyOfSort && DirectionOfKey(cell.Orientation) == direction) {
                if (!Append(search.path, count, {PATH_GOAL_KEY, cell.Element, 0}))
                    return ListFull(row, column);
                found = true;
            } else if (cell.Kind == KindTurnoutElement &&
                       DirectionOfSignal(cell.Orientation) == direction) {
                const int signal = cell.Element;
                bool listed = true;
                bool passed = false;
                if (!search.stores.HasShuntAspect(signal)) {
                    listed = !search.shunting && search.stores.IsMainSignal(signal);
                    found = listed;
                } else {
                    // A train route runs past a shunting signal on to the next main signal.
                    passed = !search.shunting && search.stores.IsShuntSignal(signal);
                    found = !passed;
                }
                if (listed &&
                    !Append(search.path, count,
                            {PATH_SIGNAL, cell.Element, static_cast<int16_t>(passed ? 1 : 0)}))
                    return ListFull(row, column);
            }
        }
        if ((cell.Kind == KindLevelCrossing || cell.Kind == KindLevelCrossingAlt) &&
            !Append(search.path, count, {PATH_LEVEL_CROSSING, cell.Element, 0}))
            return ListFull(row, column);
        if (!found || keyOfSort) {
            const int16_t block = cell.BlockOfCell(entry);
            if (blockEntry == -1 || search.path[blockEntry].Number != block) {
                if (blockEntry != -1 && !closeBlock()) return TRACE_NOTHING;
                blockEntry = count;
                if (!Append(search.path, count, {PATH_BLOCK, block, 0}))
                    return ListFull(row, column);
                first = {row, column};
            }
        }
        last = {row, column};
        direction = cell.Transit(entry, 0);
        // A failed step is a dead end, unless the goal stands in this cell.
        if (!Step(row, column, direction) && !found) return TRACE_NOTHING;
        skipFirst = false;
    }

    if (blockEntry != -1) {
        // The last block runs on to its end.
        for (; steps < MaxWalkSteps; ++steps) {
            const TrackCell& cell = At(row, column);
            const uint8_t entry = OppositeDirection(direction);
            if (!IsPlainTrack(cell.Glyph) ||
                cell.BlockOfCell(entry) != search.path[blockEntry].Number)
                break;
            last = {row, column};
            direction = cell.Transit(entry, 0);
            if (!Step(row, column, direction)) break;
        }
        if (!closeBlock()) return TRACE_NOTHING;
    }
    if (found) return search.Report(count);

    const TrackCell& cell = At(row, column);
    if (cell.Kind == KindConnection) return TRACE_NOTHING;
    // A turnout drawn without its element cannot be set.
    if (!IsTurnoutGlyph(cell.Glyph) || cell.Kind != KindTurnoutElement) return TRACE_NOTHING;
    if (static_cast<size_t>(count) >= search.path.size()) return ListFull(row, column);
    const uint8_t entry = OppositeDirection(direction);
    return IsSlipOrCrossingGlyph(cell.Glyph) ? TraceSlip(search, row, column, entry, count)
                                             : TraceTurnout(search, row, column, entry, count);
}

int RAILPLAN::TraceTurnout(TraceSearch& search, int row, int column, uint8_t entry,
                           int count) const {
    const TrackCell& cell = At(row, column);
    const int element = cell.Element;
    int position = -1;
    int alternative = -1;
    if (TrackCell::PositionFor(cell.Glyph, entry, position, alternative)) {
        // From a branch: on through the common end, the other branch being the flank.
        if (search.LockedElsewhere(element, position)) return TRACE_TURNOUT_LOCKED;
        const uint8_t common = cell.Transit(entry, position);
        const uint8_t flank = cell.Transit(common, position == 0 ? 1 : 0);
        return TraceBranch(search, row, column, element, position, flank, common, count);
    }
    // From the common end: every branch in turn, the straight one (or the first branch for
    // the straight way) being the flank of the others.
    const int branches = IsThreeWayGlyph(cell.Glyph) ? 3 : 2;
    int result = TRACE_NOTHING;
    for (int branch = 0; branch < branches && result != TRACE_GOAL_FOUND; ++branch) {
        if (search.LockedElsewhere(element, branch)) {
            result = TRACE_TURNOUT_LOCKED;
            continue;
        }
        const uint8_t flank = cell.Transit(entry, branch == 0 ? 1 : 0);
        result = TraceBranch(search, row, column, element, branch, flank,
                             cell.Transit(entry, branch), count);
    }
    return result;
}

int RAILPLAN::TraceSlip(TraceSearch& search, int row, int column, uint8_t entry, int count) const {
    const TrackCell& cell = At(row, column);
    const int element = cell.Element;
    const int type = search.stores.GetType(element);
    int position = -1;
    int alternative = -1;
    if (!TrackCell::PositionFor(cell.Glyph, entry, position, alternative)) return TRACE_NOTHING;
    // One way across: the ends of the slip it does not use are its flanks.
    const auto across = [&](int value, int through) {
        if (search.LockedElsewhere(element, value)) return static_cast<int>(TRACE_TURNOUT_LOCKED);
        uint8_t entrySides = 0;
        uint8_t exitSides = 0;
        cell.SideBits(entry, through, entrySides, exitSides);
        return TraceBranch(search, row, column, element, value, entrySides | exitSides,
                           cell.Transit(entry, through), count);
    };
    const int value = type == TurnoutTypeCrossing ? (position == 0 ? 1 : 2) : position;
    int result = across(value, position);
    const bool doubleSlip = type == TURNOUT_SLIP_TWO_COILS || type == TURNOUT_SLIP_FOUR_COILS;
    if (result != TRACE_GOAL_FOUND && doubleSlip && alternative != -1)
        result = across(alternative, alternative);
    return result;
}

int RAILPLAN::TraceBranch(TraceSearch& search, int row, int column, int element, int value,
                          uint8_t flankDirections, uint8_t exit, int count) const {
    if (!Append(search.path, count,
                {PATH_TURNOUT, static_cast<int16_t>(element), static_cast<int16_t>(value)}))
        return ListFull(row, column);
    ForEachDirection(flankDirections, [&](uint8_t flank) {
        int flankRow = row;
        int flankColumn = column;
        if (Step(flankRow, flankColumn, flank) &&
            TraceFlank(flankColumn, flankRow, flank, count, search.path))
            ++count;
    });
    int nextRow = row;
    int nextColumn = column;
    if (!Step(nextRow, nextColumn, exit)) return TRACE_NOTHING;
    return TraceFrom(search, nextRow, nextColumn, exit, false, count);
}

bool RAILPLAN::TraceFlank(int column, int row, uint8_t direction, int index,
                          std::span<RoutePathElement> path) const {
    if (index < 0 || static_cast<size_t>(index) >= path.size()) return false;
    for (int examined = 0; examined < MaxFlankCells && IsInside(row, column); ++examined) {
        const TrackCell& cell = At(row, column);
        const uint8_t entry = OppositeDirection(direction);
        if (IsTurnoutWithCommonEnd(cell.Glyph)) {
            // Only a turnout whose branch leads towards the route can turn away from it.
            int position = -1;
            int alternative = -1;
            if (cell.Kind != KindTurnoutElement ||
                !TrackCell::PositionFor(cell.Glyph, entry, position, alternative))
                return false;
            const auto before = path.first(static_cast<size_t>(index));
            const bool known = std::any_of(before.begin(), before.end(), [&](const auto& e) {
                return e.Kind == PATH_FLANK_TURNOUT && e.Number == cell.Element;
            });
            if (known) return false;
            path[index] = {PATH_FLANK_TURNOUT, cell.Element,
                           static_cast<int16_t>(position == 0 ? 1 : 0)};
            return true;
        }
        if (!IsPlainTrack(cell.Glyph)) return false;
        if (cell.Kind == KindTurnoutElement) {
            if (DirectionOfSignal(cell.Orientation) != entry) return false;
            path[index] = {PATH_FLANK_SIGNAL, cell.Element, 0};
            return true;
        }
        if (cell.Kind == KindConnection) return false;
        direction = cell.Transit(entry, 0);
        if (!Step(row, column, direction)) return false;
    }
    return false;
}
