// Kept cell pictures are never served where a freshly composed picture would differ.

#include <QPainter>
#include <array>
#include <functional>
#include <memory>

#include "model/TrackPlan.h"
#include "support/CaseNames.h"
#include "tests/ui/TekenFixture.h"

namespace {

class KeptPictures : public TekenTest {
  protected:
    void SetUp() override {
        TekenTest::SetUp();
        // The base set-up runs first, so that this null stands. Without a sheet drawer in the
        // context, cells may be served from the kept pictures. These do not belong to the fixture,
        // so they are cleared or pictures of an earlier test could be served.
        context.sheets = nullptr;
        ClearCellDrawCache();
    }

    // The cell composed afresh, with nothing kept from before.
    QImage Fresh(const TrackCell& cell, int style, int highlight = 0) {
        // This throws away what was kept for all cells, so a test takes the kept picture first and
        // calls Fresh() last.
        ClearCellDrawCache();
        return Draw(cell, style, highlight);
    }
};

// StateChange takes functions on ChangedState, which in turn has StateChange as its parameter
// type; the declaration breaks the circle.
class ChangedState;

// A change of what a cell's picture depends on, made after the cell was drawn once.
struct StateChange {
    const char* name;
    int style;
    TrackCell cell;
    // Runs before the first drawing and sets up what the cell shows; change then alters one thing
    // between the drawings. Both work on the fixture handed in, so the shared table itself stays
    // constant.
    std::function<void(ChangedState&)> before;
    std::function<void(ChangedState&)> change;
    // A highlight is an argument of Draw() and not part of the state, so the highlight cases leave
    // change empty and differ in these two numbers.
    int highlightBefore = 0;
    int highlightAfter = 0;
};

void PrintTo(const StateChange& change, std::ostream* out) {
    *out << change.name;
}

// The lambdas in the table stand outside the class and reach the fixture through the names made
// public here. WithParamInterface adds only the parameter, since TekenTest already brings in
// testing::Test, which TestWithParam would add a second time.
class ChangedState : public KeptPictures, public ::testing::WithParamInterface<StateChange> {
  public:
    // For the table of changes.
    using TekenTest::appearance;
    using TekenTest::blocks;
    using TekenTest::Cell;
    using TekenTest::clockMinutes;
    using TekenTest::context;
    using TekenTest::DefineAccessory;
    using TekenTest::keys;
    using TekenTest::options;
    using TekenTest::SetBlock;
    using TekenTest::texts;
    using TekenTest::turnouts;
};

// The third number of Cell() is the accessory, text or key that the row's functions set, and the
// fourth is the block given to SetBlock(). They have to agree: if a row changed block 2 but its
// cell lay in block 3, both pictures would be the same and the row would fail.
const StateChange StateChanges[] = {
    {"TurnoutPosition", 1, ChangedState::Cell(22, 2, 1, -1),
     [](ChangedState& t) {
         // With this on from the start, the two drawings differ by the turnout's position alone.
         t.appearance.AlwaysShowPosition = 1;
         t.DefineAccessory(1, TURNOUT_SIMPLE, 0);
     },
     [](ChangedState& t) { t.turnouts.SetStateWithoutCommand(1, 1, 0); }},
    {"SignalAspect", 0, ChangedState::Cell(4, 2, 0, -1, 6 * 4),
     [](ChangedState& t) { t.DefineAccessory(0, TURNOUT_ENTRY_SIGNAL, 0); },
     [](ChangedState& t) { t.turnouts.SetStateWithoutCommand(0, 1, 0); }},
    {"BlockOccupied", 3, ChangedState::Cell(4, 0, 255, 3),
     [](ChangedState& t) { t.SetBlock(3, false, 0); },
     [](ChangedState& t) { t.SetBlock(3, true, 0); }},
    {"RouteThroughBlock", 5, ChangedState::Cell(10, 0, 255, 3),
     [](ChangedState& t) { t.SetBlock(3, false, 0); },
     [](ChangedState& t) { t.SetBlock(3, false, BRS_SHUNTING); }},
    {"TrackEndOccupied", 1, ChangedState::Cell(52, 0, 255, 3),
     [](ChangedState& t) { t.SetBlock(3, false, 0); },
     [](ChangedState& t) { t.SetBlock(3, true, 0); }},
    {"RouteCommandedThroughBlock", 5, ChangedState::Cell(4, 0, 255, 3),
     [](ChangedState& t) { t.SetBlock(3, false, 0); },
     [](ChangedState& t) { t.SetBlock(3, false, BRS_SETTING_LOCKED); }},
    {"BlockEditDisplay", 0, ChangedState::Cell(16, 0, 255, 3),
     [](ChangedState& t) { t.SetBlock(3, false, 0); },
     [](ChangedState& t) { t.context.blockEditDisplay = true; }},
    {"TrainNumberText", 1, ChangedState::Cell(4, 11, 0, 2),
     [](ChangedState& t) { t.SetBlock(2, true, 0, 3001); },
     [](ChangedState& t) { t.SetBlock(2, true, 0, 3002); }},
    {"VerticalTrainNumberText", 7, ChangedState::Cell(10, 11, 0, 2),
     [](ChangedState& t) { t.SetBlock(2, true, 0, 3001); },
     [](ChangedState& t) { t.SetBlock(2, true, 0, 3007); }},
    {"LayoutText", 0, ChangedState::Cell(0, 3, 0, -1),
     [](ChangedState& t) { t.texts.SetText(0, "Nord"); },
     [](ChangedState& t) { t.texts.SetText(0, "Sued"); }},
    {"ClockMinute", 1, ChangedState::Cell(4, 74, 0, -1),
     [](ChangedState& t) { t.clockMinutes = 600; }, [](ChangedState& t) { t.clockMinutes = 601; }},
    {"AuxKeyPressed", 1, ChangedState::Cell(4, 25, 0, -1),
     [](ChangedState& t) { t.keys.SetKindFromSymbol(0, 25); },
     [](ChangedState& t) { t.keys.TogglePressed(0); }},
    {"ExpertMode", 2, ChangedState::Cell(4, 11, 0, 2),
     [](ChangedState& t) { t.SetBlock(2, true, 0, 3001); },
     [](ChangedState& t) { t.options.ExpertMode = 1; }},
    {"TurnoutNumberDisplay", 1, ChangedState::Cell(22, 2, 12, -1),
     [](ChangedState& t) { t.DefineAccessory(12, TURNOUT_SIMPLE, 0); },
     [](ChangedState& t) { t.appearance.TurnoutNumberDisplay = 0; }},
    {"NumberFontSize", 0, ChangedState::Cell(0, 3, 0, -1),
     [](ChangedState& t) { t.texts.SetText(0, "Nord"); },
     [](ChangedState& t) { t.appearance.NumberFont.Size = 14; }},
    {"FirstClickHighlight", 4, ChangedState::Cell(4, 1, 0, 1, 4), [](ChangedState&) {},
     [](ChangedState&) {}, 0, HighlightFirstClick},
    {"SecondHighlight", 5, ChangedState::Cell(4, 2, 0, -1, 6 * 4),
     [](ChangedState& t) { t.DefineAccessory(0, TURNOUT_ENTRY_SIGNAL, 0); }, [](ChangedState&) {},
     0, HighlightSecond},
};

TEST_P(ChangedState, ShowsAsAFreshPicture) {
    const StateChange& change = GetParam();
    change.before(*this);
    const QImage before = Draw(change.cell, change.style, change.highlightBefore);
    // Drawn twice, so that the second comes from the kept pictures.
    ASSERT_EQ(Draw(change.cell, change.style, change.highlightBefore), before);
    change.change(*this);
    const QImage after = Draw(change.cell, change.style, change.highlightAfter);
    // Without this check, a change that does not show at all would let an outdated kept picture
    // pass the comparison with the fresh one.
    EXPECT_NE(after, before) << "the change shows in the picture";
    EXPECT_EQ(after, Fresh(change.cell, change.style, change.highlightAfter));
}

// A plan cell tries the picture it was served last first; the change must show there as well.
TEST_P(ChangedState, ShowsAsAFreshPictureOnThePlan) {
    const StateChange& change = GetParam();
    const auto plan = std::make_unique<RAILPLAN>();
    context.stores.plan = plan.get();
    // A reference, so that the element drawn is the plan's own; change.cell itself lies outside
    // the plan and would not take the path tested here.
    TrackCell& cell = plan->At(2, 3);
    cell = change.cell;
    change.before(*this);
    const QImage before = Draw(cell, change.style, change.highlightBefore);
    ASSERT_EQ(Draw(cell, change.style, change.highlightBefore), before);
    change.change(*this);
    const QImage after = Draw(cell, change.style, change.highlightAfter);
    EXPECT_NE(after, before) << "the change shows in the picture";
    EXPECT_EQ(after, Fresh(cell, change.style, change.highlightAfter));
    // The plan ends with this test body, while the context belongs to the fixture and lives on, so
    // the pointer must not stay behind.
    context.stores.plan = nullptr;
}

// GoogleTest builds the test names from these, so each name in the table must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Changes, ChangedState, ::testing::ValuesIn(StateChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeptPictures, AnOwnPictureLoadedAnewIsShown) {
    DefineAccessory(7, TURNOUT_OWN_DEFINITION, 0);
    WISSELGEGEVENS record = turnouts.GetRecord(7);
    record.PictureFile = "eigen.bmp";
    turnouts.SetRecord(7, record);
    QColor colour = Qt::red;
    // The file name is ignored and colour is captured by reference, so each load takes the colour
    // of that moment. One column is 40 x 28 pixels, which puts the pixel (20, 14) read below in
    // the middle.
    turnouts.SetPictureLoader([&colour](const std::string&, int columns) {
        QImage picture(40 * columns, 28, QImage::Format_RGB32);
        picture.fill(colour);
        return std::make_unique<SheetTurnoutPicture>(
            std::make_unique<TSelBitmap>(picture, columns, 1, false));
    });
    const TrackCell cell = ChangedState::Cell(4, 2, 7, -1, 4);
    turnouts.LoadPicture(7);
    EXPECT_EQ(Draw(cell, 1).pixelColor(20, 14), QColor(Qt::red));
    // Freed first, so that the new sheet may well take the old one's place in memory.
    turnouts.FreePictures();
    // Turnout, file name and cell stay as they were, and the sheet may even have the same address.
    // A picture kept by any of these alone would still come out red.
    colour = Qt::green;
    turnouts.LoadPicture(7);
    EXPECT_EQ(Draw(cell, 1).pixelColor(20, 14), QColor(Qt::green));
}

TEST_F(KeptPictures, ASheetDrawerOfItsOwnSeesEverySheetCell) {
    DefineAccessory(1, TURNOUT_SIMPLE, 1);
    const TrackCell cell = ChangedState::Cell(22, 2, 1, -1);
    context.sheets = &recorder;
    const QImage fresh = Draw(cell, 0);
    // A copy, because the later drawings change the recorder's own list.
    const std::vector<SheetCall> calls = recorder.calls;
    ASSERT_FALSE(calls.empty());
    context.sheets = nullptr;
    // This drawing leaves a kept picture of the cell behind. The recorder must still get the same
    // calls afterwards, so a context with its own drawer may not be served that picture.
    Draw(cell, 0);
    context.sheets = &recorder;
    EXPECT_EQ(Draw(cell, 0), fresh);
    EXPECT_EQ(recorder.calls, calls);
}

// A small station with every kind of cell the plan draws often, drawn whole.
class KeptPicturesOfAPlan : public KeptPictures,
                            public ::testing::WithParamInterface<std::tuple<int, int>> {
  protected:
    // The second test parameter, 0 to 2, is cast to this enum, so a new value also needs a wider
    // Range in the instantiation. The first two differ in the window's pixel format, the third in
    // the zoom.
    enum Target { OneToOne, Premultiplied, Zoomed };

    void SetUp() override {
        KeptPictures::SetUp();
        texts.SetText(0, "Bf Nord");
        DefineAccessory(0, TURNOUT_ENTRY_SIGNAL, 1);
        turnouts.SetRouteStatus(0, BRS_TRAIN, 1);
        DefineAccessory(1, TURNOUT_SIMPLE, 0);
        DefineAccessory(2, TURNOUT_SIMPLE, 1);
        DefineAccessory(3, TURNOUT_BLOCK_SIGNAL, 0);
        SetBlock(0, false, BRS_TRAIN);
        SetBlock(1, true, 0, 3001);
        SetBlock(2, true, 0, 3002);
        SetBlock(3, false, BRS_SHUNTING);
        keys.SetKindFromSymbol(0, 25);
        const std::array<TrackCell, 12> row = {
            Cell(4, 0, 255, 0), Cell(4, 2, 0, 0, 6 * 4), Cell(22, 2, 1, 1),
            Cell(4, 0, 255, 1), Cell(4, 11, 0, 1),       Cell(4, 0, 255, 1),
            Cell(29, 2, 2, 2),  Cell(4, 2, 3, 3, 5 * 4), Cell(10, 11, 0, 2),
            Cell(4, 0, 255, 1), Cell(52, 0, 255, 3),     Cell(4, 25, 0, -1)};
        // Each plan row is the same sequence moved on by five: the cell at (2, 4) takes entry (4 +
        // 10) % 12 = 2. The same pictures thus come up again at other places in the window.
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Columns; ++c)
                plan.At(r, c) = row[(c + 5 * r) % row.size()];
        // As int16_t this is -32768, an orientation with only the sign bit set. It goes to entry
        // (3 + 5) % 12 = 8, a train number cell.
        plan.At(1, 3).Orientation = static_cast<int16_t>(0x8000);
        // Entry (1 + 10) % 12 = 11, the key, becomes a text cell and shows text 0.
        plan.At(2, 1).Kind = 3;
    }

    // The plan drawn cell by cell; with `fresh` nothing is kept from one cell to the next.
    QImage DrawPlan(int style, Target target, bool fresh) {
        context.style = style;
        appearance.Style = static_cast<int16_t>(style);
        context.zoom = target == Zoomed ? 150 : 100;
        // Asked only now, because the size follows from the style and zoom set above.
        const QSize size = context.CellSize();
        QImage window(
            size.width() * (Columns + 1), size.height() * (Rows + 1),
            target == Premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        // The window is one cell wider and higher than the plan, which starts one cell down. The
        // rim keeps this colour, so a picture put outside its cell shows as a difference.
        window.fill(Qt::darkCyan);
        QPainter canvas(&window);
        // Twice over, so that most cells come from the kept pictures the second time.
        for (int pass = 0; pass < (fresh ? 1 : 2); ++pass)
            for (int r = 0; r < Rows; ++r)
                for (int c = 0; c < Columns; ++c) {
                    // Clearing before each cell, not once per plan, keeps equal cells of the same
                    // pass from sharing a picture.
                    if (fresh) ClearCellDrawCache();
                    DrawTrackCell(plan.At(r, c), canvas,
                                  QRect(QPoint(c * size.width(), (r + 1) * size.height()), size),
                                  context);
                }
        return window;
    }

    static constexpr int Rows = 4;
    static constexpr int Columns = 12;
    RAILPLAN plan;
};

TEST_P(KeptPicturesOfAPlan, DrawTheSameAsFreshOnes) {
    const auto [style, target] = GetParam();
    const QImage kept = DrawPlan(style, static_cast<Target>(target), false);
    const QImage fresh = DrawPlan(style, static_cast<Target>(target), true);
    EXPECT_TRUE(kept == fresh);
}

INSTANTIATE_TEST_SUITE_P(StylesAndTargets, KeptPicturesOfAPlan,
                         ::testing::Combine(::testing::Range(0, 8), ::testing::Range(0, 3)),
                         PrintedCaseName());

// Pictures copied straight into the window's image, at every style's width and at twice it for
// a double cell, put down the pixels the painter puts down.
class CopiedPictures : public KeptPictures, public ::testing::WithParamInterface<int> {};

TEST_P(CopiedPictures, EqualPaintedOnes) {
    context.style = GetParam();
    appearance.Style = static_cast<int16_t>(GetParam());
    SetBlock(1, true, 0, 3001);
    const std::array<TrackCell, 4> cells = {Cell(4, 0, 255, 1), Cell(4, 11, 0, 1),
                                            Cell(0, 0), Cell(12, 0, 255, 0)};
    const QSize size = context.CellSize();
    // Both ways of drawing run through this one function, so ground, places and order are the
    // same. The cells start one and a half widths apart, at 1, 61, 121 and 181 for a width of 40.
    // A double cell is partly covered by the next one, and even the last would end within the
    // seven widths.
    const auto drawRow = [&](auto&& draw) {
        QImage window(size.width() * 7, size.height() * 3, QImage::Format_RGB32);
        window.fill(Qt::darkCyan);
        QPainter painter(&window);
        // Odd pixel offsets, so that no row starts on a boundary the copy might rely on.
        for (size_t i = 0; i < cells.size(); ++i)
            draw(painter, cells[i],
                 QPoint(static_cast<int>(i) * 3 * size.width() / 2 + 1, size.height() + 1));
        return window;
    };
    // The reference: the picture is composed by itself and QPainter puts it down.
    const QImage painted = drawRow([&](QPainter& painter, const TrackCell& cell, QPoint at) {
        painter.drawImage(at, DrawCellImage(cell, context));
    });
    // The cell comes by value, which gives DrawTrackCell() an object it may modify although cells
    // is constant.
    const QImage copied = drawRow([&](QPainter& painter, TrackCell cell, QPoint at) {
        const CellCanvas canvas(painter);
        DrawTrackCell(cell, canvas, QRect(at, size), context);
    });
    EXPECT_TRUE(copied == painted);
}

INSTANTIATE_TEST_SUITE_P(Styles, CopiedPictures, ::testing::Range(0, 8));

// A canvas prepared for many cells puts each picture where the painter itself would draw it,
// whatever the painter's state was when the canvas was made.
struct PainterState {
    const char* name;
    // Applied before any canvas is made, so the canvas has to take over a state it did not set.
    std::function<void(QPainter&)> set;
    // In the painter's coordinates: (40, 28) lands on pixel (47, 33) in the case Translated, and
    // (10, 28) starts at x = -20 in TranslatedOutside.
    QPoint cellAt;
};

void PrintTo(const PainterState& state, std::ostream* out) {
    *out << state.name;
}

class PreparedCanvas : public KeptPictures, public ::testing::WithParamInterface<PainterState> {
  protected:
    QImage DrawWith(const std::function<void(QPainter&, const QRect&)>& draw) {
        QImage window(200, 120, QImage::Format_RGB32);
        window.fill(Qt::darkCyan);
        QPainter painter(&window);
        GetParam().set(painter);
        // The size depends on the context's style, so a test sets the style before it calls this
        // function.
        draw(painter, QRect(GetParam().cellAt, context.CellSize()));
        return window;
    }
};

TEST_P(PreparedCanvas, PutsThePictureWhereThePainterWould) {
    context.style = 1;
    TrackCell cell = Cell(22, 2, 1, -1);
    DefineAccessory(1, TURNOUT_SIMPLE, 1);
    const QImage picture = DrawCellImage(cell, context);
    // Twice each: the second picture comes from the kept ones, and a half opaque painter
    // blends it once more.
    const QImage expected = DrawWith([&](QPainter& painter, const QRect& target) {
        // At opacity 0.5 two paintings leave a quarter of the ground visible and one leaves half,
        // so a second call that drew nothing would be noticed.
        painter.drawImage(target.topLeft(), picture);
        painter.drawImage(target.topLeft(), picture);
    });
    const QImage drawn = DrawWith([&](QPainter& painter, const QRect& target) {
        // One canvas serves both drawings, as it would for the many cells of a plan: the first
        // composes the picture, the second finds it kept.
        const CellCanvas canvas(painter);
        DrawTrackCell(cell, canvas, target, context);
        DrawTrackCell(cell, canvas, target, context);
    });
    EXPECT_TRUE(drawn == expected);
}

// The clip starts 10 pixels to the right of the cell's corner and 2 below it, so it cuts into the
// picture. In PartlyOutside at most 20 x 20 pixels of the cell lie in the window of 200 x 120;
// writing beyond that would leave the image's memory.
INSTANTIATE_TEST_SUITE_P(
    States, PreparedCanvas,
    ::testing::Values(
        PainterState{"OneToOne", [](QPainter&) {}, {40, 28}},
        PainterState{"Translated", [](QPainter& p) { p.translate(7, 5); }, {40, 28}},
        PainterState{
            "Clipped", [](QPainter& p) { p.setClipRect(QRect(50, 30, 15, 12)); }, {40, 28}},
        PainterState{"HalfOpaque", [](QPainter& p) { p.setOpacity(0.5); }, {40, 28}},
        PainterState{"Scaled", [](QPainter& p) { p.scale(1.5, 1.5); }, {40, 28}},
        PainterState{"PartlyOutside", [](QPainter&) {}, {180, 100}},
        PainterState{"TranslatedOutside", [](QPainter& p) { p.translate(-30, 0); }, {10, 28}}),
    [](const ::testing::TestParamInfo<PainterState>& info) { return info.param.name; });

}  // namespace
