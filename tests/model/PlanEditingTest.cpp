/*
 * Checks the functions that edit a track plan: placing and turning elements, copying, pasting and
 * clearing cells, and inserting or deleting rows and columns. Most tests lay a few cells, run an
 * edit and compare the stored fields, often over the whole 100 by 200 grid so that a stray write
 * shows up. A text cell refers to its string by slot number, so plan and text table are edited and
 * checked together. Derived fixtures add a small layout in SetUp, which runs before each test
 * body. The last tests check number ranges and proposed accessory kinds without a plan.
 */
#include "model/PlanEditing.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "model/PlanFixtures.h"
#include "model/Tekst.h"
#include "platform/BinaryFile.h"
#include "support/CaseNames.h"

namespace {

using Stored = std::tuple<int, int, int, int, int>;  // glyph, kind, orientation, element, block

// Leaves RunB out, so a test that cares about it compares it separately, as ExpectSame does. The
// order has to match the brace lists in the cases: {4, 2, 0x19, 4, 12} is glyph 4, kind 2,
// orientation 0x19, element 4, block 12.
Stored StoredFields(const TrackCell& cell) {
    return {cell.Glyph, cell.Kind, cell.Orientation, cell.Element, cell.Block};
}

// Number and block are -1 here because PlaceElement takes the number as an argument of its own and
// settles the block from the cell being replaced. The glyph is narrowed to eight bits, so it has
// to lie within 0 to 255.
TrackCell Element(int glyph, int kind, int orientation = 0) {
    TrackCell cell;
    cell.Glyph = static_cast<uint8_t>(glyph);
    cell.Kind = static_cast<int16_t>(kind);
    cell.Orientation = static_cast<int16_t>(orientation);
    cell.Element = -1;
    cell.Block = -1;
    return cell;
}

// gtest builds a new fixture object for each test, so cells and text slots changed by one test are
// gone in the next.
class PlanEditing : public testing::Test {
  protected:
    std::unique_ptr<RAILPLAN> plan = NewPlan();
    TTeksten texts;
};

// The inner braces of a case fill the NamedCase base, the other values follow in declaration
// order. A number of -1 goes with plain track and the eraser, which carry none.
struct PlacementCase : NamedCase {
    int oldGlyph;
    TrackCell element;
    int number;
    Stored placed;  // at (5, 7), on an old cell of block 12
};

class Placement : public PlanEditing, public testing::WithParamInterface<PlacementCase> {};

// A signal takes its direction from the old track: 0x1B becomes 0x18 on glyph 10 and 0x18 + 1 =
// 0x19 on glyph 4. On diagonal glyph 7 or an empty cell it ends on glyph 4 with direction 1, so
// 0x04 becomes 0x05. Block 12 survives under signals, plain track and the key, and turns into -1
// under a turnout or the eraser.
TEST_P(Placement, FollowsTheTrackItReplaces) {
    const PlacementCase& c = GetParam();
    // Coordinates are row, then column, here and in PlaceElement. The copy, paste and clear calls
    // further down take the column first.
    Lay(*plan, 5, 7, {.glyph = c.oldGlyph, .block = 12});
    // The returned cell has to be a copy of the old content, because (5, 7) already holds the new
    // element when it is checked.
    const TrackCell old = PlaceElement(*plan, texts, 5, 7, c.element, c.number);
    EXPECT_EQ(old.Glyph, c.oldGlyph);
    EXPECT_EQ(StoredFields(plan->At(5, 7)), c.placed);
}

// A signal form 0x1B (bits 2 to 6: 0x18) with direction bits 3 keeps only its form.
INSTANTIATE_TEST_SUITE_P(
    PlanEditing, Placement,
    testing::Values(
        PlacementCase{{"signal_on_vertical_track"}, 10, Element(4, 2, 0x1B), 4, {10, 2, 0x18, 4, 12}},
        PlacementCase{{"signal_on_horizontal_track"}, 4, Element(4, 2, 0x1B), 4, {4, 2, 0x19, 4, 12}},
        PlacementCase{{"signal_on_diagonal_track"}, 7, Element(4, 2, 0x1B), 4, {4, 2, 0x19, 4, 12}},
        PlacementCase{{"signal_on_empty_cell"}, 0, Element(4, 2, 0x04), 0, {4, 2, 0x05, 0, 12}},
        PlacementCase{{"plain_track_keeps_the_block"}, 4, Element(7, 0, 3), -1, {7, 0, 3, -1, 12}},
        PlacementCase{{"turnout_loses_the_block"}, 4, Element(21, 2), 9, {21, 2, 0, 9, -1}},
        PlacementCase{{"eraser_loses_the_block"}, 4, Element(0, 0), -1, {0, 0, 0, -1, -1}},
        PlacementCase{{"key_keeps_the_block"}, 4, Element(10, 1, 2), 3, {10, 1, 2, 3, 12}}),
    PrintedCaseName());

// A coveredRow of -1 also sets the expected number of changed cells to one, and coveredColumn is
// then not read.
struct DoubleCellCase : NamedCase {
    int glyph;
    int row;
    int column;
    int coveredRow;  // -1: no cell is covered
    int coveredColumn;
};

class DoubleCellPlacement : public PlanEditing, public testing::WithParamInterface<DoubleCellCase> {};

// A label with glyph 4 reaches over the cell to its right, one with glyph 10 over the cell above:
// (20, 30) covers (20, 31) or (19, 30). In column 199 or row 0 that neighbour would lie outside
// the grid, so just the label's own cell may change.
TEST_P(DoubleCellPlacement, FillsTheCoveredCellWithPlainTrack) {
    const DoubleCellCase& c = GetParam();
    // Copies the grid as one run of 200 * 100 cells, which relies on the rows lying one after
    // another in memory. Cell (20, 31) is then before[20 * 200 + 31], index 4031.
    const std::vector<TrackCell> before(&plan->At(0, 0), &plan->At(0, 0) + 200 * 100);
    PlaceElement(*plan, texts, c.row, c.column, Element(c.glyph, KindBlockLabel), -1);
    int changed = 0;
    for (int row = 0; row < 100; ++row) {
        for (int column = 0; column < 200; ++column) {
            if (StoredFields(plan->At(row, column)) != StoredFields(before[row * 200 + column]))
                ++changed;
        }
    }
    // Counting over the whole grid catches a write to a wrong cell, which a look at the covered
    // cell alone would miss.
    EXPECT_EQ(changed, c.coveredRow == -1 ? 1 : 2);
    if (c.coveredRow == -1) return;
    // The covered cell repeats the label's glyph but has kind 0, so it does not count as a second
    // label.
    EXPECT_EQ(StoredFields(plan->At(c.coveredRow, c.coveredColumn)),
              (Stored{c.glyph, 0, 0, -1, -1}));
}

INSTANTIATE_TEST_SUITE_P(
    PlanEditing, DoubleCellPlacement,
    testing::Values(DoubleCellCase{{"wide_label_covers_its_right_neighbour"}, 4, 20, 30, 20, 31},
                    DoubleCellCase{{"wide_label_in_the_last_column_covers_none"}, 4, 20, 199, -1, -1},
                    DoubleCellCase{{"tall_label_covers_the_cell_above"}, 10, 20, 30, 19, 30},
                    DoubleCellCase{{"tall_label_in_the_first_row_covers_none"}, 10, 0, 30, -1, -1}),
    PrintedCaseName());

// The key carries the same number as the text's slot, so freeing by number without looking at the
// kind would empty the text. That is why the key is erased first, while the text must still be
// there. A freed slot reads as an empty string.
TEST_F(PlanEditing, ErasingATextFreesItsSlotAndErasingAKeyLeavesTheRest) {
    const int slot = texts.AddText("Bahnhof");
    Lay(*plan, 2, 2, {.glyph = 0, .kind = KindLayoutText, .element = slot});
    Lay(*plan, 2, 3, {.glyph = 4, .kind = KindTrainKey, .element = slot});
    PlaceElement(*plan, texts, 2, 3, Element(0, 0), -1);
    EXPECT_EQ(texts.GetText(slot), "Bahnhof");  // a key's number is no text slot
    PlaceElement(*plan, texts, 2, 2, Element(0, 0), -1);
    EXPECT_EQ(texts.GetText(slot), "");
}

struct RotationCase : NamedCase {
    int orientation;
    int turned;
    int glyph;
};

class SignalRotation : public testing::TestWithParam<RotationCase> {};

// The two low bits are the direction and wrap from 3 to 0, so 0x1B becomes 0x18 and not 0x1C. The
// glyph follows the new direction: 4 when it is odd, 10 when it is even. In 0x81 the direction 1
// becomes 2 and bit 7 falls away, which leaves 0x02.
TEST_P(SignalRotation, TurnsAQuarterKeepingTheForm) {
    TrackCell cell = Element(4, KindTurnoutElement, GetParam().orientation);
    RotateSignal(cell);
    EXPECT_EQ(cell.Orientation, GetParam().turned);
    EXPECT_EQ(cell.Glyph, GetParam().glyph);
}

INSTANTIATE_TEST_SUITE_P(PlanEditing, SignalRotation,
                         testing::Values(RotationCase{{"north_to_east"}, 0x18, 0x19, 4},
                                         RotationCase{{"east_to_south"}, 0x19, 0x1A, 10},
                                         RotationCase{{"south_to_west"}, 0x1A, 0x1B, 4},
                                         RotationCase{{"west_to_north"}, 0x1B, 0x18, 10},
                                         RotationCase{{"other_bits_cleared"}, 0x81, 0x02, 10}),
                         PrintedCaseName());

// The suite needs a name of its own, since gtest does not let TEST share a suite name with the
// fixture class PlanEditing. States swap within the pairs 0/1 and 2/3, and values outside 0 to 3,
// here 4, -1 and 0x55, go to 1.
TEST(PlanEditingConnection, TurnsThroughItsStates) {
    for (const auto& [state, turned] : std::vector<std::pair<int, int>>{
             {0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, 1}, {-1, 1}, {0x55, 1}}) {
        TrackCell cell = Element(4, KindConnection, state);
        RotateConnection(cell);
        EXPECT_EQ(cell.Orientation, turned) << "from " << state;
    }
}

// A 3 x 2 block:
//   row 10:  track(b3)  text "Halt"  signal 7
//   row 11:  key 2      empty        turnout 5
class CopyAndPaste : public PlanEditing {
  protected:
    void SetUp() override {
        textSlot = texts.AddText("Halt");
        Lay(*plan, 10, 20, {.glyph = 4, .block = 3});
        Lay(*plan, 10, 21, {.glyph = 0, .kind = KindLayoutText, .element = textSlot});
        Lay(*plan, 10, 22, {.glyph = 4, .kind = KindTurnoutElement, .element = 7, .orientation = 1});
        Lay(*plan, 11, 20, {.glyph = 4, .kind = KindTrainKey, .element = 2});
        Lay(*plan, 11, 22, {.glyph = 21, .kind = KindTurnoutElement, .element = 5});
        // The corners are left 20, top 10, right 22 and bottom 11, all inclusive, which gives 3
        // columns and 2 rows. The copy has to come after the cells are laid, as later changes to
        // the plan do not reach the block.
        block = CopyCells(*plan, texts, 20, 10, 22, 11);
    }
    // Returns a copy, so the state before an edit stays available for comparison.
    std::vector<TrackCell> Grid() const {
        return {&plan->At(0, 0), &plan->At(0, 0) + 200 * 100};
    }

    int textSlot = -1;
    CellBlock block;
};

TEST_F(CopyAndPaste, PasteWritesTheBlockWithANewTextSlot) {
    ASSERT_EQ(block.Width, 3);
    ASSERT_EQ(block.Height, 2);
    // Left column 50 comes before top row 40, so the block's first cell lands at At(40, 50).
    ASSERT_EQ(PasteCells(*plan, texts, block, 50, 40), PasteResult::Pasted);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The text cell is skipped because its slot number must differ from the original's.
            // With a shared slot, erasing one of the two texts would empty the other.
            if (row == 0 && column == 1) continue;
            EXPECT_EQ(StoredFields(plan->At(40 + row, 50 + column)),
                      StoredFields(plan->At(10 + row, 20 + column)));
        }
    }
    const TrackCell& text = plan->At(40, 51);
    EXPECT_EQ(text.Kind, KindLayoutText);
    EXPECT_NE(text.Element, textSlot);
    EXPECT_EQ(texts.GetText(text.Element), "Halt");
}

TEST_F(CopyAndPaste, TheCopiedTextSurvivesErasingTheOriginal) {
    // Passing the text table lets the clearing free the slots of text cells too. Cleared cells
    // hold element 255, whereas the eraser in PlaceElement leaves -1, so the two kinds of empty
    // cell differ field by field.
    ClearCells(*plan, &texts, 20, 10, 22, 11);
    EXPECT_EQ(texts.GetText(textSlot), "");
    for (int column = 20; column <= 22; ++column)
        EXPECT_EQ(StoredFields(plan->At(10, column)), (Stored{0, 0, 0, 255, -1}));
    // This can succeed because the block carries the string itself: the slot it was copied from is
    // already empty.
    ASSERT_EQ(PasteCells(*plan, texts, block, 20, 10), PasteResult::Pasted);
    EXPECT_EQ(texts.GetText(plan->At(10, 21).Element), "Halt");
    // Erasing the copy frees only its own slot.
    ASSERT_EQ(PasteCells(*plan, texts, block, 60, 60), PasteResult::Pasted);
    ClearCells(*plan, &texts, 20, 10, 22, 11);
    EXPECT_EQ(texts.GetText(plan->At(60, 61).Element), "Halt");
}

TEST_F(CopyAndPaste, APasteAtTheEdgeWritesOnlyInsideThePlan) {
    // At (195, 98) the block fits; at (198, 99) only two columns of one row do.
    // The empty cell of the block changes nothing on an empty plan.
    for (const auto& [left, top, columns, rows, written] :
         std::vector<std::tuple<int, int, int, int, int>>{{195, 98, 3, 2, 5}, {198, 99, 2, 1, 2}}) {
        // Taken anew for each position, as the second paste starts from a plan that already holds
        // the first.
        const std::vector<TrackCell> before = Grid();
        // A block that hangs over the edge still reports Pasted and its outer part is dropped. At
        // (198, 99) the track and the text of its first row remain.
        ASSERT_EQ(PasteCells(*plan, texts, block, left, top), PasteResult::Pasted);
        int changed = 0;
        for (int row = 0; row < 100; ++row) {
            for (int column = 0; column < 200; ++column) {
                const bool inside = row >= top && row < top + rows && column >= left &&
                                    column < left + columns;
                const bool differs =
                    StoredFields(plan->At(row, column)) != StoredFields(before[row * 200 + column]);
                if (differs) ++changed;
                if (differs && !inside) ADD_FAILURE() << "wrote (" << column << ", " << row << ")";
            }
        }
        EXPECT_EQ(changed, written);
        EXPECT_EQ(plan->At(top, left + 1).Kind, KindLayoutText);
    }
}

TEST_F(CopyAndPaste, AFullTextTableRefusesThePasteAndChangesNothing) {
    // AddText returns a negative number once no slot is free, which ends the loop.
    while (texts.AddText("x") >= 0) {
    }
    const std::vector<TrackCell> before = Grid();
    // The block needs one slot for its text. The refusal has to leave even the cells without a
    // text unwritten.
    EXPECT_EQ(PasteCells(*plan, texts, block, 50, 40), PasteResult::TextTableFull);
    const std::vector<TrackCell> after = Grid();
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(StoredFields(after[i]), StoredFields(before[i])) << "cell " << i;
}

// A plan for the row and column commands:
//   row 4:  track(b8)  turnout 3  track(b8)
//   row 5:  text slot  key 1, marker slot 2 in RunB
class RowsAndColumns : public PlanEditing {
  protected:
    void SetUp() override {
        slot = texts.AddText("Nord");
        Lay(*plan, 4, 10, {.glyph = 4, .block = 8});
        Lay(*plan, 4, 11, {.glyph = 21, .kind = KindTurnoutElement, .element = 3});
        Lay(*plan, 4, 12, {.glyph = 4, .block = 8});
        Lay(*plan, 5, 10, {.glyph = 0, .kind = KindLayoutText, .element = slot});
        TrackCell& key = Lay(*plan, 5, 11, {.glyph = 4, .kind = KindTrainKey, .element = 1});
        key.Orientation = static_cast<int16_t>(OrientationPanelMarker);
        // RunB has no entry in CellContent, so it is set through the reference that Lay returns.
        key.RunB = 2;
        // Has to stay the last step, or the recorded cells would lack what is laid after it.
        original = Cells();
    }
    // The six cells at their place after the shift, with all their fields.
    std::vector<TrackCell> Cells(int rowShift = 0, int columnShift = 0) const {
        std::vector<TrackCell> cells;
        for (int row = 4; row <= 5; ++row)
            for (int column = 10; column <= 12; ++column)
                cells.push_back(plan->At(row + rowShift, column + columnShift));
        return cells;
    }
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // edit.
    static void ExpectSame(const std::vector<TrackCell>& a, const std::vector<TrackCell>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(StoredFields(a[i]), StoredFields(b[i])) << "cell " << i;
            EXPECT_EQ(a[i].RunB, b[i].RunB) << "cell " << i;
        }
    }

    int slot = -1;
    std::vector<TrackCell> original;
};

// The shifts cancel out: inserting row 2 and column 0 moves (4, 10) to (5, 11), and deleting row 0
// and column 3 brings it back. The slot number moves unchanged with the text cell, so the string
// is still found.
TEST_F(RowsAndColumns, EveryElementMovesWithItsCell) {
    plan->InsertRow(2);
    ExpectSame(Cells(1, 0), original);
    plan->InsertColumn(0);
    ExpectSame(Cells(1, 1), original);
    plan->DeleteRow(0);
    ExpectSame(Cells(0, 1), original);
    plan->DeleteColumn(3);
    ExpectSame(Cells(0, 0), original);
    EXPECT_EQ(texts.GetText(plan->At(5, 10).Element), "Nord");
    // The key was laid without a block, hence -1.
    EXPECT_EQ(plan->FindBlockOfKey(1), -1);
    // Positions are shown counted from 1: turnout 3 at row 4, column 11 reads (5,12).
    EXPECT_EQ(plan->ElementPositionText(3), "(5,12)");
}

TEST_F(RowsAndColumns, ThePlanWrittenAfterEditsReadsBackEqual) {
    plan->InsertRow(0);
    plan->InsertColumn(11);
    // The cell is empty, so 0x04 is stored as 0x05, and the turn below makes it 0x06 on glyph 10.
    PlaceElement(*plan, texts, 5, 15, Element(4, 2, 0x04), 6);
    RotateSignal(plan->At(5, 15));
    plan->DeleteColumn(0);
    BinaryWriter out;
    // Both sections go into one stream, so they must be read back in the order written, plan first
    // and texts second.
    plan->WriteLayoutSection(out);
    texts.WriteLayoutSection(out);
    auto read = NewPlan();
    TTeksten readTexts;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read->ReadLayoutSection(in, 100));
    ASSERT_TRUE(readTexts.ReadLayoutSection(in, 100));
    for (int row = 0; row < 100; ++row) {
        for (int column = 0; column < 200; ++column) {
            // A copy, so the masking below does not touch the edited plan.
            TrackCell expected = plan->At(row, column);
            expected.Orientation &= 0xFF;  // the file keeps no run-time marks
            ASSERT_EQ(StoredFields(read->At(row, column)), StoredFields(expected))
                << "(" << column << ", " << row << ")";
        }
    }
    for (int s = 0; s < TTeksten::SlotCount; ++s)
        EXPECT_EQ(readTexts.GetText(s), texts.GetText(s));
}

// Kinds that carry no number, such as the block label and plain track, give 0.
TEST(PlanEditingNumbers, EachKindHasTheCapacityOfItsStore) {
    for (const auto& [kind, count] : std::vector<std::pair<int, int>>{{KindTrainKey, 255},
                                                                     {KindShuntKeyAlt, 255},
                                                                     {KindTurnoutElement, 1000},
                                                                     {KindLevelCrossing, 1000},
                                                                     {KindTurnoutAlt, 1000},
                                                                     {KindSwitchTrack, 2080},
                                                                     {KindSensor, 2080},
                                                                     {KindConnection, 26},
                                                                     {KindLayoutText, 200},
                                                                     {37, 200},
                                                                     {KindBlockSecond, 1000},
                                                                     {KindOperatorRequestKey, 128},
                                                                     {KindBlockLabel, 0},
                                                                     {0, 0}}) {
        EXPECT_EQ(ElementNumberCount(kind), count) << "kind " << kind;
    }
    // The message counts from 1, so the capacity itself is still an allowed number.
    EXPECT_EQ(NumberRangeText(128), "Nummer < 1 oder > 128 nicht erlaubt.");
}

// For signals the form bits and the flag decide together: 0x04 gives 4 without the flag and 17
// with it. The last case has a signal's glyph 4 but kind 49 and gets 0, so the glyph alone does
// not settle the answer.
TEST(PlanEditingNumbers, TheProposedAccessoryKindFollowsTheSymbol) {
    EXPECT_EQ(DefaultTurnoutKind(Element(23, 2), false), 1);
    EXPECT_EQ(DefaultTurnoutKind(Element(40, 2), false), 2);
    EXPECT_EQ(DefaultTurnoutKind(Element(47, 2), false), 3);
    EXPECT_EQ(DefaultTurnoutKind(Element(4, 2, 0x04), false), 4);
    EXPECT_EQ(DefaultTurnoutKind(Element(4, 2, 0x04), true), 17);
    EXPECT_EQ(DefaultTurnoutKind(Element(10, 2, 0x0C), true), 19);
    EXPECT_EQ(DefaultTurnoutKind(Element(4, 2, 0x10), false), 7);
    EXPECT_EQ(DefaultTurnoutKind(Element(4, 2, 0x28), true), 16);
    EXPECT_EQ(DefaultTurnoutKind(Element(4, 2, 0x7C), false), 6);
    EXPECT_EQ(DefaultTurnoutKind(Element(4, 49), false), 0);
}

}  // namespace
