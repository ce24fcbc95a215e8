// Plain track, the cell frame and the overlays every cell may carry.

#include <QPainter>
#include <array>
#include <vector>

#include "model/TrackPlan.h"
#include "support/CaseNames.h"
#include "tests/ui/TekenFixture.h"

namespace {

// A block state and the one sheet cell that plain track must take for it.
struct TrackCase {
    int glyph;
    int orientation;
    bool occupied;
    // Given as a raw number, which SetBlock stores in a byte.
    int routeStatus;
    int style;
    SheetCall expected;
};

void PrintTo(const TrackCase& c, std::ostream* out) {
    *out << "glyph " << c.glyph << " orientation " << c.orientation
         << (c.occupied ? " occupied" : "") << " route " << c.routeStatus << " style " << c.style;
}

class PlainTrack : public TekenTest, public ::testing::WithParamInterface<TrackCase> {};

// Block 3 alone carries the state. The comparison is with a list of one, so an extra overlay would
// fail as well as a wrong column.
TEST_P(PlainTrack, TakesTheColumnGroupOfItsBlocksState) {
    const TrackCase& c = GetParam();
    SetBlock(3, c.occupied, c.routeStatus);
    Draw(Cell(c.glyph, 0, 255, 3, c.orientation), c.style);
    EXPECT_EQ(recorder.calls, std::vector<SheetCall>{c.expected});
}

// Columns come in groups of four. Glyph 4 takes column 1 when free, 1 + 4 = 5 with route status 6
// in style 2, and 1 + 8 = 9 when occupied in style 1. The group also depends on the style: with
// route status 7, glyph 10 takes column 3 in style 7 but column 7 in style 3. With orientation 3,
// glyph 4 stays in column 1 even when occupied.
INSTANTIATE_TEST_SUITE_P(
    Styles, PlainTrack,
    ::testing::Values(TrackCase{4, 0, false, 0, 0, {"0/gleis", 1, 0, SRCCOPY}},
                      TrackCase{4, 0, true, 0, 1, {"1/gleis", 9, 0, SRCCOPY}},
                      TrackCase{4, 0, false, 6, 2, {"2/gleis", 5, 0, SRCCOPY}},
                      TrackCase{4, 0, false, 4, 4, {"4/gleis", 5, 0, SRCCOPY}},
                      TrackCase{18, 0, false, 5, 3, {"3/gleis", 15, 3, SRCCOPY}},
                      TrackCase{10, 0, false, 5, 5, {"5/gleis", 15, 1, SRCCOPY}},
                      TrackCase{10, 0, false, 5, 6, {"6/gleis", 7, 1, SRCCOPY}},
                      TrackCase{10, 0, false, 7, 7, {"7/gleis", 3, 1, SRCCOPY}},
                      TrackCase{10, 0, false, 7, 3, {"3/gleis", 7, 1, SRCCOPY}},
                      // The variant without state colours stays the same when occupied.
                      TrackCase{4, 3, true, 0, 1, {"1/gleis", 1, 5, SRCCOPY}},
                      TrackCase{52, 0, true, 0, 1, {"1/gleis", 9, 4, SRCCOPY}},
                      TrackCase{54, 3, true, 0, 0, {"0/gleis", 3, 8, SRCCOPY}}),
    PrintedCaseName());

TEST_F(TekenTest, ATwoTrackCellDrawsItsSecondHalfOnlyWhenThatBlockIsInUse) {
    // In a two-track cell Block names the first track's block and Element the second's. Here block
    // 1 is occupied and block 2 is free, so one sheet cell is enough.
    SetBlock(1, true, 0);
    Draw(Cell(19, 0, 2, 1), 1);
    EXPECT_EQ(recorder.calls, (std::vector<SheetCall>{{"1/gleis", 8, 7, SRCCOPY}}));
    // Route status 6 puts block 2 in use. Its half is now laid over by OR, which keeps the first
    // half visible, and it must come after the plain copy, which would wipe it out.
    SetBlock(2, false, 6);
    Draw(Cell(20, 0, 2, 1), 1);
    EXPECT_EQ(recorder.calls,
              (std::vector<SheetCall>{{"1/gleis", 10, 7, SRCCOPY}, {"1/gleis", 11, 6, SRCPAINT}}));
    // Both blocks keep their states. In style 3 the halves share row 3: column 8 belongs to the
    // occupied group and column 6 to the route group.
    Draw(Cell(19, 0, 2, 1), 3);
    EXPECT_EQ(recorder.calls,
              (std::vector<SheetCall>{{"3/gleis", 8, 3, SRCCOPY}, {"3/gleis", 6, 3, SRCPAINT}}));
}

TEST_F(TekenTest, ATurnoutNumberOutsideItsStoreDrawsAnEmptyCell) {
    // The reference is a cell with no glyph and no kind, drawn in the same style.
    const QImage empty = Draw(Cell(0), 1);
    // One number lies above the store and one below zero. Both glyphs are valid, so only the
    // number can be what keeps the cell empty.
    for (const TrackCell& cell : {Cell(22, 2, 1000), Cell(4, 2, -7)}) {
        EXPECT_EQ(Draw(cell, 1), empty);
        EXPECT_TRUE(recorder.calls.empty());
    }
}

// A layout file keeps block numbers that no block has; the track is drawn without a block.
TEST_F(TekenTest, ABlockNumberOutsideTheBlocksDrawsTrackWithoutABlock) {
    SetBlock(1, true, 0);
    // Each pair sets a stored number against -1, the value for no block. The first two test Block,
    // above and below the range. The third puts 4000 in Element, the second track's block, while
    // block 1 is occupied and must still show.
    for (const auto& [stored, none] : {std::pair{Cell(4, 0, 255, 1000), Cell(4, 0, 255, -1)},
                                       std::pair{Cell(4, 0, 255, -2), Cell(4, 0, 255, -1)},
                                       std::pair{Cell(19, 0, 4000, 1), Cell(19, 0, -1, 1)}}) {
        const QImage expected = Draw(none, 1);
        // A copy, because the next Draw clears the recorder.
        const std::vector<SheetCall> expectedCalls = recorder.calls;
        // Without this the test would also pass if both cells drew nothing.
        EXPECT_FALSE(expectedCalls.empty());
        EXPECT_EQ(Draw(stored, 1), expected);
        EXPECT_EQ(recorder.calls, expectedCalls);
    }
}

// A layout file keeps numbers that no store has; the cell shows nothing of them.
TEST_F(TekenTest, AGlyphAboveTheTableDrawsNoTrackAndAConnectionBeyond25NoLetter) {
    const QImage empty = Draw(Cell(0), 1);
    // 71 is the first glyph beyond the table and 255 the highest a byte can hold.
    for (int glyph : {71, 128, 255}) {
        EXPECT_EQ(Draw(Cell(glyph), 1), empty) << glyph;
        EXPECT_TRUE(recorder.calls.empty());
        // Repeated with a block and in style 5, so that neither brings an overlay onto the empty
        // cell.
        EXPECT_EQ(Draw(Cell(glyph, 0, 255, 3), 5), Draw(Cell(0), 5)) << glyph;
    }
    // A turnout element on such a glyph draws no turnout; its number label may show.
    DefineAccessory(0, TURNOUT_SIMPLE);
    appearance.TurnoutNumberDisplay = 1;
    // Only the sheet calls are checked here, since a label would change the picture without using
    // a sheet.
    Draw(Cell(200, 2, 0), 1);
    EXPECT_TRUE(recorder.calls.empty());

    const QImage lettered = Draw(Cell(4, 9, 3), 1);
    // Element -1 gives the connection symbol without a letter. It serves as the reference for
    // numbers that are too high, and the calls checked next are from this drawing.
    const QImage unnumbered = Draw(Cell(4, 9, -1), 1);
    EXPECT_EQ(recorder.calls, (std::vector<SheetCall>{{"1/extra", 1, 3, SRCCOPY}}));
    EXPECT_NE(unnumbered, lettered);
    // 26 is the first number past the last letter, as numbers start at 0.
    for (int number : {26, 30, 255})
        EXPECT_EQ(Draw(Cell(4, 9, number), 1), unnumbered) << number;
}

// DrawTrackCell returns the rectangle it covered, which may be larger than the one it was given.
TEST_F(TekenTest, TheCellIsStretchedIntoTheTargetAndDoubleCellsCoverTheirNeighbour) {
    QImage window(400, 300, QImage::Format_RGB32);
    window.fill(Qt::black);
    QPainter canvas(&window);
    context.style = 1;
    TrackCell track = Cell(4, 0, 255, 1);
    EXPECT_EQ(DrawTrackCell(track, canvas, QRect(40, 40, 80, 56), context), QRect(40, 40, 80, 56));
    // Drawing also writes the style and size used back into the cell, which is why the cells here
    // are not const.
    EXPECT_EQ(std::tie(track.DrawStyle, track.DrawWidth, track.DrawHeight),
              std::make_tuple(int16_t{1}, int16_t{80}, int16_t{56}));
    TrackCell label = Cell(4, 11, 0, 1);
    // A label on a horizontal track grows to the right: width 40 becomes 80 and the left edge
    // stays.
    EXPECT_EQ(DrawTrackCell(label, canvas, QRect(0, 100, 40, 28), context), QRect(0, 100, 80, 28));
    label.Glyph = 10;
    // On a vertical track it grows upwards: the top moves from 200 to 200 - 28 = 172 and the
    // height becomes 56, so the bottom edge stays at 228.
    EXPECT_EQ(DrawTrackCell(label, canvas, QRect(0, 200, 40, 28), context), QRect(0, 172, 40, 56));
    DrawCellFrame(canvas, QRect(200, 200, 40, 28));
    canvas.end();
    // The frame lies one pixel inside its rectangle: x = 201 is red while x = 200, the edge
    // itself, keeps the black fill.
    EXPECT_EQ(window.pixelColor(201, 210), QColor(255, 0, 0));
    EXPECT_EQ(window.pixelColor(200, 210), QColor(Qt::black));
    EXPECT_NE(window.pixelColor(41, 41), QColor(Qt::black));
}

TEST_F(TekenTest, CapsSitOnTheCellExceptOnTheScreens) {
    TrackCell cell = Cell(4, 0, 255, 1);
    // This is the top bit of the 16-bit field, so the stored value is negative. The lower bits
    // stay 0, and the cap is placed as for orientation 0.
    cell.Orientation = static_cast<int16_t>(0x8000);  // a red cap
    const QImage relay = Draw(cell, 1);
    // Orientation 0 of a plain track: the anchor is the west quarter point.
    EXPECT_EQ(relay.pixelColor(7, 14), QColor(Qt::red));
    // The anchor is probed at another point in style 3, where the cap must not appear at it.
    EXPECT_NE(Draw(cell, 3).pixelColor(9, 16), QColor(Qt::red));
    // Replaces the cap bit, so from here the marks are read from RunA.
    cell.Orientation = OrientationMarkStack;
    cell.RunA = 0b1001;  // a red ring, then a blue one
    const QImage rings = Draw(cell, 1);
    bool blue = false;
    bool red = false;
    for (int y = 0; y < rings.height(); ++y)
        for (int x = 0; x < rings.width(); ++x) {
            const QColor colour = rings.pixelColor(x, y);
            // Strong, nearly pure colours only. The loop shows that both rings are present, not
            // their order or place.
            blue |= colour.blue() > 200 && colour.red() < 60 && colour.green() < 60;
            red |= colour.red() > 200 && colour.blue() < 60 && colour.green() < 60;
        }
    EXPECT_TRUE(blue && red);
}

TEST_F(TekenTest, APanelMarkerIsLaidOverFromItsSlot) {
    // Add returns the slot of the new marker. The cell refers to it through RunB, and the
    // orientation flag says that RunB is to be read that way.
    const int slot = markers.Add(5, 3, 4);
    TrackCell cell = Cell(4, 0, 255, 1, OrientationPanelMarker);
    cell.RunB = static_cast<int16_t>(slot);
    Draw(cell, 1);
    // The track beneath is recorded too, so the test looks for the marker among the calls.
    EXPECT_TRUE(Drew({"1/merker", 0, 2, SRCCOPY}));
    Draw(cell, 0);
    // Style 0 leaves one sheet cell on record, so the marker adds none from a sheet there.
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(TekenTest, BlockEditModeShowsBlockNumbersInsteadOfTurnoutNumbers) {
    DefineAccessory(0, TURNOUT_BLOCK_SIGNAL);
    // Block 1 is both the highlighted block and the block of the cell drawn below.
    blocks.SetHighlightBlock(1);
    context.blockEditDisplay = true;
    const QImage image = Draw(Cell(4, 2, 0, 1, 4 * 5), 1);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GT(red, 20);
}

// Green pixels of the number text: the style-3 number of a signal with automatic route setting.
int GreenPixels(const QImage& image) {
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Requires strong green with little red or blue, so white and yellow pixels do not
            // count.
            green += c.green() > 180 && c.red() < 90 && c.blue() < 90;
        }
    return green;
}

TEST_F(TekenTest, AnAutomaticSignalsNumberTurnsGreenAtProceedOnTheScreen) {
    DefineAccessory(0, TURNOUT_BLOCK_SIGNAL, 0);
    // Read, changed and written back, so the type set by DefineAccessory is kept. The position is
    // then set again to start from 0.
    WISSELGEGEVENS record = turnouts.GetRecord(0);
    record.SsbGoal = 3;
    record.AutomaticOrClosed = 1;
    turnouts.SetRecord(0, record);
    turnouts.SetStateWithoutCommand(0, 0, 0);
    appearance.NumberFont.BackColour = PanelBackgroundMarker;
    const TrackCell signal = Cell(4, 2, 0, -1, 4 * 5);
    // The picture at stop may hold green of its own, so the test asks for an increase of more than
    // five pixels, not for a fixed number.
    const int atStop = GreenPixels(Draw(signal, 3));
    turnouts.SetStateWithoutCommand(0, 1, 0);
    EXPECT_GT(GreenPixels(Draw(signal, 3)), atStop + 5);
}

TEST_F(TekenTest, DrawingNeverCountsOrReleasesAPanelLightKey) {
    // Kind 48 makes key 0 a panel light key, and turnout 5 becomes its target.
    keys.SetKindFromSymbol(0, 48);
    keys.AddTarget(0, 5);
    keys.TogglePressed(0);
    DefineAccessory(5, TURNOUT_SIMPLE, 1);
    EXPECT_TRUE(keys.IsKeyPressedFor(5, AUXKEY_PANEL_LIGHT));
    // The query depends on the function asked for as well as on the target: the same pressed key
    // does not answer as a turnout group key.
    EXPECT_FALSE(keys.IsKeyPressedFor(5, AUXKEY_TURNOUT_GROUP));
    Draw(Cell(21, 2, 5), 1);
    // The panel light shows the legs.
    EXPECT_TRUE(Drew({"1/stellung", 3, 0, SRCPAINT}));
    // Neither the two queries above nor the drawing may add to the use count or let the key go.
    EXPECT_EQ(keys.GetUseCount(0), 0);
    EXPECT_TRUE(keys.IsPressed(0));
    // A second toggle releases the key, and the query for the panel light then fails.
    keys.TogglePressed(0);
    EXPECT_FALSE(keys.IsKeyPressedFor(5, AUXKEY_PANEL_LIGHT));
}

// Diagonal track cells laid on an empty plan, and the corners one cell is expected to have
// crossed by its neighbours' diagonals.
struct CornerCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::array<int, 3>> diagonals;  // row, column, glyph
    int row;
    int column;
    // A set of direction bits; 0 means that no corner is crossed.
    uint8_t expected;
};

void PrintTo(const CornerCase& c, std::ostream* out) {
    *out << c.name;
}

// Needs no stores or sheets, since the search works on the plan alone.
class CrossedCornerCells : public ::testing::TestWithParam<CornerCase> {};

TEST_P(CrossedCornerCells, FindTheCornersTheirNeighboursDiagonalsPassThrough) {
    const CornerCase& c = GetParam();
    RAILPLAN plan;
    // Only the glyph is set. The other cells of the new plan stay as they were made.
    for (const auto& [row, column, glyph] : c.diagonals)
        plan.At(row, column).Glyph = static_cast<uint8_t>(glyph);
    EXPECT_EQ(CrossedCorners(plan, c.row, c.column), c.expected);
}

// Glyph 7 runs north-west to south-east, glyph 13 north-east to south-west.
constexpr int Falling = 7;
constexpr int Rising = 13;
// The highest valid row index, so that the corner case follows the size of the plan.
const int LastRow = RAILPLAN::Rows - 1;
const int LastColumn = RAILPLAN::Columns - 1;

// Falling diagonals in (0,0) and (1,1) meet at the point shared by four cells. That point is the
// south-west corner of (0,1) and the north-east corner of (1,0), so those two report it, while
// (0,0), which carries the line itself, reports 0. Both halves are needed: one diagonal cell alone
// crosses nothing. In the case with two corners, (0,1) and (1,2) pass the north-east corner of
// (1,1), and (1,0) and (2,1) its south-west one. A row of -1 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Plans, CrossedCornerCells,
    ::testing::Values(
        CornerCase{"falling_right_of_the_upper_cell", {{0, 0, Falling}, {1, 1, Falling}}, 0, 1,
                   DirSouthWest},
        CornerCase{"falling_left_of_the_lower_cell", {{0, 0, Falling}, {1, 1, Falling}}, 1, 0,
                   DirNorthEast},
        CornerCase{"falling_on_its_own_cell", {{0, 0, Falling}, {1, 1, Falling}}, 0, 0, 0},
        CornerCase{"rising_left_of_the_upper_cell", {{4, 6, Rising}, {5, 5, Rising}}, 4, 5,
                   DirSouthEast},
        CornerCase{"rising_right_of_the_lower_cell", {{4, 6, Rising}, {5, 5, Rising}}, 5, 6,
                   DirNorthWest},
        CornerCase{"at_the_far_corner_of_the_plan",
                   {{LastRow - 1, LastColumn - 1, Falling}, {LastRow, LastColumn, Falling}},
                   LastRow, LastColumn - 1, DirNorthEast},
        CornerCase{"half_a_diagonal", {{3, 3, Falling}}, 3, 4, 0},
        CornerCase{"two_corners_of_one_cell",
                   {{0, 1, Falling}, {1, 2, Falling}, {1, 0, Falling}, {2, 1, Falling}}, 1, 1,
                   DirNorthEast | DirSouthWest},
        CornerCase{"off_the_plan", {{0, 0, Falling}, {1, 1, Falling}}, -1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
