/*
 * Checks the walks along the track: finding the next block, following a train, finding a block's
 * end and direction, and searching back for the previous signal. Each fixture lays small tracks by
 * hand; the fakes supply turnout positions, signals and occupancy, and some also record what was
 * asked. NextBlock and FollowTrain need BuildIndexes first, while the other walks are tested on
 * the bare grid. A result of -1 means nothing was found, and the captured log tells a silent -1
 * from a reported one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/Log.h"
#include "model/PlanFixtures.h"
#include "support/CaseNames.h"
#include "support/ScratchFolder.h"

namespace {

// Logs in the block category into a file of its own while it lives.
class LogCapture {
  public:
    LogCapture() { Logger.On(LOG_BLK, {}, path_); }
    // Runs before the members are destroyed, so logging has ended by the time folder_ goes.
    ~LogCapture() { Logger.Off(); }
    // Opens the file anew on each call while the logger is still on, so it sees the lines written
    // up to that moment.
    std::string Text() const {
        std::ifstream in(path_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Contains(const std::string& line) const { return Text().find(line) != std::string::npos; }

  private:
    // Has to be declared before path_, which is built from it, as members are initialised in
    // declaration order.
    ScratchFolder folder_{"plan-walks"};
    std::string path_ = (folder_ / "Quorailix.log").string();
};

// Row 2: a buffer stop, block 1, two unnumbered cells, block 2, one more, block 13, a buffer
// stop. Row 5: block 3 ends at turnout 7, whose straight branch leads into block 4 and whose
// diverging branch curves up into block 5 on row 4.
class PlanWalks : public testing::Test {
  protected:
    void SetUp() override {
        Lay(*plan, 2, 0, {.glyph = 53});
        LayRow(*plan, 2, 1, 4, 1);
        LayRow(*plan, 2, 5, 6, -1);
        LayRow(*plan, 2, 7, 10, 2);
        LayRow(*plan, 2, 11, 11, -1);
        LayRow(*plan, 2, 12, 14, 13);
        Lay(*plan, 2, 15, {.glyph = 51});

        Lay(*plan, 5, 0, {.glyph = 53});
        LayRow(*plan, 5, 1, 4, 3);
        Lay(*plan, 5, 5, {.glyph = 21, .kind = KindTurnoutElement, .element = 7});
        LayRow(*plan, 5, 6, 9, 4);
        Lay(*plan, 5, 10, {.glyph = 51});
        // This curve joins the turnout at (5, 5), diagonally below it, to the track going east on
        // row 4.
        Lay(*plan, 4, 6, {.glyph = 14});
        LayRow(*plan, 4, 7, 9, 5);
        Lay(*plan, 4, 10, {.glyph = 51});
    }

    // Kept out of SetUp so that a test can change cells before the index is made, or walk without
    // one.
    void Build() { plan->BuildIndexes(true, IndexReport::Dialog); }

    std::unique_ptr<RAILPLAN> plan = NewPlan();
    FakeTurnouts turnouts;
    FakeBlocks blocks;
};

// The second argument is the end by which the block is left, 0 in the west and 1 in the east.
// farEnd receives the end of the found block opposite to the one reached: going east from block 1,
// the walk meets block 2 at end 0 and reports 1.
TEST_F(PlanWalks, NextBlockPassesUnnumberedTrackAndArrivesAtTheNearEnd) {
    Build();
    int farEnd = -1;
    EXPECT_EQ(plan->NextBlock(1, 1, farEnd), 2);
    EXPECT_EQ(farEnd, 1);
    EXPECT_EQ(plan->NextBlock(2, 0, farEnd), 1);
    EXPECT_EQ(farEnd, 0);
    EXPECT_EQ(plan->NextBlock(2, 1, farEnd), 13);
}

// NextBlock is given no turnout store, so it cannot choose a branch. It stops at turnout 7 from
// the common end, block 3, as well as from the straight branch, block 4.
TEST_F(PlanWalks, NextBlockStopsAtBufferStopsAndTurnouts) {
    Build();
    int farEnd = -1;
    EXPECT_EQ(plan->NextBlock(1, 0, farEnd), -1);
    EXPECT_EQ(plan->NextBlock(3, 1, farEnd), -1);
    EXPECT_EQ(plan->NextBlock(4, 0, farEnd), -1);
    EXPECT_EQ(farEnd, -1);
}

TEST_F(PlanWalks, WithoutTheIndexOrOutsideItThereIsNoBlock) {
    int farEnd = -1;
    EXPECT_EQ(plan->NextBlock(1, 1, farEnd), -1);
    Build();
    LogCapture log;
    EXPECT_EQ(plan->NextBlock(42, 0, farEnd), -1);
    EXPECT_EQ(plan->FollowTrain(42, 1, farEnd, true, turnouts, blocks), -1);
    // Log lines count blocks from 1, so block 42 appears as 43.
    EXPECT_TRUE(log.Contains("FOUT: Bvk 43 niet in de index gevonden"));
}

// The third value of a question stays the block where the walk began: block 13 is asked with 1,
// not with 2, the block just passed. Going west from 13, neither 2 nor 1 is a target and the
// buffer stop ends the walk with -1.
TEST_F(PlanWalks, FollowTrainAsksEachBlockAndJumpsOverThoseItPasses) {
    Build();
    blocks.targets = {13};
    int farEnd = -1;
    EXPECT_EQ(plan->FollowTrain(1, 1, farEnd, false, turnouts, blocks), 13);
    EXPECT_EQ(farEnd, 1);
    EXPECT_EQ(blocks.asked, (std::vector<FakeBlocks::Question>{{2, 1, 1}, {13, 1, 1}}));

    blocks.asked.clear();
    EXPECT_EQ(plan->FollowTrain(13, 0, farEnd, false, turnouts, blocks), -1);
    EXPECT_EQ(blocks.asked, (std::vector<FakeBlocks::Question>{{2, 0, 13}, {1, 0, 13}}));
}

// The unnumbered cells of row 2 carry numbers that no block has; a layout file keeps them.
// The walks pass them as unnumbered track and never name them.
TEST_F(PlanWalks, BlockNumbersOutsideTheStoreAreTrackWithoutBlock) {
    // Laid before Build, so the index is made from a grid that already holds these numbers.
    Lay(*plan, 2, 5, {.glyph = 4, .block = 1000});
    Lay(*plan, 2, 6, {.glyph = 4, .block = -2});
    Lay(*plan, 2, 11, {.glyph = 4, .block = 4000});
    Build();
    int farEnd = -1;
    EXPECT_EQ(plan->NextBlock(1, 1, farEnd), 2);
    EXPECT_EQ(farEnd, 1);
    EXPECT_EQ(plan->NextBlock(2, 1, farEnd), 13);
    blocks.targets = {13};
    EXPECT_EQ(plan->FollowTrain(1, 1, farEnd, false, turnouts, blocks), 13);
    EXPECT_EQ(blocks.asked, (std::vector<FakeBlocks::Question>{{2, 1, 1}, {13, 1, 1}}));
    int endColumn = -1, endRow = -1;
    // Takes column, then row. With 1000 counted as no block, the cell is its own end and the walk
    // does not move.
    plan->FindBlockEndFrom(DirEast, 5, 2, endColumn, endRow);
    EXPECT_EQ(std::make_pair(endColumn, endRow), std::make_pair(5, 2));
}

// Both branches are targets, so the result shows which one was taken: position 0 leads to block 4,
// position 1 to block 5.
TEST_F(PlanWalks, FollowTrainPassesATurnoutAlongItsRequestedPosition) {
    Build();
    blocks.targets = {4, 5};
    int farEnd = -1;
    // Turnout 7 has no entry yet, and the fake answers position 0 for it.
    EXPECT_EQ(plan->FollowTrain(3, 1, farEnd, true, turnouts, blocks), 4);
    turnouts.accessories[7].position = 1;
    EXPECT_EQ(plan->FollowTrain(3, 1, farEnd, true, turnouts, blocks), 5);
    EXPECT_EQ(farEnd, 1);
    // Back from block 5 through the branch to the common end.
    EXPECT_EQ(plan->FollowTrain(5, 0, farEnd, true, turnouts, blocks), -1);
    blocks.targets.insert(3);
    EXPECT_EQ(plan->FollowTrain(5, 0, farEnd, true, turnouts, blocks), 3);
    EXPECT_EQ(farEnd, 0);
}

// The fourth argument is false here, which forbids passing turnouts. The empty list shows that
// neither branch was even asked about.
TEST_F(PlanWalks, FollowTrainWithoutTurnoutsStopsBehindTheFirstTurnout) {
    Build();
    blocks.targets = {4, 5};
    int farEnd = -1;
    EXPECT_EQ(plan->FollowTrain(3, 1, farEnd, false, turnouts, blocks), -1);
    EXPECT_TRUE(blocks.asked.empty());
}

TEST_F(PlanWalks, FindBlockEndFromWalksToTheLastCellOfTheBlock) {
    // The block is named again because Lay replaces the whole description of the cell. The kind on
    // the track must not end the block. No index is built: the walk reads the grid alone.
    Lay(*plan, 2, 8, {.glyph = 4, .block = 2, .kind = 11});
    int column = -1, row = -1;
    plan->FindBlockEndFrom(DirWest, 8, 2, column, row);
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(2, 7));
    plan->FindBlockEndFrom(DirEast, 8, 2, column, row);
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(2, 10));
    // A cell without a block is its own end; a turnout ends a block.
    plan->FindBlockEndFrom(DirEast, 5, 2, column, row);
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(2, 5));
    plan->FindBlockEndFrom(DirWest, 8, 5, column, row);
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(5, 6));
}

struct MarkerCase {
    int column;
    int orientation;
    int direction;
};

// Gives gtest a readable text for a case. It has to stand in the namespace of MarkerCase to be
// found.
void PrintTo(const MarkerCase& c, std::ostream* out) {
    *out << "column " << c.column << " orientation " << c.orientation;
}

class BlockDirection : public PlanWalks, public testing::WithParamInterface<MarkerCase> {};

// Block 2 runs from end 0 in the west to the east.
TEST_P(BlockDirection, ComesFromTheMarkersOrientation) {
    // Orientation 0 gives end 1, orientations 2 and 4 give end 0, and 8 and 9 give the third value
    // 2. Columns 7 and 10 are the first and last cell of block 2, so a marker on the block's edge
    // counts as well.
    const MarkerCase& c = GetParam();
    Lay(*plan, 2, c.column, {.glyph = 4, .block = 2, .kind = 24, .orientation = c.orientation});
    int direction = -1;
    ASSERT_TRUE(plan->DetermineBlockDirection(2, direction));
    EXPECT_EQ(direction, c.direction);
}

INSTANTIATE_TEST_SUITE_P(Markers, BlockDirection,
                         testing::Values(MarkerCase{9, 0, 1}, MarkerCase{9, 4, 0},
                                         MarkerCase{9, 2, 0}, MarkerCase{9, 8, 2},
                                         MarkerCase{10, 9, 2}, MarkerCase{7, 0, 1}),
                         PrintedCaseName());

// Block 2 exists but has no marker, block 77 is not on the plan at all. Both return false and
// leave the output as it was.
TEST_F(PlanWalks, BlockDirectionNeedsAMarkerOfTheBlock) {
    int direction = -1;
    EXPECT_FALSE(plan->DetermineBlockDirection(2, direction));
    EXPECT_FALSE(plan->DetermineBlockDirection(77, direction));
    EXPECT_EQ(direction, -1);
}

// A block of one cell on a curve finds its neighbours at both ends.
TEST(PlanWalksOnCurves, AOneCellBlockOnACurveLeadsBothWays) {
    auto plan = NewPlan();
    // Block 7 on a west-south curve at (8, 4) between block 6 and block 8 going south.
    Lay(*plan, 8, 0, {.glyph = 53});
    LayRow(*plan, 8, 1, 3, 6);
    Lay(*plan, 8, 4, {.glyph = 18, .block = 7});
    for (int row = 9; row <= 11; ++row)
        Lay(*plan, row, 4, {.glyph = 10, .block = 8});
    Lay(*plan, 12, 4, {.glyph = 52});
    // Block 11 on a west-north curve: both its ends lie in the western half.
    Lay(*plan, 14, 0, {.glyph = 53});
    LayRow(*plan, 14, 1, 3, 10);
    Lay(*plan, 14, 4, {.glyph = 15, .block = 11});
    for (int row = 11; row <= 13; ++row)
        Lay(*plan, row, 4, {.glyph = 10, .block = 12});
    Lay(*plan, 10, 4, {.glyph = 54});
    plan->BuildIndexes(true, IndexReport::Dialog);

    // The block left, the end it is left by, the block expected next and that block's far end.
    struct Walk {
        int block, end, next, farEnd;
    };
    // Leaving block 11 by end 1 leads north into block 12 at its southern end, so the far end is
    // the northern one, 0. The way back, {12, 1, 11, 0}, enters block 11 from the north and
    // reports its western end.
    for (const Walk& w :
         {Walk{7, 0, 6, 0}, Walk{7, 1, 8, 1}, Walk{6, 1, 7, 1}, Walk{8, 0, 7, 0},
          Walk{11, 0, 10, 0}, Walk{11, 1, 12, 0}, Walk{10, 1, 11, 1}, Walk{12, 1, 11, 0}}) {
        int farEnd = -1;
        EXPECT_EQ(plan->NextBlock(w.block, w.end, farEnd), w.next) << w.block << "/" << w.end;
        EXPECT_EQ(farEnd, w.farEnd) << w.block << "/" << w.end;
    }
}

// Row 20: blocks 20, 21, 22 from west to east on straight track; main signal 5 at column 8 and
// the start signal 6 at column 18 face east. Row 25: signal 10, turnout 40, signal 11.
class PreviousSignal : public testing::Test {
  protected:
    void SetUp() override {
        Lay(*plan, 20, 0, {.glyph = 53});
        LayRow(*plan, 20, 1, 9, 20);
        LayRow(*plan, 20, 10, 19, 21);
        LayRow(*plan, 20, 20, 30, 22);
        // Signals go on after LayRow, which would wipe them out. The arguments are row, column,
        // signal and orientation.
        PlaceSignal(20, 8, 5, 1);
        PlaceSignal(20, 18, 6, 1);
        turnouts.accessories[5].mainSignal = true;
        turnouts.accessories[6].mainSignal = true;

        Lay(*plan, 25, 0, {.glyph = 53});
        LayRow(*plan, 25, 1, 4, 30);
        Lay(*plan, 25, 5, {.glyph = 21, .kind = KindTurnoutElement, .element = 40});
        LayRow(*plan, 25, 6, 9, 31);
        PlaceSignal(25, 2, 10, 1);
        PlaceSignal(25, 9, 11, 1);
        turnouts.accessories[10].mainSignal = true;
        // Turnout 40 is passed as long as this status and position 0 are kept. Signal 11 gets no
        // entry in the store, so the start of a search need not be a main signal.
        turnouts.accessories[40].routeStatus = 6;
    }
    // Keeps the glyph and block already in the cell, unlike Lay.
    void PlaceSignal(int row, int column, int signal, int orientation) {
        TrackCell& cell = plan->At(row, column);
        cell.Kind = KindTurnoutElement;
        cell.Element = static_cast<int16_t>(signal);
        cell.Orientation = static_cast<int16_t>(orientation);
    }

    std::unique_ptr<RAILPLAN> plan = NewPlan();
    FakeTurnouts turnouts;
    FakeBlocks blocks;
    // Declared last, so it is destroyed first and logging ends before the plan and the stores go.
    LogCapture log;
};

// A train reaches signal 6 from the west, so the search runs west from column 18, passes column 14
// and stops at signal 5 in column 8. block receives the block of the signal found.
TEST_F(PreviousSignal, FindsTheMainSignalFacingTheSameWay) {
    PlaceSignal(20, 14, 8, 3);  // a main signal facing west is passed
    turnouts.accessories[8].mainSignal = true;
    int block = 99;
    EXPECT_EQ(plan->FindPreviousSignal(6, false, block, turnouts, blocks), 5);
    EXPECT_EQ(block, 20);
}

// The second argument asks for shunting. Without it the search passes signal 7 in column 12 and
// goes on to main signal 5; with it, signal 7 in block 21 is the nearer answer.
TEST_F(PreviousSignal, AShuntingSignalCountsOnlyWhenShunting) {
    PlaceSignal(20, 12, 7, 1);
    turnouts.accessories[7].shuntSignal = true;
    int block = -1;
    EXPECT_EQ(plan->FindPreviousSignal(6, false, block, turnouts, blocks), 5);
    EXPECT_EQ(plan->FindPreviousSignal(6, true, block, turnouts, blocks), 7);
    EXPECT_EQ(block, 21);
}

// Block 21 also holds the start signal. The output is set to -1, so the 99 from before the call
// does not survive.
TEST_F(PreviousSignal, AnOccupiedBlockOnTheWayStopsTheSearch) {
    blocks.occupied = {21};
    int block = 99;
    EXPECT_EQ(plan->FindPreviousSignal(6, false, block, turnouts, blocks), -1);
    EXPECT_EQ(block, -1);
}

TEST_F(PreviousSignal, PassesATurnoutSetForTheWayInARoute) {
    int block = -1;
    EXPECT_EQ(plan->FindPreviousSignal(11, false, block, turnouts, blocks), 10);
    EXPECT_EQ(block, 30);
}

TEST_F(PreviousSignal, ATurnoutInTheOtherPositionOrNotInARouteGivesNoneWithoutALogLine) {
    int block = -1;
    turnouts.accessories[40].position = 1;
    EXPECT_EQ(plan->FindPreviousSignal(11, false, block, turnouts, blocks), -1);
    // Resets position to 0 and the route status to 0, so just the missing route now stops the
    // search.
    turnouts.accessories[40] = {};
    EXPECT_EQ(plan->FindPreviousSignal(11, false, block, turnouts, blocks), -1);
    // These are ordinary outcomes, unlike the end of the track or the step limit, which do write
    // such a line.
    EXPECT_EQ(log.Text().find("Nachschalten"), std::string::npos);
}

// Row 37: double slip 41 with block 33 and signal 15 east of it; from its diverging NW end the
// track curves north to main signal 14 facing south.
TEST_F(PreviousSignal, ADoubleSlipMayLeadTheWayOnEitherOfItsTracksFromThatEnd) {
    Lay(*plan, 37, 5, {.glyph = 45, .kind = KindTurnoutElement, .element = 41});
    LayRow(*plan, 37, 6, 9, 33);
    PlaceSignal(37, 9, 15, 1);
    Lay(*plan, 36, 4, {.glyph = 9});
    Lay(*plan, 35, 4, {.glyph = 10});
    // Orientation 2 faces south: a train from here runs down the curve, through the slip and east
    // to signal 15.
    PlaceSignal(35, 4, 14, 2);
    turnouts.accessories[14].mainSignal = true;
    turnouts.accessories[41] = {.type = 3, .position = 2, .routeStatus = 6};
    int block = 99;
    EXPECT_EQ(plan->FindPreviousSignal(15, false, block, turnouts, blocks), 14);
    // The cell of signal 14 was laid without a block, so -1 here does not mean that the search
    // failed.
    EXPECT_EQ(block, -1);
    // Position 1 joins the other two ends.
    turnouts.accessories[41].position = 1;
    EXPECT_EQ(plan->FindPreviousSignal(15, false, block, turnouts, blocks), -1);
}

TEST_F(PreviousSignal, TheEndOfTheTrackAndTheStepLimitAreLogged) {
    int block = -1;
    // Nothing but track and the buffer stop lies west of signal 5. The log counts signals from 1
    // and calls it 6.
    EXPECT_EQ(plan->FindPreviousSignal(5, false, block, turnouts, blocks), -1);
    EXPECT_TRUE(log.Contains("Fehler Nachschalten: Von Signal 6 kein voriges Signal gefunden"));

    // Leaves 150 cells without a signal west of column 150, enough for the step limit to end the
    // search first.
    LayRow(*plan, 30, 0, 150, -1);
    PlaceSignal(30, 150, 12, 1);
    EXPECT_EQ(plan->FindPreviousSignal(12, false, block, turnouts, blocks), -1);
    EXPECT_TRUE(
        log.Contains("Fehler Nachschalten: Timeout, von Signal 13 kein voriges Signal gefunden"));
    // Signal 99 stands nowhere on the plan, so there is no cell to start from.
    EXPECT_EQ(plan->FindPreviousSignal(99, false, block, turnouts, blocks), -1);
}

}  // namespace
