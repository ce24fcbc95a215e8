/*
 * Checks how routes are found from the track plan instead of being entered by hand. The fixture
 * lays a small station into a plan and hands it to the route list. GenerateRoutes then returns
 * finished route records for a start, which the first tests compare field by field. The later
 * tests go through RequestRoute with the table route out of use, through MakeDynamicRoute for a
 * fixed start and goal, and through AddCandidateFromPath with a path made by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/PlanFixtures.h"
#include "model/RijwegFakes.h"

namespace {

// The fixture's station drawn on a track plan:
//
//   row 5:  block 0 [S10>] T0 ---- block 1 ---- [S11>]
//   row 4:                  \ T1 -- block 2 -- [S12>]
//
// T0's diverging branch runs into T1 from T1's branch, so T1 guards the straight way's flank.
class RouteSearch : public RouteFixture {
  protected:
    RouteSearch() {
        RAILPLAN& p = *plan_;
        Lay(p, 5, 0, {.glyph = 53});
        LayRow(p, 5, 1, 4, 0);
        Lay(p, 5, 5, {.glyph = 21, .kind = KindTurnoutElement, .element = T0});
        LayRow(p, 5, 6, 9, 1);
        Lay(p, 5, 10, {.glyph = 51});
        Lay(p, 4, 6, {.glyph = 29, .kind = KindTurnoutElement, .element = T1});
        LayRow(p, 4, 7, 9, 2);
        Lay(p, 4, 10, {.glyph = 51});
        // Each signal shares its cell with the last cell of a block row, so the signals are laid
        // after the rows and repeat the block number.
        for (auto [row, column, block, signal] :
             {std::array{5, 4, 0, S10}, std::array{5, 9, 1, S11}, std::array{4, 9, 2, S12}}) {
            Lay(p, row, column,
                {.block = block, .kind = KindTurnoutElement, .element = signal, .orientation = 1});
        }
        // The two limits differ so that the way to S12, which takes both diverging branches, shows
        // the lower one winning: of 60 and 40 the record must carry 40. The straight way to S11
        // carries 1000.
        WISSELGEGEVENS t0 = turnouts_.GetRecord(T0);
        t0.Dependency = 60;  // "Vmax bei Abzweig"; T1 keeps the default 40
        turnouts_.SetRecord(T0, t0);
        // The route list gets a plain pointer while plan_ keeps ownership, so the plan must stay
        // in place as long as a test searches.
        routes_.SetNeighbours({&blocks_, plan_.get(), &macros_, nullptr, nullptr});
    }

    std::unique_ptr<RAILPLAN> plan_ = NewPlan();
};

// A train route as the operator would enter it.
struct EnteredRoute {
    int goal;
    std::vector<RouteTurnoutEntry> turnouts;
    int block;
    int aspect;
    int speed;
};

TEST_F(RouteSearch, CandidatesAreTheRoutesAnOperatorWouldEnter) {
    // In a turnout entry the second value is 1 for a turnout on the way and 0 for one that only
    // guards the flank, and the last is its position. T1 is therefore {T1, 0, 0, 1, 0} towards S11
    // and {T1, 1, 0, 1, 1} towards S12.
    const std::vector<EnteredRoute> entered = {
        {S11, {{T0, 1, 0, 1, 0}, {T1, 0, 0, 1, 0}}, 1, 1, 1000},
        {S12, {{T0, 1, 0, 1, 1}, {T1, 1, 0, 1, 1}}, 2, turnouts_.GetAspectForSpeed(S10, 40), 40},
    };

    // Here true stands for a signal as start, whereas MakeDynamicRoute below takes true for a key.
    const TRijweglijst::Nodes candidates = routes_.GenerateRoutes(S10, true, false);

    // Has to stop the test on a mismatch, because the loop advances the iterator without checking
    // for the end.
    ASSERT_EQ(candidates.size(), entered.size());
    auto candidate = candidates.begin();
    for (const EnteredRoute& e : entered) {
        const RouteRecord& r = *candidate++;
        SCOPED_TRACE(e.goal);
        EXPECT_TRUE(r.InUse);
        EXPECT_EQ(r.Type, 0);
        EXPECT_EQ(r.Start, S10);
        EXPECT_EQ(r.StartSignal, S10);
        EXPECT_EQ(r.Goal, e.goal);
        EXPECT_EQ(r.GoalIsKey, 0);
        EXPECT_EQ(r.GoalSignal, e.goal);
        // Filled up with default entries to the full array size, so the comparison also proves
        // that no surplus turnout was written.
        std::array<RouteTurnoutEntry, RouteRecord::TurnoutEntryCount> turnouts{};
        std::copy(e.turnouts.begin(), e.turnouts.end(), turnouts.begin());
        EXPECT_EQ(r.Turnouts, turnouts);
        // The start signal's own block is listed but not tested; the block behind the turnouts
        // must be free and also serves as release and goal block.
        EXPECT_EQ(r.Blocks[0], (RouteBlockEntry{0, RULE_NOT_TESTED, 0, 2}));
        EXPECT_EQ(r.Blocks[1], (RouteBlockEntry{int16_t(e.block), RULE_MUST_BE_FREE, 1, 1}));
        EXPECT_EQ(r.Blocks[2].Block, -1);
        EXPECT_EQ(r.ReleaseMode, RELEASE_BLOCK_REACHED);
        EXPECT_EQ(r.ReleaseParameter, e.block);
        EXPECT_EQ(r.GoalBlock, e.block);
        EXPECT_EQ(r.GoalDirection, 1);
        EXPECT_EQ(r.Aspect, e.aspect);
        EXPECT_EQ(r.RouteSpeed, e.speed);
    }
    // Handed over: nothing is left behind for the next search.
    EXPECT_EQ(routes_.GenerateRoutes(S10, true, false).size(), entered.size());
}

TEST_F(RouteSearch, OnlyAMainSignalIsSearchedWithoutForce) {
    DefineTurnout(13, TURNOUT_SPERRSIGNAL);
    EXPECT_TRUE(routes_.GenerateRoutes(13, true, false).empty());
    EXPECT_TRUE(routes_.GenerateRoutes(5, false, false).empty());
}

TEST_F(RouteSearch, AKeyStartHasNoStartSignal) {
    // Key 5 lies before S10 in block 0 and key 6 before S11 in block 1. Block 2 has no key, which
    // leaves one candidate, and it ends at key 6 rather than at the signal behind it.
    Lay(*plan_, 5, 2, {.block = 0, .kind = KindShuntKey, .element = 5, .orientation = 4});
    Lay(*plan_, 5, 7, {.block = 1, .kind = KindShuntKey, .element = 6, .orientation = 4});

    const TRijweglijst::Nodes candidates = routes_.GenerateRoutes(5, false, true);

    ASSERT_EQ(candidates.size(), 1u);
    const RouteRecord& r = candidates.front();
    EXPECT_EQ(r.StartIsKey, 1);
    EXPECT_EQ(r.StartSignal, -1);
    EXPECT_EQ(r.Goal, 6);
    EXPECT_EQ(r.GoalIsKey, 1);
    EXPECT_EQ(r.Type, 1);
    // Without a start signal the first entry stays empty and block 0 moves to the second, where it
    // must be free.
    EXPECT_EQ(r.Blocks[0].Block, -1);
    EXPECT_EQ(r.Blocks[1], (RouteBlockEntry{0, RULE_MUST_BE_FREE, 1, 1}));
    EXPECT_EQ(r.GoalBlock, 1);
}

TEST_F(RouteSearch, DynamicRouteIsSetAndReleased) {
    // Takes the table's route out of use, so the request can only succeed with a route made from
    // the plan.
    Route(1).InUse = 0;

    EXPECT_EQ(routes_.RequestRoute(S10, false, S12, false, false, false, 0, true), ROUTE_SET);

    const std::optional<RouteRecord> listed = Listed(S10);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->Goal, S12);
    EXPECT_EQ(listed->State, ROUTE_LOCKED);
    EXPECT_EQ(turnouts_.GetPosition(T0), 1);
    EXPECT_EQ(turnouts_.GetPosition(T1), 1);
    EXPECT_EQ(Locks(T0), 1);
    EXPECT_EQ(blocks_.status[2], BRS_TRAIN);
    EXPECT_FALSE(Route(1).InUse);  // the table is not touched

    // Releasing by goal must undo all that setting did: the list entry, the turnout locks and the
    // status of block 2.
    routes_.ReleaseToGoal(S12, false);

    EXPECT_EQ(routes_.ActiveCount(), 0u);
    EXPECT_TRUE(NoLockLeft());
    EXPECT_EQ(blocks_.status[2], 0);
}

TEST_F(RouteSearch, WithoutDynamicRoutesOnlyTheTableCounts) {
    Route(1).InUse = 0;
    Options.DynamicRoutes = 0;

    EXPECT_EQ(routes_.RequestRoute(S10, false, S12, false, false, false, 0, true),
              ROUTE_TRACK_LOCKED);
    ASSERT_EQ(window_.messages.size(), 1u);
    // The text shows S10 as 11 and S12 as 13.
    EXPECT_EQ(window_.messages[0].text, "Keine Fahrstrasse von 11 nach 13");
}

TEST_F(RouteSearch, DynamicRouteNeedsAWayToTheGoal) {
    // A failed search is reported by a record that is not in use. S11 faces the buffer stop, so no
    // way leads from it to S12.
    EXPECT_FALSE(routes_.MakeDynamicRoute(S11, false, S12, false, false).InUse);
    EXPECT_FALSE(routes_.MakeDynamicRoute(5, true, S12, false, false).InUse);  // key, train
    EXPECT_TRUE(routes_.MakeDynamicRoute(S10, false, S12, false, false).InUse);
}

TEST_F(RouteSearch, APathTooLongForARecordGivesNoCandidate) {
    RouteLog log;
    std::vector<RoutePathElement> path = {{PATH_START_SIGNAL, S10, 1}};
    // As many blocks as the record has block entries is already too many.
    for (int16_t block = 1; block <= RouteRecord::BlockEntryCount; ++block)
        path.push_back({PATH_BLOCK, block, 1});
    path.push_back({PATH_SIGNAL, S11, 0});

    routes_.AddCandidateFromPath(path, false);

    // S12 faces a buffer stop and finds nothing of its own, so a candidate left by the call above
    // would show up here.
    EXPECT_TRUE(routes_.GenerateRoutes(S12, true, false).empty());
    EXPECT_TRUE(log.Has("Fahrstrassensuche von 11: mehr als 31 Blocks oder 32 Weichen, verworfen"));
}

}  // namespace
