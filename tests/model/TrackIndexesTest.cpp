/*
 * These tests draw small track plans cell by cell, build an index over them and check which cells
 * it records as block ends and where a walk leaves a paired connection point. The plan has to be
 * laid before the index is built, because the scan runs during the build. Results come back
 * through lookups by block number, or through Step, which moves a position from one cell to the
 * next. A recording window stands in for the user, so the tests can count the boxes and messages a
 * build raises and choose the answer to a box.
 */
#include "model/TrackIndexes.h"

#include <gtest/gtest.h>

#include "model/MessageTable.h"
#include "model/PlanFixtures.h"
#include "support/RecordingMainWindow.h"

namespace {

struct End {
    uint8_t exit;
    int row;
    int column;
    bool operator==(const End&) const = default;
};

// The cast matters: a uint8_t is streamed as a character, so a failed comparison would otherwise
// print an unreadable exit.
std::ostream& operator<<(std::ostream& out, const End& e) {
    return out << "(exit " << int(e.exit) << " at " << e.row << "," << e.column << ")";
}

// Lookup returns the exit direction and writes the cell through its last two arguments. Exit 0
// means that no end is recorded; tests for a missing end compare the exit alone, so they do not
// depend on row and column in that case.
End LookUp(const BVKINDEX& index, int block, int end) {
    End e{0, -1, -1};
    e.exit = index.Lookup(block, end, e.row, e.column);
    return e;
}

TEST(BlockEnds, AStraightBlockBetweenTwoTurnoutsHasTwoEndsTowardsThem) {
    auto plan = NewPlan();
    Lay(*plan, 5, 2, {.glyph = 21, .kind = 2, .element = 0});
    // LayRow takes the row, the first and last column, and the block: here columns 3 to 7 of row 5
    // belong to block 7. The turnouts at columns 2 and 8 are its neighbours.
    LayRow(*plan, 5, 3, 7, 7);
    Lay(*plan, 5, 8, {.glyph = 22, .kind = 2, .element = 1});
    const BVKINDEX index(*plan, true, IndexReport::Dialog);
    EXPECT_EQ(LookUp(index, 7, 0), (End{DirWest, 5, 3}));
    EXPECT_EQ(LookUp(index, 7, 1), (End{DirEast, 5, 7}));
    EXPECT_FALSE(index.HasSingleEnd(7));
    uint8_t exit = 0;
    EXPECT_FALSE(index.IsBlockEnd(5, 5, exit));
    EXPECT_FALSE(index.IsBlockEnd(5, 2, exit));  // turnouts carry no block
}

TEST(BlockEnds, AOneCellBlockHasASingleEntryForBothEnds) {
    auto plan = NewPlan();
    LayRow(*plan, 1, 0, 4, 1);
    LayRow(*plan, 1, 5, 5, 2);
    LayRow(*plan, 1, 6, 9, 3);
    const BVKINDEX index(*plan, true, IndexReport::Dialog);
    EXPECT_TRUE(index.HasSingleEnd(2));
    // Both sides of (1, 5) touch another block, but the cell is entered once, with west. End 0 and
    // end 1 therefore give the same entry.
    EXPECT_EQ(LookUp(index, 2, 0), (End{DirWest, 1, 5}));
    EXPECT_EQ(LookUp(index, 2, 1), (End{DirWest, 1, 5}));
    // Block 1 has its one end at column 4, since nothing lies west of column 0. Asking for end 1
    // still finds it.
    EXPECT_EQ(LookUp(index, 1, 1), (End{DirEast, 1, 4}));
    EXPECT_EQ(LookUp(index, 3, 0), (End{DirWest, 1, 6}));
    // Track that ends in an empty cell is no block end.
    EXPECT_TRUE(index.HasSingleEnd(1));
}

TEST(BlockEnds, AnEndNeedsANeighbourThatConnectsBack) {
    auto plan = NewPlan();
    LayRow(*plan, 3, 1, 4, 5);
    Lay(*plan, 3, 0, {.glyph = 10});  // north-south: does not connect back
    Lay(*plan, 3, 5, {.glyph = 51});  // buffer stop facing west
    const BVKINDEX index(*plan, true, IndexReport::Dialog);
    EXPECT_TRUE(index.HasSingleEnd(5));
    // The buffer stop has no block but connects west, which is enough to end block 5 at column 4.
    // The track at column 0 touches column 1 without connecting, so there is no west end.
    EXPECT_EQ(LookUp(index, 5, 0), (End{DirEast, 3, 4}));
}

// A cell is visited once: a double curve that ends two blocks records only its first end.
TEST(BlockEnds, ADoubleCurveRecordsTheFirstEndItFinds) {
    auto plan = NewPlan();
    // Glyph 19 at (5, 5): west-north is block 1, east-south block 2.
    Lay(*plan, 5, 5, {.glyph = 19, .block = 1, .element = 2});
    Lay(*plan, 5, 4, {.glyph = 4});
    Lay(*plan, 4, 5, {.glyph = 10, .block = 1});
    Lay(*plan, 5, 6, {.glyph = 4, .block = 2});
    Lay(*plan, 6, 5, {.glyph = 10});
    const BVKINDEX index(*plan, true, IndexReport::Dialog);
    EXPECT_EQ(LookUp(index, 1, 0), (End{DirWest, 5, 5}));
    // Block 2 also meets track without a block, at (6, 5), but its cell (5, 5) is already used by
    // block 1. Its other cell, (5, 6), faces an empty cell, so nothing is recorded.
    EXPECT_EQ(LookUp(index, 2, 0).exit, 0);
}

TEST(BlockEnds, PairedConnectionPointsAndPortalsAreNoEnds) {
    auto plan = NewPlan();
    LayRow(*plan, 15, 0, 2, 5);
    Lay(*plan, 15, 3, {.glyph = 4, .block = 6, .kind = KindConnection, .element = 3});
    Lay(*plan, 15, 10, {.glyph = 4, .block = 6, .kind = KindConnection, .element = 3});
    LayRow(*plan, 15, 11, 13, 7);
    // An unpaired connection point ends its block like plain track.
    LayRow(*plan, 17, 0, 2, 10);
    Lay(*plan, 17, 3, {.glyph = 4, .block = 8, .kind = KindConnection, .element = 4});
    LayRow(*plan, 19, 0, 2, 11);
    Lay(*plan, 19, 3, {.glyph = 4, .block = 9, .kind = KindPortal, .orientation = 4});

    const BVKINDEX index(*plan, true, IndexReport::Dialog);
    uint8_t exit = 0;
    EXPECT_FALSE(index.IsBlockEnd(15, 3, exit));
    EXPECT_FALSE(index.IsBlockEnd(15, 10, exit));
    EXPECT_FALSE(index.IsBlockEnd(19, 3, exit));
    EXPECT_EQ(LookUp(index, 6, 0).exit, 0);
    EXPECT_EQ(LookUp(index, 7, 0), (End{DirWest, 15, 11}));
    EXPECT_EQ(LookUp(index, 8, 0), (End{DirWest, 17, 3}));

    // The pair carries walks across.
    int row = 15, column = 3;
    uint8_t direction = DirEast;
    // No BuildIndexes call is needed before the walk. Going east from (15, 3) skips to the partner
    // at (15, 10) and comes out one cell beyond it, at column 11.
    ASSERT_TRUE(plan->Step(row, column, direction));
    EXPECT_EQ(std::make_tuple(row, column, direction), std::make_tuple(15, 11, uint8_t{DirEast}));
}

// Numbers that no block or connection has are stored as they were given; the index takes them
// for none: such a connection point pairs with nothing and ends its block like plain track, and
// a block number beyond the store is track without block.
TEST(BlockEnds, NumbersOutsideTheirRangesStandForNone) {
    auto plan = NewPlan();
    LayRow(*plan, 15, 0, 2, 5);
    Lay(*plan, 15, 3, {.glyph = 4, .block = 6, .kind = KindConnection, .element = 30});
    Lay(*plan, 15, 10, {.glyph = 4, .block = 7, .kind = KindConnection, .element = 30});
    LayRow(*plan, 15, 11, 13, 4);
    LayRow(*plan, 17, 0, 2, 8);
    Lay(*plan, 17, 3, {.glyph = 4, .block = 1000});
    // Glyph 19 carries two tracks and takes the second block number from element, so this cell
    // tries one number above the range and one below zero. Both count as no block, which is why
    // block 9 ends at column 5.
    Lay(*plan, 17, 4, {.glyph = 19, .block = 1000, .element = -7});
    LayRow(*plan, 17, 5, 6, 9);

    const BVKINDEX index(*plan, true, IndexReport::Dialog);
    EXPECT_EQ(LookUp(index, 6, 0), (End{DirWest, 15, 3}));
    EXPECT_EQ(LookUp(index, 7, 0), (End{DirEast, 15, 10}));
    EXPECT_EQ(LookUp(index, 8, 1), (End{DirEast, 17, 2}));
    EXPECT_EQ(LookUp(index, 9, 0), (End{DirWest, 17, 5}));
    uint8_t exit = 0;
    EXPECT_FALSE(index.IsBlockEnd(17, 3, exit));
    EXPECT_FALSE(index.IsBlockEnd(17, 4, exit));

    // A walk does not jump from an unpaired connection point.
    int row = 15, column = 3;
    uint8_t direction = DirEast;
    EXPECT_FALSE(plan->Step(row, column, direction));
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(15, 3));
}

TEST(BlockEnds, WithoutTheScanTheIndexStaysEmpty) {
    auto plan = NewPlan();
    LayRow(*plan, 1, 0, 4, 1);
    LayRow(*plan, 1, 5, 9, 2);
    plan->BuildIndexes(false, IndexReport::Dialog);
    // Skipping the scan still creates the index object, so callers get an empty index and not a
    // null pointer. The block numbers -1 and 1000 lie just outside the range and also answer with
    // exit 0.
    ASSERT_NE(plan->BlockEnds(), nullptr);
    for (int block = 0; block < 1000; ++block)
        ASSERT_EQ(LookUp(*plan->BlockEnds(), block, 0).exit, 0) << block;
    EXPECT_EQ(LookUp(*plan->BlockEnds(), -1, 0).exit, 0);
    EXPECT_EQ(LookUp(*plan->BlockEnds(), 1000, 1).exit, 0);
}

// Block 4 drawn on two separate stretches has four ends.
class BlockEndsOfTwoStretches : public testing::Test {
  protected:
    // Each stretch of block 4 covers columns 2 to 5 between track without a block, giving ends at
    // (10, 2), (10, 5), (12, 2) and (12, 5) in scan order. Block 9 lies further down, so its end
    // shows whether the scan went on after a report.
    void SetUp() override {
        for (int row : {10, 12}) {
            Lay(*plan, row, 1, {.glyph = 4});
            LayRow(*plan, row, 2, 5, 4);
            Lay(*plan, row, 6, {.glyph = 4});
        }
        LayRow(*plan, 20, 0, 3, 9);
        Lay(*plan, 20, 4, {.glyph = 4});
    }
    // The text counts block, row and column from one, so block 4 at (12, 2) reads as block 5 at
    // (13, 3). The middle pair is the second end held at that moment: (11, 6) at the first report,
    // then (13, 3), which has replaced it by the next.
    std::string ThirdEndText(int row, int column) const {
        return "Blockabschnitt 5 hat mehr\nm als 2 Endstellen (11, 3) " +
               std::string(row == 13 && column == 3 ? "(11, 6)" : "(13, 3)") + " (" +
               std::to_string(row) + ", " + std::to_string(column) + ")";
    }

    std::unique_ptr<RAILPLAN> plan = NewPlan();
    RecordingMainWindow window;
};

TEST_F(BlockEndsOfTwoStretches, OkLetsEachFurtherEndReplaceTheSecond) {
    const BVKINDEX index(*plan, true, IndexReport::Dialog);
    ASSERT_EQ(window.boxes.size(), 2u);
    EXPECT_EQ(window.boxes[0].text, ThirdEndText(13, 3));
    EXPECT_EQ(window.boxes[0].caption, GetMessageText(0));
    EXPECT_EQ(window.boxes[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(window.boxes[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(window.boxes[1].text, ThirdEndText(13, 6));
    EXPECT_EQ(LookUp(index, 4, 0), (End{DirWest, 10, 2}));
    // The second end moves from (10, 5) to (12, 2) and then to (12, 5), while the first end stays
    // as found.
    EXPECT_EQ(LookUp(index, 4, 1), (End{DirEast, 12, 5}));
    EXPECT_EQ(LookUp(index, 9, 1), (End{DirEast, 20, 3}));
}

TEST_F(BlockEndsOfTwoStretches, CancelLeavesEveryLaterEndOut) {
    // The answer must be queued before the index is constructed, because the constructor itself
    // raises the box.
    window.AnswerNext(MessageResult::Cancel);
    const BVKINDEX index(*plan, true, IndexReport::Dialog);
    EXPECT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(LookUp(index, 4, 1), (End{DirEast, 10, 5}));
    // Cancel stops recording for the whole plan and not just for block 4, so block 9 in row 20
    // gets no end.
    EXPECT_EQ(LookUp(index, 9, 0).exit, 0);
}

TEST_F(BlockEndsOfTwoStretches, ABuildOffTheGuiThreadWritesToTheMessagesWindow) {
    const BVKINDEX index(*plan, true, IndexReport::MessagesWindow);
    EXPECT_TRUE(window.boxes.empty());
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0].text, ThirdEndText(13, 3));
    EXPECT_EQ(window.messages[0].level, 1);
    // With no box to answer, the build carries on as it does after OK, and the last end found
    // wins.
    EXPECT_EQ(LookUp(index, 4, 1), (End{DirEast, 12, 5}));
}

class Connections : public testing::Test {
  protected:
    // Step changes all three arguments in place, so a test sets them again before the next walk.
    bool StepFrom(int& row, int& column, uint8_t& direction) const {
        return plan->Step(row, column, direction);
    }
    std::unique_ptr<RAILPLAN> plan = NewPlan();
    RecordingMainWindow window;
};

TEST_F(Connections, ExitsFollowTheTrackThatLeadsIn) {
    // Connection 1 vertical at (10, 4) with track above, horizontal at (30, 50) with none west.
    Lay(*plan, 9, 4, {.glyph = 10});
    Lay(*plan, 10, 4, {.glyph = 10, .kind = KindConnection, .element = 1});
    Lay(*plan, 30, 50, {.glyph = 4, .kind = KindConnection, .element = 1});
    // Connection 2: vertical without track above, and one whose west cell does not lead east.
    Lay(*plan, 40, 4, {.glyph = 10, .kind = KindConnection, .element = 2});
    Lay(*plan, 50, 9, {.glyph = 10});
    Lay(*plan, 50, 10, {.glyph = 4, .kind = KindConnection, .element = 2});
    plan->BuildIndexes(true, IndexReport::Dialog);

    int row = 30, column = 50;
    uint8_t direction = DirWest;
    // The partner decides the way out, not the direction of entry: walking west into number 1
    // leaves (10, 4) northwards, towards the track above it.
    ASSERT_TRUE(StepFrom(row, column, direction));
    EXPECT_EQ(std::make_tuple(row, column, direction), std::make_tuple(9, 4, uint8_t{DirNorth}));
    row = 10, column = 4, direction = DirNorth;
    // With no track west of (30, 50) the walk leaves it eastwards. The cell it reaches, (30, 51),
    // is empty, and Step still succeeds.
    ASSERT_TRUE(StepFrom(row, column, direction));
    EXPECT_EQ(std::make_tuple(row, column, direction), std::make_tuple(30, 51, uint8_t{DirEast}));
    row = 50, column = 10, direction = DirWest;
    ASSERT_TRUE(StepFrom(row, column, direction));
    // The vertical partner at (40, 4) has no track above, so the way out is south.
    EXPECT_EQ(std::make_tuple(row, column, direction), std::make_tuple(41, 4, uint8_t{DirSouth}));
    EXPECT_TRUE(window.boxes.empty());
}

TEST_F(Connections, AThirdCellOfANumberIsReportedAndLeftOut) {
    for (int column : {2, 12, 22})
        Lay(*plan, 6, column, {.glyph = 4, .kind = KindConnection, .element = 25});
    plan->BuildIndexes(true, IndexReport::Dialog);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Es gibt mehr als 2\nVerbindungen mit der gleichen Nummer.");
    EXPECT_EQ(window.boxes[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(window.boxes[0].caption, GetMessageText(0));

    int row = 6, column = 2;
    uint8_t direction = DirEast;
    ASSERT_TRUE(StepFrom(row, column, direction));
    // The first two cells in scan order, columns 2 and 12, stay paired; the walk leaves the
    // partner at column 12 for column 13.
    EXPECT_EQ(column, 13);
}

TEST_F(Connections, AWalkBuildsTheIndexAndReportsToTheMessagesWindow) {
    for (int column : {2, 12, 22})
        Lay(*plan, 6, column, {.glyph = 4, .kind = KindConnection, .element = 0});
    int row = 6, column = 12;
    uint8_t direction = DirEast;
    // Nothing has built the indexes yet, so this step does. The third cell is then reported as a
    // message and not as a box, and columns 2 and 12 still pair.
    ASSERT_TRUE(StepFrom(row, column, direction));
    EXPECT_EQ(column, 3);
    EXPECT_TRUE(window.boxes.empty());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, GetMessageText(83));
}

TEST_F(Connections, NumbersOutsideTheRangeAreNotEntered) {
    // 26 is one past the highest number that pairs, 25 in the test above. Two cells share it here,
    // yet the step fails and leaves the column unchanged.
    Lay(*plan, 6, 2, {.glyph = 4, .kind = KindConnection, .element = 26});
    Lay(*plan, 6, 8, {.glyph = 4, .kind = KindConnection, .element = 26});
    int row = 6, column = 2;
    uint8_t direction = DirEast;
    EXPECT_FALSE(StepFrom(row, column, direction));
    EXPECT_EQ(column, 2);
}

}  // namespace
