/*
 * Lays a few marked cells on an empty grid, runs one operation and reads the cells back, covering
 * saving and loading, reset, row and column edits, steps and lookups. The loading tests fill a
 * BinaryWriter, either from a plan or cell by cell in an older format, and read those bytes into
 * another plan together with a file version. StoredFields compares what the layout section
 * carries, while IsEmpty also looks at the run words. Positions are given as row, then column,
 * except in FindSignalCell and FindKeyCell, which fill in the column first.
 */
#include "model/TrackPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "model/PlanFixtures.h"
#include "platform/BinaryFile.h"
#include "support/OldLayoutSections.h"

namespace {

using Stored = std::tuple<int, int, int, int, int>;

// Leaves out RunA and RunB, which the layout section does not carry. The fields are widened to int
// so that an expected cell can be written with plain numbers such as 255 and -1.
Stored StoredFields(const TrackCell& cell) {
    return {cell.Glyph, cell.Kind, cell.Orientation, cell.Element, cell.Block};
}

// An empty cell is not all zeros: no element is 255 and no block is -1. Orientation must be 0 as a
// whole, so a leftover mark counts as not empty.
bool IsEmpty(const TrackCell& cell) {
    return StoredFields(cell) == Stored{0, 0, 0, 255, -1} && cell.RunA == 0 && cell.RunB == 0;
}

TEST(TrackPlan, StartsEmptyAndClearReachesTheLastCell) {
    auto plan = NewPlan();
    EXPECT_EQ(plan->Width(), 200);
    EXPECT_EQ(plan->Height(), 100);
    EXPECT_TRUE(IsEmpty(plan->At(0, 0)));
    EXPECT_EQ(plan->BlockEnds(), nullptr);
    EXPECT_FALSE(plan->HasConnectionIndex());

    // Row 99, column 199 is the last cell of the grid. A Clear that worked with a smaller size
    // would pass at (0, 0) and fail here.
    Lay(*plan, 99, 199, {.glyph = 4, .block = 5});
    plan->At(99, 199).RunA = 3;
    Lay(*plan, 0, 0, {.glyph = 21, .kind = 2, .element = 1});
    plan->Clear();
    EXPECT_TRUE(IsEmpty(plan->At(99, 199)));
    EXPECT_TRUE(IsEmpty(plan->At(0, 0)));
}

TEST(TrackPlanLayoutSection, RoundTripsEveryCell) {
    auto plan = NewPlan();
    Lay(*plan, 0, 0, {.glyph = 19, .block = 3, .element = 4});
    Lay(*plan, 50, 120, {.glyph = 37, .kind = 2, .element = 999, .orientation = 0x35});
    Lay(*plan, 99, 199, {.glyph = 52, .block = 998, .kind = 9, .element = 25});
    // Numbers no store has travel through unchanged.
    Lay(*plan, 1, 0, {.glyph = 200, .kind = 2, .element = 3});
    Lay(*plan, 1, 1, {.glyph = 4, .block = 1000});
    Lay(*plan, 1, 2, {.glyph = 10, .kind = 9, .element = 30});
    Lay(*plan, 1, 3, {.glyph = 4, .kind = 9, .element = -1});
    Lay(*plan, 1, 4, {.glyph = 20, .block = 7, .element = 1000});
    plan->At(50, 120).RunA = 9;
    plan->At(50, 120).Orientation |= 0x4000;  // a mark, not written

    BinaryWriter out;
    plan->WriteLayoutSection(out);
    // Two 16-bit header fields make 4 bytes, and 20000 cells of 10 bytes follow, so the section
    // has 200004 bytes.
    ASSERT_EQ(out.Size(), 4u + 200 * 100 * 10);
    // The header is width then height, low byte first. Both values fit in one byte, so they appear
    // whole at offsets 0 and 2.
    EXPECT_EQ(out.Bytes()[0], 200);
    EXPECT_EQ(out.Bytes()[2], 100);

    auto read = NewPlan();
    // A leftover in the target plan. The source is empty at (7, 7), so the loop below fails unless
    // reading overwrites the cell.
    Lay(*read, 7, 7, {.glyph = 10});
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read->ReadLayoutSection(in, 104));
    EXPECT_TRUE(in.AtEnd());
    for (int row = 0; row < 100; ++row) {
        for (int column = 0; column < 200; ++column) {
            TrackCell expected = plan->At(row, column);
            // The file keeps the low byte of the orientation: 0x4035 in the source comes back as
            // 0x35.
            expected.Orientation &= 0xFF;
            ASSERT_EQ(StoredFields(read->At(row, column)), StoredFields(expected))
                << row << "," << column;
        }
    }
    EXPECT_EQ(read->At(50, 120).RunA, 0);
    BinaryWriter again;
    read->WriteLayoutSection(again);
    // Saving the loaded plan must give the same bytes, which also covers any byte of a cell that
    // StoredFields does not look at.
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

// This format has no header: the cells start at once and the version alone implies the 100 by 100
// size. Each row is told apart by its block number, and the last column by its glyph, so a shifted
// or swapped read shows at (42, 99).
TEST(TrackPlanLayoutSection, Version99Has100By100CellsOfTenBytes) {
    BinaryWriter out;
    for (int row = 0; row < 100; ++row) {
        for (int column = 0; column < 100; ++column)
            WriteCell(out, column == 99 ? 10 : 0, static_cast<int16_t>(row));
    }
    BinaryReader in(out.Bytes());
    auto plan = NewPlan();
    // Lies to the right of the 100 columns in the file, so it tests that loading empties the
    // columns the file does not mention.
    Lay(*plan, 0, 150, {.glyph = 4});
    ASSERT_TRUE(plan->ReadLayoutSection(in, 99));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(plan->Width(), 100);
    EXPECT_EQ(plan->Height(), 100);
    EXPECT_EQ(StoredFields(plan->At(42, 99)), (Stored{10, 0, 0, 255, 42}));
    EXPECT_TRUE(IsEmpty(plan->At(0, 150)));

    // Saved, the plan has 200 columns again, the new ones empty.
    BinaryWriter saved;
    // Writing changes the plan as well: the width goes from 100 back to 200 before the cells are
    // put out.
    plan->WriteLayoutSection(saved);
    EXPECT_EQ(plan->Width(), 200);
    EXPECT_EQ(saved.Size(), 4u + 200 * 100 * 10);
    BinaryReader back(saved.Bytes());
    auto reread = NewPlan();
    ASSERT_TRUE(reread->ReadLayoutSection(back, 104));
    EXPECT_EQ(StoredFields(reread->At(42, 99)), (Stored{10, 0, 0, 255, 42}));
    EXPECT_TRUE(IsEmpty(reread->At(42, 100)));
}

TEST(TrackPlanLayoutSection, OldVersionsHaveSixByteCells) {
    BinaryWriter out;
    for (int cell = 0; cell < 100 * 100; ++cell) {
        out.Write<int16_t>(4);
        // The loop variable is a uint8_t so that each Write puts out one byte. Passing the int
        // values of the list directly would write wider numbers and break the six-byte cell.
        for (uint8_t byte : {0, 0, 255, 7})
            out.Write(byte);
    }
    BinaryReader in(out.Bytes());
    auto plan = NewPlan();
    ASSERT_TRUE(plan->ReadLayoutSection(in, 89));
    EXPECT_TRUE(in.AtEnd());
    // The third byte, 255, becomes element -1 here, whereas an empty ten-byte cell holds 255. The
    // fourth byte is the block.
    EXPECT_EQ(StoredFields(plan->At(99, 99)), (Stored{4, 0, 0, -1, 7}));
}

struct BadSection {
    const char* name;
    int16_t width;
    int16_t height;
    bool truncated;
};

// GoogleTest finds this by its name and uses it in failure messages. Without it the struct would
// be printed as raw bytes.
void PrintTo(const BadSection& c, std::ostream* out) {
    *out << c.name;
}

class TrackPlanLayoutRefused : public testing::TestWithParam<BadSection> {};

TEST_P(TrackPlanLayoutRefused, LeavesThePlanAsItWas) {
    const BadSection& c = GetParam();
    BinaryWriter out;
    out.Write(c.width);
    out.Write(c.height);
    // The cells match the header, so in the untruncated cases the size alone is the reason for the
    // refusal. A height of -1 with width 5 gives -5, which becomes no cells.
    const int cells = std::max(0, c.width * c.height);
    for (int cell = 0; cell < cells; ++cell)
        WriteCell(out, 4, 1);
    std::vector<uint8_t> bytes = out.Bytes();
    if (c.truncated) bytes.resize(bytes.size() - 1);

    auto plan = NewPlan();
    Lay(*plan, 0, 0, {.glyph = 10, .block = 8});
    BinaryReader in(bytes);
    EXPECT_FALSE(plan->ReadLayoutSection(in, 104));
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(StoredFields(plan->At(0, 0)), (Stored{10, 0, 0, 255, 8}));
    // In the Short case the bytes for (0, 1) are complete in the section, with glyph 4 and block
    // 1. Finding the cell empty shows that nothing is stored before the whole section has been
    // read.
    EXPECT_TRUE(IsEmpty(plan->At(0, 1)));
    EXPECT_EQ(plan->Width(), 200);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, TrackPlanLayoutRefused,
    testing::Values(BadSection{"TooWide", 201, 1, false}, BadSection{"TooHigh", 1, 101, false},
                    BadSection{"NoWidth", 0, 5, false}, BadSection{"NegativeHeight", 5, -1, false},
                    BadSection{"Short", 10, 2, true}),
    [](const testing::TestParamInfo<BadSection>& info) { return info.param.name; });

TEST(TrackPlanRunState, RoundTripsRunWordsAndMarks) {
    auto plan = NewPlan();
    plan->At(3, 150).RunA = 0x55;
    plan->At(3, 150).RunB = 0x4002;
    plan->At(3, 150).Orientation = static_cast<int16_t>(0x9003);
    BinaryWriter out;
    plan->WriteRunState(out);
    // No header here, just three 16-bit words for each of the 20000 cells.
    ASSERT_EQ(out.Size(), 200u * 100 * 6);

    auto read = NewPlan();
    // This is the cell as the layout section leaves it, with the low byte alone. Reading the run
    // state has to add the marks 0x9000 and keep the 3.
    read->At(3, 150).Orientation = 0x0003;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read->ReadRunState(in, 18));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read->At(3, 150).RunA, 0x55);
    EXPECT_EQ(read->At(3, 150).RunB, 0x4002);
    EXPECT_EQ(read->At(3, 150).Orientation, static_cast<int16_t>(0x9003));
}

TEST(TrackPlanRunState, OlderVersionsCarryFewerColumnsOrNothing) {
    BinaryWriter out;
    for (int cell = 0; cell < 100 * 100; ++cell) {
        for (int16_t word : {int16_t{7}, int16_t{0}, int16_t{0}})
            out.Write(word);
    }
    auto plan = NewPlan();
    plan->At(0, 150).RunA = 2;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(plan->ReadRunState(in, 13));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(plan->Width(), 100);
    EXPECT_EQ(plan->At(99, 99).RunA, 7);
    // Unlike the layout section, the run state leaves cells beyond its 100 columns as they were.
    EXPECT_EQ(plan->At(0, 150).RunA, 2);

    // Version 10 reads nothing and clears the run words.
    BinaryReader none(out.Bytes());
    ASSERT_TRUE(plan->ReadRunState(none, 10));
    EXPECT_EQ(none.Position(), 0u);
    EXPECT_EQ(plan->At(99, 99).RunA, 0);
}

// The 100 cells cover half of the first row, while version 18 needs 20000. Even the cells that
// could be read must not reach the plan.
TEST(TrackPlanRunState, AShortSectionChangesNothing) {
    BinaryWriter out;
    for (int cell = 0; cell < 100; ++cell) {
        for (int16_t word : {int16_t{7}, int16_t{0}, int16_t{0}})
            out.Write(word);
    }
    auto plan = NewPlan();
    BinaryReader in(out.Bytes());
    EXPECT_FALSE(plan->ReadRunState(in, 18));
    EXPECT_EQ(plan->At(0, 0).RunA, 0);
}

TEST(TrackPlanReset, ClearsTheMarksWithoutRestoreAndOffersEveryCell) {
    auto plan = NewPlan();
    // Subtracting 0x10000 gives the negative number, -2047, whose 16-bit pattern is 0xF801.
    Lay(*plan, 1, 2, {.glyph = 4, .kind = 62, .element = 5, .orientation = 0xF801 - 0x10000});
    Lay(*plan, 0, 1, {.glyph = 21, .kind = 2, .element = 17, .orientation = 0x1002});
    plan->At(0, 1).RunA = 3;

    FakeTurnouts turnouts;
    plan->Reset(true, turnouts);
    // With true as the first argument the marks stay. With false, further down, 0xF801 is cut to
    // 0x0001 and 0x1002 to 0x0002.
    EXPECT_EQ(plan->At(1, 2).Orientation, 0xF801 - 0x10000);
    EXPECT_EQ(plan->At(1, 2).RunA, 0);

    plan->Reset(false, turnouts);
    EXPECT_EQ(plan->At(1, 2).RunA, 6);
    EXPECT_EQ(plan->At(1, 2).Orientation, 0x0001);
    EXPECT_EQ(plan->At(0, 1).Orientation, 0x0002);
    EXPECT_EQ(plan->At(0, 1).RunA, 3);

    EXPECT_EQ(turnouts.clears, 2);
    // One pass over the grid, although two resets have run.
    ASSERT_EQ(turnouts.cells.size(), 200u * 100);
    // Column by column.
    EXPECT_EQ(turnouts.cells[1], std::make_tuple(0, 1, 255, 0, 0));
    // The index is column * 100 + row, so 100 is column 1, row 0, and 201 is column 2, row 1. The
    // tuple holds column, row, element, kind and orientation. The orientations 2 and 1 show that
    // the marks are gone before a cell is offered.
    EXPECT_EQ(turnouts.cells[100], std::make_tuple(1, 0, 17, 2, 2));
    EXPECT_EQ(turnouts.cells[201], std::make_tuple(2, 1, 5, 62, 1));
}

// Rows and columns: a marker cell in every row and column tells where each one went.
class TrackPlanRowsAndColumns : public testing::Test {
  protected:
    // Column 0 carries the row number as block and row 0 the column number as element. The corner
    // (0, 0) belongs to the rows: it has block 0 and no element number.
    void SetUp() override {
        for (int row = 0; row < 100; ++row)
            Lay(*plan, row, 0, {.glyph = 4, .block = row});
        for (int column = 1; column < 200; ++column)
            Lay(*plan, 0, column, {.glyph = 10, .element = column});
    }
    int BlockInRow(int row) const { return plan->At(row, 0).Block; }
    int ElementInColumn(int column) const { return plan->At(0, column).Element; }

    std::unique_ptr<RAILPLAN> plan = NewPlan();
};

TEST_F(TrackPlanRowsAndColumns, InsertRowMovesTheRestDownAndLosesTheLast) {
    plan->InsertRow(10);
    EXPECT_EQ(BlockInRow(9), 9);
    EXPECT_TRUE(IsEmpty(plan->At(10, 0)));
    EXPECT_EQ(BlockInRow(11), 10);
    // Row 98 has moved to 99, and the old row 99 has dropped off the end.
    EXPECT_EQ(BlockInRow(99), 98);
}

TEST_F(TrackPlanRowsAndColumns, DeleteRowMovesTheRestUp) {
    plan->DeleteRow(0);
    EXPECT_EQ(BlockInRow(0), 1);
    EXPECT_EQ(BlockInRow(98), 99);
    EXPECT_TRUE(IsEmpty(plan->At(99, 0)));
    // The element markers lay in row 0 and went with it; row 1, which took its place, has a marker
    // in column 0 alone.
    EXPECT_TRUE(IsEmpty(plan->At(0, 5)));
}

TEST_F(TrackPlanRowsAndColumns, DeletingTheLastRowOnlyEmptiesIt) {
    plan->DeleteRow(99);
    EXPECT_EQ(BlockInRow(98), 98);
    EXPECT_TRUE(IsEmpty(plan->At(99, 0)));
}

TEST_F(TrackPlanRowsAndColumns, InsertAndDeleteColumn) {
    plan->InsertColumn(1);
    EXPECT_TRUE(IsEmpty(plan->At(0, 1)));
    EXPECT_EQ(ElementInColumn(2), 1);
    // Column 198 has moved to 199 and the old column 199 is lost.
    EXPECT_EQ(ElementInColumn(199), 198);
    EXPECT_EQ(BlockInRow(50), 50);  // column 0 stays

    plan->DeleteColumn(0);
    EXPECT_TRUE(IsEmpty(plan->At(0, 0)));  // the empty column 1 moved here
    EXPECT_EQ(ElementInColumn(1), 1);
    EXPECT_TRUE(IsEmpty(plan->At(0, 199)));
    // Column 0 held the row markers, so deleting it removes them all.
    EXPECT_TRUE(IsEmpty(plan->At(50, 0)));
}

TEST_F(TrackPlanRowsAndColumns, PositionsOutsideThePlanAreIgnored) {
    for (int position : {-1, 100})
        plan->DeleteRow(position);
    for (int position : {-1, 200})
        plan->InsertColumn(position);
    EXPECT_EQ(BlockInRow(99), 99);
    EXPECT_EQ(ElementInColumn(199), 199);
}

// Steps.

struct Position {
    int row;
    int column;
    uint8_t direction;
    bool operator==(const Position&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Position& p) {
    // The cast matters: a uint8_t would be streamed as a character, not as a number.
    return out << "(" << p.row << "," << p.column << " dir " << int(p.direction) << ")";
}

// Step writes the new place straight into p, so callers that need the starting point have to copy
// it first.
bool StepFrom(const RAILPLAN& plan, Position& p) {
    return plan.Step(p.row, p.column, p.direction);
}

TEST(TrackPlanStep, MovesOneCellAndStopsAtTheEdge) {
    auto plan = NewPlan();
    Position p{5, 5, DirSouthWest};
    ASSERT_TRUE(StepFrom(*plan, p));
    EXPECT_EQ(p, (Position{6, 4, DirSouthWest}));

    // Each position stands on the border its direction leads across. The diagonal one at row 0
    // could still move east, but the step has to fail as a whole and leave the column alone too.
    for (Position edge : {Position{3, 0, DirWest}, Position{0, 3, DirNorthEast},
                          Position{99, 3, DirSouth}, Position{3, 199, DirEast}}) {
        const Position before = edge;
        EXPECT_FALSE(StepFrom(*plan, edge)) << before;
        EXPECT_EQ(edge, before);
    }
    // A direction is exactly one flag; neither no flag nor two together can be walked.
    for (uint8_t bad : {uint8_t{0}, uint8_t{DirWest | DirEast}}) {
        Position q{5, 5, bad};
        EXPECT_FALSE(StepFrom(*plan, q));
        EXPECT_EQ(q, (Position{5, 5, bad}));
    }
}

TEST(TrackPlanStep, StaysWithinTheUsedWidth) {
    BinaryWriter out;
    for (int cell = 0; cell < 100 * 100; ++cell)
        WriteCell(out, 0, -1);
    BinaryReader in(out.Bytes());
    auto plan = NewPlan();
    ASSERT_TRUE(plan->ReadLayoutSection(in, 99));
    // Loading version 99 sets the width to 100, so column 99 is the edge even though cells up to
    // column 199 exist.
    Position p{0, 99, DirEast};
    EXPECT_FALSE(StepFrom(*plan, p));
}

class TrackPlanConnections : public testing::Test {
  protected:
    void SetUp() override {
        // Track leads into connection 3 from the west at (2, 5); from (2, 20) it leads on east.
        LayRow(*plan, 2, 0, 4, -1);
        Lay(*plan, 2, 5, {.glyph = 4, .kind = KindConnection, .element = 3});
        Lay(*plan, 2, 20, {.glyph = 4, .kind = KindConnection, .element = 3});
        LayRow(*plan, 2, 21, 30, -1);
    }
    std::unique_ptr<RAILPLAN> plan = NewPlan();
};

// Arriving is an ordinary step. The jump belongs to the next one, which starts on the connection.
TEST_F(TrackPlanConnections, AStepOntoAConnectionDoesNotJump) {
    Position p{2, 4, DirEast};
    ASSERT_TRUE(StepFrom(*plan, p));
    EXPECT_EQ(p, (Position{2, 5, DirEast}));
}

TEST_F(TrackPlanConnections, LeavingAConnectionContinuesBeyondItsPartner) {
    EXPECT_FALSE(plan->HasConnectionIndex());
    Position p{2, 5, DirEast};
    ASSERT_TRUE(StepFrom(*plan, p));
    // One call does both parts: from (2, 5) to the partner at (2, 20), then one cell east to (2,
    // 21). The index used to find the partner is built by this first jump.
    EXPECT_EQ(p, (Position{2, 21, DirEast}));
    EXPECT_TRUE(plan->HasConnectionIndex());

    // And back: from the far side the walk comes out on the track west of the first one.
    Position back{2, 20, DirWest};
    ASSERT_TRUE(StepFrom(*plan, back));
    EXPECT_EQ(back, (Position{2, 4, DirWest}));
}

// The cells with element 3 are connections too, but a partner must have the same number.
TEST_F(TrackPlanConnections, AConnectionWithoutPartnerIsAFailedStep) {
    Lay(*plan, 8, 8, {.glyph = 10, .kind = KindConnection, .element = 4});
    Position p{8, 8, DirSouth};
    EXPECT_FALSE(StepFrom(*plan, p));
    EXPECT_EQ(p, (Position{8, 8, DirSouth}));
}

TEST(TrackPlanPortals, AWalkLeavingAPortalInItsDirectionLandsOnTheNextPortal) {
    auto plan = NewPlan();
    Lay(*plan, 1, 3, {.glyph = 4, .kind = KindPortal, .orientation = 4});  // east
    Lay(*plan, 1, 10, {.glyph = 4, .kind = KindPortal, .orientation = 0});
    // Track between the portals, which the jump passes over.
    Lay(*plan, 1, 6, {.glyph = 4});

    Position p{1, 3, DirEast};
    ASSERT_TRUE(StepFrom(*plan, p));
    // Unlike a connection, the jump ends on the other portal itself, not one cell beyond it.
    EXPECT_EQ(p, (Position{1, 10, DirEast}));

    Position other{1, 3, DirWest};
    // Against the portal's own direction the step is a plain move to the neighbour, even an empty
    // one.
    ASSERT_TRUE(StepFrom(*plan, other));
    EXPECT_EQ(other, (Position{1, 2, DirWest}));

    // The second portal faces west; to the east of it there is no portal any more.
    Position lost{1, 10, DirWest};
    ASSERT_TRUE(StepFrom(*plan, lost));
    EXPECT_EQ(lost, (Position{1, 3, DirWest}));
    Position none{1, 11, DirEast};
    Lay(*plan, 1, 11, {.glyph = 4, .kind = KindPortal, .orientation = 4});
    // The portals at columns 3 and 10 lie behind the walk. The search does not wrap round to them,
    // and the position stays put.
    EXPECT_FALSE(StepFrom(*plan, none));
    EXPECT_EQ(none, (Position{1, 11, DirEast}));
}

// Lookups.

TEST(TrackPlanLookups, ElementPositionTextScansRowByRow) {
    auto plan = NewPlan();
    EXPECT_EQ(plan->ElementPositionText(12), "-");
    Lay(*plan, 4, 2, {.glyph = 21, .kind = 2, .element = 12});
    Lay(*plan, 3, 150, {.glyph = 4, .kind = 2, .element = 12});
    Lay(*plan, 0, 0, {.glyph = 4, .kind = 3, .element = 12});
    // The text counts from 1, so row 3, column 150 reads (4,151). Scanning by columns would have
    // met (4, 2) first and given (5,3). The cell at (0, 0) has the number but another kind, and is
    // passed over.
    EXPECT_EQ(plan->ElementPositionText(12), "(4,151)");
}

TEST(TrackPlanLookups, ContainsBlock) {
    auto plan = NewPlan();
    // Block 0 is a real block; a cell without one holds -1.
    Lay(*plan, 9, 9, {.glyph = 4, .block = 0});
    EXPECT_TRUE(plan->ContainsBlock(0));
    EXPECT_FALSE(plan->ContainsBlock(1));
}

TEST(TrackPlanLookups, FindBlockOfKeyIsNoneWithoutTheKeyAndOnAKeyWithoutBlock) {
    auto plan = NewPlan();
    EXPECT_EQ(plan->FindBlockOfKey(4), -1);
    Lay(*plan, 1, 1, {.glyph = 4, .kind = KindShuntKey, .element = 4});
    EXPECT_EQ(plan->FindBlockOfKey(4), -1);
    // Column by column: the key in column 0 comes first.
    Lay(*plan, 50, 0, {.glyph = 4, .block = 33, .kind = KindTrainKeyAlt, .element = 4});
    // Scanning row by row would meet the shunt key at (1, 1) first and still return -1.
    EXPECT_EQ(plan->FindBlockOfKey(4), 33);
}

TEST(TrackPlanLookups, FindKeyAndSignalCells) {
    auto plan = NewPlan();
    // Shares kind, element and column with the signal and lies one row above it, so the glyph has
    // to tell the two apart.
    Lay(*plan, 6, 3, {.glyph = 21, .kind = 2, .element = 8});  // the turnout of the same number
    Lay(*plan, 7, 3, {.glyph = 10, .kind = 2, .element = 8, .orientation = 0x06});
    Lay(*plan, 2, 5, {.glyph = 4, .kind = KindTrainKey, .element = 8, .orientation = 5});
    int column = -1, row = -1;
    uint8_t direction = 0;
    ASSERT_TRUE(plan->FindSignalCell(8, column, row, direction));
    // The direction comes from the orientation: 6 gives south for the signal, and 5 gives east for
    // the key below.
    EXPECT_EQ(std::make_tuple(row, column, direction), std::make_tuple(7, 3, uint8_t{DirSouth}));
    ASSERT_TRUE(plan->FindKeyCell(8, column, row, direction));
    EXPECT_EQ(std::make_tuple(row, column, direction), std::make_tuple(2, 5, uint8_t{DirEast}));
    EXPECT_FALSE(plan->FindSignalCell(9, column, row, direction));
    EXPECT_FALSE(plan->FindKeyCell(9, column, row, direction));
}

}  // namespace
