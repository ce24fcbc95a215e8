/*
 * Checks how a TBLOKKEN store sets, claims, reverses and locks the running direction along a
 * stretch of blocks between two stations. The fixture lays the track, hands the plan and a fake
 * turnout store to TBLOKKEN and then wires the signals. A test calls the direction functions and
 * compares what they left behind: the CurrentDirection of the five blocks, and the commands and
 * markings the fake recorded, in order. Options.ExpertMode is global, so it is saved before a test
 * and put back after it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/Blok.h"
#include "model/BlokFakes.h"
#include "model/Opties.h"
#include "model/PlanFixtures.h"
#include "support/RecordingMainWindow.h"

namespace {

using Command = FakeBlockTurnouts::Command;
using Marking = FakeBlockTurnouts::Marking;
using Line = TBLOKKEN::Line;

// One row of track from left to right: station S, central block C, line blocks L1 and L2,
// station T. Each signal between two blocks is the exit signal of the one and the entry
// signal of the other for that direction.
class LineBlocks : public testing::Test {
  protected:
    enum { S = 0, C = 1, L1 = 2, L2 = 3, T = 4 };

    // The rows are laid before BuildIndexes runs and before the store receives the plan. Block n
    // fills columns 4n to 4n+3 of row 3, so C takes 4 to 7 and touches both S and L1.
    void SetUp() override {
        for (int n = S; n <= T; ++n)
            LayRow(*plan, 3, 4 * n, 4 * n + 3, n);
        plan->BuildIndexes(true, IndexReport::MessagesWindow);
        store->SetTrackPlan(plan.get());
        store->SetNeighbours({.turnouts = &turnouts});
        Block(C).Type = BLOCK_CENTRAL;
        Block(L1).Type = BLOCK_LINE;
        Block(L2).Type = BLOCK_LINE;
        // Running right: 100 S->C, 101 C->L1, 102 L1->L2, 103 L2->T.
        // Running left: 200 C->S, 201 L1->C, 202 L2->L1, 203 T->L2.
        Block(S).ExitSignal = {-1, 100};
        // Each pair is indexed by direction: element 0 serves running left, element 1 running
        // right, and -1 means no signal.
        Block(C).ExitSignal = {200, 101};
        Block(L1).ExitSignal = {201, 102};
        Block(L2).ExitSignal = {202, 103};
        Block(T).ExitSignal = {203, -1};
        Block(C).EntrySignal = {201, 100};
        Block(L1).EntrySignal = {202, 101};
        Block(L2).EntrySignal = {203, 102};
        expertMode = Options.ExpertMode;
    }
    void TearDown() override { Options.ExpertMode = expertMode; }

    BlockRecord& Block(int n) { return *store->GetBlock(n); }
    // Lists S, C, L1, L2, T in that order: 0 is left, 1 is right and 2 is unknown.
    std::vector<int> Directions() {
        std::vector<int> directions;
        for (int n = S; n <= T; ++n)
            directions.push_back(Block(n).CurrentDirection);
        return directions;
    }

    RecordingMainWindow window;
    std::unique_ptr<RAILPLAN> plan = NewPlan();
    std::unique_ptr<TBLOKKEN> store = std::make_unique<TBLOKKEN>();
    FakeBlockTurnouts turnouts;
    int16_t expertMode = 1;
};

TEST_F(LineBlocks, CollectsTheLineBetweenTheStations) {
    EXPECT_EQ(store->CollectLine(C, false, DIR_RIGHT), (Line{{C, 1}, {L1, 1}, {L2, 1}}));
    // With true the line is followed both ways: first ahead to the left, which adds C, then
    // behind, which adds L2. The entry behind carries the requested direction too.
    EXPECT_EQ(store->CollectLine(L1, true, DIR_LEFT), (Line{{L1, 0}, {C, 0}, {L2, 0}}));
    EXPECT_TRUE(store->CollectLine(S, true, DIR_RIGHT).empty());
    EXPECT_TRUE(store->CollectLine(C, true, DIR_UNKNOWN).empty());
}

TEST_F(LineBlocks, SettingADirectionStopsTheCounterSignal) {
    store->SetDirection(L1, DIR_RIGHT);
    store->SetDirection(S, DIR_LEFT);  // a station block has no counter signal
    store->SetDirection(L2, 5);
    // The counter signal of L1 for running right is its entry signal for running left, 202.
    // Direction 5 gives no command and leaves L2 at 2.
    EXPECT_EQ(turnouts.commands, (std::vector<Command>{{202, 0, true}}));
    EXPECT_EQ(Directions(), (std::vector<int>{0, 2, 1, 2, 2}));
}

TEST_F(LineBlocks, CheckingALineFindsWhatWouldStopAClaim) {
    // The third argument asks for a check alone, so neither signals nor directions may change, as
    // the last two expectations confirm.
    EXPECT_TRUE(store->ClaimLineDirection(C, false, true, DIR_RIGHT, false));
    Block(L1).CurrentDirection = DIR_LEFT;
    Options.ExpertMode = 1;
    EXPECT_FALSE(store->ClaimLineDirection(C, false, true, DIR_RIGHT, false));
    Options.ExpertMode = 0;
    EXPECT_TRUE(store->ClaimLineDirection(C, false, true, DIR_RIGHT, false));
    Block(L2).RunFlags = RUN_TRACK_LOCKED;
    EXPECT_FALSE(store->ClaimLineDirection(C, false, true, DIR_RIGHT, false));
    // An occupied block decides by its own direction, before the lock behind it is seen.
    Block(L1).RunFlags = RUN_OCCUPIED;
    EXPECT_FALSE(store->ClaimLineDirection(C, false, true, DIR_RIGHT, false));
    Block(L1).CurrentDirection = DIR_RIGHT;
    // L2 is still locked, yet the check succeeds because it ends at the occupied L1.
    EXPECT_TRUE(store->ClaimLineDirection(C, false, true, DIR_RIGHT, false));
    EXPECT_TRUE(turnouts.commands.empty());
    EXPECT_EQ(Directions(), (std::vector<int>{2, 2, 1, 2, 2}));
}

TEST_F(LineBlocks, ClaimingFromTheCentralBlockSetsTheLineAndItsSignals) {
    // The claim below passes DIR_UNKNOWN and so uses this direction of C. Setting it already stops
    // 201, hence the clear before the claim.
    store->SetDirection(C, DIR_RIGHT);
    turnouts.commands.clear();
    EXPECT_TRUE(store->ClaimLineDirection(C, true, false, DIR_UNKNOWN, false));

    EXPECT_EQ(Directions(), (std::vector<int>{2, 1, 1, 1, 1}));
    EXPECT_EQ(Block(C).RouteStatus, BRS_CENTRAL);
    // Block by block the claim stops the counter signal, clears the entry signal and stops the
    // exit signal of the block before it for running left. For L1 these are 202, 101 and 200; for
    // L2 they are 203, 102 and 201.
    EXPECT_EQ(turnouts.commands, (std::vector<Command>{{202, 0, true},
                                                       {101, 1, false},
                                                       {200, 0, false},
                                                       {203, 0, true},
                                                       {102, 1, false},
                                                       {201, 0, false},
                                                       // T has no entry signal: 103 stays
                                                       {202, 0, false}}));
    EXPECT_EQ(turnouts.markings,
              (std::vector<Marking>{{101, 7}, {200, 0}, {102, 7}, {201, 0}, {202, 0}}));
}

TEST_F(LineBlocks, AClaimStopsAtAnOccupiedBlockUnlessItMayPass) {
    store->SetDirection(C, DIR_RIGHT);
    Block(L2).RunFlags = RUN_OCCUPIED;
    EXPECT_TRUE(store->ClaimLineDirection(C, false, false, DIR_UNKNOWN, false));
    EXPECT_EQ(Directions(), (std::vector<int>{2, 1, 1, 2, 2}));
    EXPECT_TRUE(store->ClaimLineDirection(C, false, false, DIR_UNKNOWN, true));
    EXPECT_EQ(Directions(), (std::vector<int>{2, 1, 1, 1, 1}));
    EXPECT_EQ(Block(C).RouteStatus, BRS_CENTRAL);
}

TEST_F(LineBlocks, ReversingWaitsForTheCentralBlockToBeReleased) {
    store->SetDirection(C, DIR_RIGHT);
    ASSERT_TRUE(store->ClaimLineDirection(C, true, false, DIR_UNKNOWN, false));
    EXPECT_FALSE(store->ReverseLineDirection(L1, DIR_LEFT));  // C holds the line
    EXPECT_EQ(Directions(), (std::vector<int>{2, 1, 1, 1, 1}));

    store->ReleaseCentralBlocks(L1, DIR_LEFT, true);
    EXPECT_EQ(Block(C).RouteStatus, BRS_NONE);
    turnouts.commands.clear();
    ASSERT_TRUE(store->ReverseLineDirection(L1, DIR_LEFT));

    // L1 comes first, then C, then L2, the order CollectLine gives: L1 stops 101 and clears 202, C
    // stops 100, L2 stops 102. T is outside the line and stays at 1.
    EXPECT_EQ(Directions(), (std::vector<int>{2, 0, 0, 0, 1}));
    // Each block stops its counter signal; the entry signals along the line clear, but not
    // the central block's nor the last block's.
    EXPECT_EQ(
        turnouts.commands,
        (std::vector<Command>{{101, 0, true}, {202, 1, true}, {100, 0, true}, {102, 0, true}}));
}

TEST_F(LineBlocks, ReversingIsRefusedByATrainRunningTheOtherWay) {
    Block(L2).RunFlags = RUN_OCCUPIED;
    Block(L2).CurrentDirection = DIR_RIGHT;
    EXPECT_FALSE(store->ReverseLineDirection(L1, DIR_LEFT));
    Block(L2).CurrentDirection = DIR_LEFT;
    EXPECT_TRUE(store->ReverseLineDirection(L1, DIR_LEFT));
    Block(C).ConfiguredDirection = DIR_RIGHT;
    EXPECT_FALSE(store->ReverseLineDirection(L1, DIR_RIGHT));
}

TEST_F(LineBlocks, ReleasingTheCentralBlocksStopsTheirExitSignals) {
    Block(C).RouteStatus = BRS_CENTRAL;
    // C is found from L2 across L1 although it lies to the left and the direction given is right.
    // Its own direction is unknown here, and both exit signals go to stop, the left one first.
    store->ReleaseCentralBlocks(L2, DIR_RIGHT, false);
    EXPECT_EQ(Block(C).RouteStatus, BRS_NONE);
    EXPECT_EQ(turnouts.commands, (std::vector<Command>{{200, 0, false}, {101, 0, false}}));
    EXPECT_EQ(turnouts.markings, (std::vector<Marking>{{200, 0}, {101, 0}}));
}

TEST_F(LineBlocks, TrackLocks) {
    Options.ExpertMode = 1;
    // 99 toggles the lock, while 1 sets it, 0 removes it and 2 is refused.
    EXPECT_TRUE(store->SetTrackLock(L1, 99));
    EXPECT_TRUE(store->IsTrackLocked(L1));
    EXPECT_TRUE(store->SetTrackLock(L1, 99));
    EXPECT_FALSE(store->IsTrackLocked(L1));

    // A central block locks its line in its direction.
    Block(C).CurrentDirection = DIR_RIGHT;
    Block(C).RunFlags = RUN_OCCUPIED;
    EXPECT_FALSE(store->SetTrackLock(C, 1));
    EXPECT_FALSE(store->IsTrackLocked(C));
    EXPECT_FALSE(store->IsTrackLocked(L1));
    Block(C).RunFlags = 0;
    EXPECT_TRUE(store->SetTrackLock(C, 1));
    for (int n : {C, L1, L2})
        EXPECT_TRUE(store->IsTrackLocked(n)) << n;
    EXPECT_FALSE(store->IsTrackLocked(T));
    EXPECT_TRUE(store->SetTrackLock(C, 0));
    EXPECT_FALSE(store->IsTrackLocked(L2));
    EXPECT_FALSE(store->SetTrackLock(C, 2));
}

}  // namespace
