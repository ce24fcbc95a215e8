/*
 * Runs the plan's route tracer over small hand-laid track plans and compares the ways it reports
 * with expected path lists. Each case names a builder that lays the track and fills TraceStores,
 * which answers the tracer's questions about accessories and blocks and collects the ways handed
 * to AddWay. The test then looks up the start cell, writes the start element into the path list
 * and lets TraceRoutes continue from there. Helpers such as Blk, Trn and FlankSig make path
 * elements, so an expected way reads in driving order. A separate test calls TraceFlank directly.
 */
#include <gtest/gtest.h>

#include "support/CaseNames.h"

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "model/PlanFixtures.h"
#include "model/TurnoutKinds.h"

// Lets googletest print path elements readably when ways differ. It is found through
// argument-dependent lookup, so it has to stay outside the unnamed namespace, next to the global
// element type.
static void PrintTo(const RoutePathElement& e, std::ostream* out) {
    *out << "(" << int(e.Kind) << "," << e.Number << "," << e.Value << ")";
}

namespace {

using Way = std::vector<RoutePathElement>;

constexpr int West = 3;  // signal orientations
constexpr int East = 1;
// Keys count their orientations differently from signals: east is 4 on a key but 1 on a signal, so
// the constants cannot be exchanged.
constexpr int KeyEast = 4;

RoutePathElement Start(int signal) {
    return {PATH_START_SIGNAL, int16_t(signal), 1};
}
RoutePathElement StartKey(int key) {
    return {PATH_START_KEY, int16_t(key), 1};
}
// The direction is 1 for a run eastwards and 0 for one westwards in these plans. A block of a
// single cell is reported with 2, as block 1 of the straight line shows.
RoutePathElement Blk(int block, int direction) {
    return {PATH_BLOCK, int16_t(block), int16_t(direction)};
}
// The value is 1 for a signal the way runs past and 0 for the one where it ends. A train passes
// shunting signal 2 with Sig(2, 1), while a shunting move ends there with Sig(2).
RoutePathElement Sig(int signal, int passed = 0) {
    return {PATH_SIGNAL, int16_t(signal), int16_t(passed)};
}
RoutePathElement Key(int key) {
    return {PATH_GOAL_KEY, int16_t(key), 0};
}
// On a turnout, position 0 is the straight branch and 1 the diverging one.
RoutePathElement Trn(int turnout, int position) {
    return {PATH_TURNOUT, int16_t(turnout), int16_t(position)};
}
// Names a turnout that is not driven over but must lie so that it leads away from the way, such as
// turnout 8 at 0 beside the straight way over turnout 7.
RoutePathElement FlankTrn(int turnout, int position) {
    return {PATH_FLANK_TURNOUT, int16_t(turnout), int16_t(position)};
}
// Stands for a signal that guards the branch not taken, so it lies on the other track and faces
// the turnout.
RoutePathElement FlankSig(int signal) {
    return {PATH_FLANK_SIGNAL, int16_t(signal), 0};
}
RoutePathElement Crossing(int n) {
    return {PATH_LEVEL_CROSSING, int16_t(n), 0};
}

// The stores by accessory type, and the ways the tracer reports.
struct TraceStores : RouteTracingInterface {
    // A number without an entry has type 0, and likewise position 0 and no lock below, so a
    // builder sets only what its case depends on.
    int GetType(int n) const override { return types.count(n) ? types.at(n) : 0; }
    // The three signal questions are answered from the type alone, so a builder need not keep
    // separate flags in step with it.
    bool HasShuntAspect(int n) const override { return HasShuntAspectKind(GetType(n)); }
    bool IsMainSignal(int n) const override { return IsMainSignalKind(GetType(n)); }
    bool IsShuntSignal(int n) const override { return IsShuntSignalKind(GetType(n)); }
    int GetShownPosition(int n) const override { return shown.count(n) ? shown.at(n) : 0; }
    bool IsLocked(int n) const override { return locked.count(n) > 0; }
    // 2 means that the block has no fixed direction. An entry of 0 turns away a run eastwards.
    int GetConfiguredDirection(int block) const override {
        return configured.count(block) ? configured.at(block) : 2;
    }
    void AddWay(std::span<const RoutePathElement> path, bool) override {
        // Copies the elements, because the span is only a view of a list that the tracer goes on
        // using for the next branch.
        ways.emplace_back(path.begin(), path.end());
    }

    std::map<int, int> types;
    std::map<int, int> shown;
    std::set<int> locked;
    std::map<int, int> configured;
    std::vector<Way> ways;
};

// Replaces a cell of a row already laid, so it must come after LayRow and repeat the block number,
// or the block would have a gap there.
void Signal(RAILPLAN& plan, int row, int column, int block, int n, int faces) {
    Lay(plan, row, column,
        {.block = block, .kind = KindTurnoutElement, .element = n, .orientation = faces});
}
// Gives no block, so a turnout cell lies between blocks and belongs to none of them.
void Turnout(RAILPLAN& plan, int row, int column, int glyph, int n) {
    Lay(plan, row, column, {.glyph = glyph, .kind = KindTurnoutElement, .element = n});
}

// Row 2 eastwards: main signal 1 in block 0, block 1 of one cell, shunting signal 2 in
// block 5, main signal 3 in block 6, a buffer stop.
void Straight(RAILPLAN& plan, TraceStores& stores) {
    // The columns are inclusive, so 4 to 4 makes the one-cell block. Blocks 1 and 5 both lack a
    // main signal, which makes a train run through to signal 3 in block 6.
    LayRow(plan, 2, 1, 3, 0);
    LayRow(plan, 2, 4, 4, 1);
    LayRow(plan, 2, 5, 8, 5);
    LayRow(plan, 2, 9, 12, 6);
    Lay(plan, 2, 13, {.glyph = 51});
    Signal(plan, 2, 1, 0, 1, East);
    Signal(plan, 2, 6, 5, 2, East);
    Signal(plan, 2, 11, 6, 3, East);
    stores.types = {{1, TURNOUT_BLOCK_SIGNAL}, {2, TURNOUT_SPERRSIGNAL}, {3, TURNOUT_BLOCK_SIGNAL}};
}

// Train keys 3 and 4 at the ends of blocks 0 and 1 on row 2, both facing east.
void Keys(RAILPLAN& plan, TraceStores&) {
    // The stores stay empty: a key is recognised by the kind of its cell, and no accessory type is
    // needed for it.
    LayRow(plan, 2, 1, 4, 0);
    LayRow(plan, 2, 5, 8, 1);
    Lay(plan, 2, 1, {.block = 0, .kind = KindTrainKey, .element = 3, .orientation = KeyEast});
    Lay(plan, 2, 7, {.block = 1, .kind = KindTrainKey, .element = 4, .orientation = KeyEast});
}

// Turnout 7 on row 5, common end west, straight east into block 1, diverging up into block 2
// on row 4. Each track carries a signal each way: 10 and 20 in block 0, 11 and 21 in block 1,
// 12 and 22 in block 2; the westbound ones stand next to the turnout.
void Junction(RAILPLAN& plan, TraceStores& stores) {
    Lay(plan, 5, 0, {.glyph = 53});
    LayRow(plan, 5, 1, 4, 0);
    Turnout(plan, 5, 5, 21, 7);
    LayRow(plan, 5, 6, 9, 1);
    Lay(plan, 5, 10, {.glyph = 51});
    // The curve already belongs to block 2, so that block begins directly behind the diverging
    // branch.
    Lay(plan, 4, 6, {.glyph = 14, .block = 2});
    LayRow(plan, 4, 7, 9, 2);
    Lay(plan, 4, 10, {.glyph = 51});
    // With signals both ways, one plan serves starts from all three ends. The westbound ones next
    // to the turnout double as flank protection: signal 12 for the straight way, 11 for the
    // diverging one.
    Signal(plan, 5, 1, 0, 10, West);
    Signal(plan, 5, 2, 0, 20, East);
    Signal(plan, 5, 7, 1, 11, West);
    Signal(plan, 5, 8, 1, 21, East);
    Signal(plan, 4, 7, 2, 12, West);
    Signal(plan, 4, 8, 2, 22, East);
    stores.types = {{7, TURNOUT_SIMPLE}};
    for (int s : {10, 11, 12, 20, 21, 22})
        stores.types[s] = TURNOUT_BLOCK_SIGNAL;
}

void JunctionLocked(RAILPLAN& plan, TraceStores& stores) {
    Junction(plan, stores);
    // No shown position is set, so the turnout counts as lying straight. The lock then bars the
    // way to signal 22 but leaves the one to signal 21 open.
    stores.locked = {7};
}

// A crossover: turnout 7 on row 5 leads diverging into turnout 8 on row 4 (common end east),
// which protects the straight way as flank.
void Crossover(RAILPLAN& plan, TraceStores& stores) {
    LayRow(plan, 5, 1, 4, 0);
    Turnout(plan, 5, 5, 21, 7);
    LayRow(plan, 5, 6, 9, 1);
    // Driving from 7 into 8 enters 8 by its diverging branch, so both must lie at 1 on the way to
    // signal 12. On the straight way 8 is not driven over and is asked for at 0 as flank.
    Turnout(plan, 4, 6, 29, 8);
    LayRow(plan, 4, 7, 9, 2);
    Signal(plan, 5, 1, 0, 1, East);
    Signal(plan, 5, 9, 1, 11, East);
    Signal(plan, 4, 9, 2, 12, East);
    stores.types = {{1, TURNOUT_BLOCK_SIGNAL},
                    {7, TURNOUT_SIMPLE},
                    {8, TURNOUT_SIMPLE},
                    {11, TURNOUT_BLOCK_SIGNAL},
                    {12, TURNOUT_BLOCK_SIGNAL}};
}

// Row 2: signal 1 in block 0, element 9 at column 4 (`glyph`, of `type`), block 1 east with
// signal 3 and westbound signal 6; a curve south-east into block 2 on row 3 with signal 4 and
// westbound signal 5.
void Across(RAILPLAN& plan, TraceStores& stores, int glyph, int type) {
    LayRow(plan, 2, 1, 3, 0);
    // The same surroundings serve a crossing and a double slip. The crossing leads only straight
    // on to signal 3, while the slip also opens the curve to signal 4. Westbound signals 5 and 6
    // are there to be found as flank protection of the slip.
    Turnout(plan, 2, 4, glyph, 9);
    LayRow(plan, 2, 5, 8, 1);
    Lay(plan, 2, 9, {.glyph = 51});
    Lay(plan, 3, 5, {.glyph = 6, .block = 2});
    LayRow(plan, 3, 6, 8, 2);
    Lay(plan, 3, 9, {.glyph = 51});
    Signal(plan, 2, 1, 0, 1, East);
    Signal(plan, 2, 5, 1, 6, West);
    Signal(plan, 2, 7, 1, 3, East);
    Signal(plan, 3, 6, 2, 5, West);
    Signal(plan, 3, 7, 2, 4, East);
    stores.types = {{9, type}};
    for (int s : {1, 3, 4, 5, 6})
        stores.types[s] = TURNOUT_BLOCK_SIGNAL;
}

// A level crossing inside block 1 of the straight line.
void WithLevelCrossing(RAILPLAN& plan, TraceStores& stores) {
    Straight(plan, stores);
    // Takes over the only cell of block 1, which therefore still appears in the path with
    // direction 2, after the crossing. Here 49 is the kind of a cell; in the Crossing case the
    // same number is a glyph.
    Lay(plan, 2, 4, {.block = 1, .kind = 49, .element = 30});
}

// Signal 1 before a buffer stop.
void DeadEnd(RAILPLAN& plan, TraceStores& stores) {
    LayRow(plan, 2, 1, 5, 0);
    Lay(plan, 2, 6, {.glyph = 51});
    Signal(plan, 2, 1, 0, 1, East);
    stores.types = {{1, TURNOUT_BLOCK_SIGNAL}};
}

// A ring of block 0 whose only signal, distant signal 1, is no goal.
void ClosedLoop(RAILPLAN& plan, TraceStores& stores) {
    // Eight cells lead back to the start. A signal that is no goal never ends the way, so the
    // tracer has to notice by itself that it is going round and come back without reporting
    // anything.
    Lay(plan, 1, 1, {.glyph = 17, .block = 0});
    Signal(plan, 1, 2, 0, 1, East);
    Lay(plan, 1, 3, {.glyph = 18, .block = 0});
    Lay(plan, 2, 3, {.glyph = 10, .block = 0});
    Lay(plan, 3, 3, {.glyph = 15, .block = 0});
    Lay(plan, 3, 2, {.glyph = 4, .block = 0});
    Lay(plan, 3, 1, {.glyph = 16, .block = 0});
    Lay(plan, 2, 1, {.glyph = 10, .block = 0});
    stores.types = {{1, TURNOUT_DISTANT_SIGNAL}};
}

// One plan with one search on it. The fields are filled in order, so the defaulted capacity stays
// last and most cases can leave it out.
struct TraceCase : NamedCase {
    std::function<void(RAILPLAN&, TraceStores&)> build;
    int start;
    bool startIsKey;
    bool shunting;
    // -1 names no goal, and the tracer then reports the ways to all the goals it finds.
    int goal;
    bool goalIsSignal;
    // The code returned, which does not tell whether ways were reported: a search without a named
    // goal gives TRACE_NOTHING even when ways has entries.
    int result;
    std::vector<Way> ways;
    // Length of the path list. With 3 on the straight line, the start, block 0 and block 1 fill it
    // and block 5 finds no room, hence TRACE_LIST_FULL and no way.
    int capacity = 64;
};

class Tracing : public testing::TestWithParam<TraceCase> {};

TEST_P(Tracing, FindsTheWaysWithTheirPathLists) {
    const TraceCase& c = GetParam();
    auto plan = NewPlan();
    TraceStores stores;
    c.build(*plan, stores);
    int column = 0;
    int row = 0;
    uint8_t direction = 0;
    // Fills in column, row and direction as well. If the start is not on the plan the test must
    // stop here, as the trace would otherwise begin at cell 0, 0.
    ASSERT_TRUE(c.startIsKey ? plan->FindKeyCell(c.start, column, row, direction)
                             : plan->FindSignalCell(c.start, column, row, direction));
    std::vector<RoutePathElement> path(c.capacity);
    // The caller writes the start element; the 1 passed to TraceRoutes tells it that one element
    // is in place and the next goes to index 1.
    path[0] = c.startIsKey ? StartKey(c.start) : Start(c.start);

    EXPECT_EQ(plan->TraceRoutes(column, row, direction, c.shunting, true, c.goal, c.goalIsSignal, 1,
                                path, stores),
              c.result);
    // Order counts too: at a turnout entered from its common end, the straight way is reported
    // before the diverging one.
    EXPECT_EQ(stores.ways, c.ways);
}

// Cases come in pairs where a goal matters: without one both ways over a junction are listed, with
// goal 22 only the diverging way remains and the result becomes TRACE_GOAL_FOUND. A goal that is
// not reached, such as 40, yields no way at all, even though signal 3 lies ahead.
INSTANTIATE_TEST_SUITE_P(
    Plans, Tracing,
    testing::Values(
        TraceCase{"Straight",
                  Straight,
                  1,
                  false,
                  false,
                  -1,
                  true,
                  TRACE_NOTHING,
                  {{Start(1), Blk(0, 1), Blk(1, 2), Blk(5, 1), Sig(2, 1), Blk(6, 1), Sig(3)}}},
        TraceCase{"StraightToItsGoal",
                  Straight,
                  1,
                  false,
                  false,
                  3,
                  true,
                  TRACE_GOAL_FOUND,
                  {{Start(1), Blk(0, 1), Blk(1, 2), Blk(5, 1), Sig(2, 1), Blk(6, 1), Sig(3)}}},
        TraceCase{"StraightToAnotherGoal", Straight, 1, false, false, 40, true, TRACE_NOTHING, {}},
        TraceCase{"ShuntingStopsAtTheShuntingSignal",
                  Straight,
                  1,
                  false,
                  true,
                  -1,
                  true,
                  TRACE_NOTHING,
                  {{Start(1), Blk(0, 1), Blk(1, 2), Blk(5, 1), Sig(2)}}},
        TraceCase{"AgainstTheConfiguredDirection",
                  [](RAILPLAN& plan, TraceStores& stores) {
                      Straight(plan, stores);
                      // The train enters block 5 eastwards, against the configured 0, so the way
                      // is dropped there although blocks 0 and 1 were free to pass.
                      stores.configured[5] = 0;
                  },
                  1,
                  false,
                  false,
                  -1,
                  true,
                  TRACE_NOTHING,
                  {}},
        TraceCase{"KeyToKey",
                  Keys,
                  3,
                  true,
                  false,
                  4,
                  false,
                  TRACE_GOAL_FOUND,
                  {{StartKey(3), Blk(0, 1), Blk(1, 1), Key(4)}}},
        TraceCase{"LevelCrossing",
                  WithLevelCrossing,
                  1,
                  false,
                  false,
                  3,
                  true,
                  TRACE_GOAL_FOUND,
                  {{Start(1), Blk(0, 1), Crossing(30), Blk(1, 2), Blk(5, 1), Sig(2, 1), Blk(6, 1),
                    Sig(3)}}},
        TraceCase{"TurnoutFromItsCommonEnd",
                  Junction,
                  20,
                  false,
                  false,
                  -1,
                  true,
                  TRACE_NOTHING,
                  {{Start(20), Blk(0, 1), Trn(7, 0), FlankSig(12), Blk(1, 1), Sig(21)},
                   {Start(20), Blk(0, 1), Trn(7, 1), FlankSig(11), Blk(2, 1), Sig(22)}}},
        TraceCase{"TurnoutFromItsCommonEndToAGoal",
                  Junction,
                  20,
                  false,
                  false,
                  22,
                  true,
                  TRACE_GOAL_FOUND,
                  {{Start(20), Blk(0, 1), Trn(7, 1), FlankSig(11), Blk(2, 1), Sig(22)}}},
        TraceCase{"TurnoutFromItsStraightBranch",
                  Junction,
                  11,
                  false,
                  false,
                  -1,
                  true,
                  TRACE_NOTHING,
                  {{Start(11), Blk(1, 0), Trn(7, 0), FlankSig(12), Blk(0, 0), Sig(10)}}},
        TraceCase{"TurnoutFromItsDivergingBranch",
                  Junction,
                  12,
                  false,
                  false,
                  -1,
                  true,
                  TRACE_NOTHING,
                  {{Start(12), Blk(2, 0), Trn(7, 1), FlankSig(11), Blk(0, 0), Sig(10)}}},
        TraceCase{"LockedTurnoutBarsTheBranch",
                  JunctionLocked,
                  20,
                  false,
                  false,
                  22,
                  true,
                  TRACE_TURNOUT_LOCKED,
                  {}},
        TraceCase{"LockedTurnoutLeavesItsOwnBranch",
                  JunctionLocked,
                  20,
                  false,
                  false,
                  21,
                  true,
                  TRACE_GOAL_FOUND,
                  {{Start(20), Blk(0, 1), Trn(7, 0), FlankSig(12), Blk(1, 1), Sig(21)}}},
        TraceCase{"FlankProtectionTurnout",
                  Crossover,
                  1,
                  false,
                  false,
                  -1,
                  true,
                  TRACE_NOTHING,
                  {{Start(1), Blk(0, 1), Trn(7, 0), FlankTrn(8, 0), Blk(1, 1), Sig(11)},
                   {Start(1), Blk(0, 1), Trn(7, 1), Trn(8, 1), Blk(2, 1), Sig(12)}}},
        TraceCase{
            "Crossing",
            [](RAILPLAN& plan, TraceStores& stores) { Across(plan, stores, 49, TURNOUT_CROSSING); },
            1,
            false,
            false,
            -1,
            true,
            TRACE_NOTHING,
            {{Start(1), Blk(0, 1), Trn(9, 1), Blk(1, 1), Sig(3)}}},
        TraceCase{"DoubleSlip",
                  [](RAILPLAN& plan,
                     TraceStores& stores) { Across(plan, stores, 45, TURNOUT_SLIP_TWO_COILS); },
                  1,
                  false,
                  false,
                  -1,
                  true,
                  TRACE_NOTHING,
                  {{Start(1), Blk(0, 1), Trn(9, 0), FlankSig(5), Blk(1, 1), Sig(3)},
                   {Start(1), Blk(0, 1), Trn(9, 1), FlankSig(6), Blk(2, 1), Sig(4)}}},
        TraceCase{"DeadEnd", DeadEnd, 1, false, false, -1, true, TRACE_NOTHING, {}},
        TraceCase{"ClosedLoop", ClosedLoop, 1, false, false, -1, true, TRACE_NOTHING, {}},
        TraceCase{"ListFull", Straight, 1, false, false, -1, true, TRACE_LIST_FULL, {}, 3}),
    [](const testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

TEST(TraceFlank, WritesAFlankTurnoutOnlyOnce) {
    auto plan = NewPlan();
    TraceStores stores;
    Crossover(*plan, stores);
    // The first two elements are in use and the third is spare, so the index passed below decides
    // how much of the list counts as written.
    std::vector<RoutePathElement> path = {Start(1), FlankTrn(8, 0), {}};

    // Column comes before row here, the reverse of Lay: 6, 4 is turnout 8, reached north-east from
    // turnout 7 at 5, 5. With two elements counted, its entry is already there and nothing is
    // added.
    EXPECT_FALSE(plan->TraceFlank(6, 4, DirNorthEast, 2, path));
    // With only the start counted, the entry at index 1 is ignored, so the turnout is new and gets
    // written.
    EXPECT_TRUE(plan->TraceFlank(6, 4, DirNorthEast, 1, path));
    EXPECT_FALSE(plan->TraceFlank(6, 4, DirNorthEast, 3, path));  // beyond the list
}

}  // namespace
