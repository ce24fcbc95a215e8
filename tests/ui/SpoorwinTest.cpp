/*
 * Drives the track window TfrmSpoor and the main window through Google Test cases and checks what
 * they paint, hit, scroll and report. A test sizes the plan with UsePlan, fills cells with Put and
 * gets a window from Open or from the main window's own actions. Results are read in two ways:
 * Record collects the cells a paint visits, and Pixel or BackingImage reads the finished picture.
 * Plan, Options, Blocks and Turnouts are state that the tests share with the windows, so a test
 * changes them directly and then makes the call whose repainting it checks.
 */
#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <algorithm>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QWheelEvent>
#include <atomic>
#include <thread>

#include "TrackWindowFixture.h"
#include "model/Hulptoets.h"
#include "model/Notifications.h"
#include "model/Wissel.h"

namespace {

// Style 1, the default appearance: cells of 40 x 28 at zoom 100.
constexpr int W = 40;
constexpr int H = 28;

// Adds nothing to the fixture; it gives the tests here their own suite name and is the base that
// TurnoutRepaint extends.
class TrackWindow : public TrackWindowTest {};

// Sends one wheel event to the viewport, where a scroll area receives its mouse input. sendEvent
// handles the event before it returns, so a caller can check zoom and scroll position on the next
// line. An angle of 120 is one notch of an ordinary wheel, positive away from the user.
void Wheel(TfrmSpoor* window, int angle, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->viewport(), &event);
}

// A diagonal crossing a corner is drawn in part by the two cells beside the corner: when its
// block changes, they are drawn again with it, and the picture is the one a whole paint gives.
TEST_F(TrackWindow, RepaintsTheCellsBesideACornerWithTheDiagonalCrossingIt) {
    // Lorenz: its lit stripe runs on through the corner (a lamp chain has none there).
    const int16_t style = Options.DefaultAppearance.Style;
    Options.DefaultAppearance.Style = 0;
    UsePlan(4, 4);
    // Put takes column, row, glyph, kind, element and block. The three cells form one diagonal
    // from (0, 0) to (2, 2), of which only the first two belong to block 5.
    Put(0, 0, 7, 0, -1, 5);
    Put(1, 1, 7, 0, -1, 5);
    Put(2, 2, 7);
    TfrmSpoor* window = Open(QSize(4 * W, 4 * H));
    window->FormPaint();
    // copy() takes pixels of its own, so the paints that follow can't alter the saved picture.
    const QImage free = window->BackingImage().copy();
    Blocks->GetBlock(5)->RunFlags = RUN_OCCUPIED;
    window->RepaintBlock(5);
    const QImage repainted = window->BackingImage().copy();
    window->FormPaint();
    EXPECT_EQ(repainted, window->BackingImage());
    // The cell right of the middle diagonal's upper end shows the occupied colour.
    const QRect beside(2 * window->CellWidth(), window->CellHeight(), window->CellWidth(),
                       window->CellHeight());
    // The cell compared is (2, 1), which the test leaves without an element, so a change there can
    // come only from the neighbouring diagonal. Without this check the equality above would also
    // hold if neither paint drew anything beside the corner.
    EXPECT_NE(free.copy(beside), repainted.copy(beside));
    Blocks->GetBlock(5)->RunFlags = 0;
    Options.DefaultAppearance.Style = style;
}

TEST_F(TrackWindow, OpensAsAGleisbildWindowInTheMainWindowsMode) {
    UsePlan(12, 8);
    main_->SetOperatingMode(OperatingMode::STOP);
    TfrmSpoor* window = Open(QSize(600, 300));
    EXPECT_EQ(window->windowTitle(), "Gleisbild");
    EXPECT_EQ(window->WindowKind(), 1);
    EXPECT_EQ(window->Mode(), OperatingMode::STOP);
    EXPECT_EQ(window->ZoomX(), 100);
    EXPECT_EQ(window->ZoomY(), 100);
    EXPECT_EQ(window->CellWidth(), W);
    EXPECT_EQ(window->CellHeight(), H);
    EXPECT_EQ(window->PlanWidth(), 12);
    EXPECT_EQ(window->PlanHeight(), 8);
    EXPECT_FALSE(window->HasSelection());
    // The rectangle is left, top, right, bottom with both ends included, and it counts what fits
    // the window rather than the plan: 600 / 40 gives columns 0 to 14, and 300 / 28 leaves a part
    // of row 10 in view, although the plan ends at (11, 7).
    EXPECT_EQ(window->VisibleCells(), (CellRect{0, 0, 14, 10}));
    EXPECT_EQ(main_->TrackWindows(), std::vector<TfrmSpoor*>{window});
}

TEST_F(TrackWindow, APointHitsACellOnlyInsideThePlan) {
    UsePlan(12, 8);
    TfrmSpoor* window = Open(QSize(600, 300));
    struct Case {
        QPoint point;
        bool hit;
        int column, row;
        QPoint topLeft;
    };
    // The points lie on both sides of each border: 479 is the last pixel of column 11 and 480 is
    // already outside. The negative points matter because integer division rounds towards zero, so
    // -1 / 40 would give column 0 unless the sign is tested first.
    const Case cases[] = {
        {{0, 0}, true, 0, 0, {0, 0}},    {{W - 1, H - 1}, true, 0, 0, {0, 0}},
        {{W, H}, true, 1, 1, {W, H}},    {{12 * W - 1, 8 * H - 1}, true, 11, 7, {11 * W, 7 * H}},
        {{-1, 5}, false, 0, 0, {}},      {{5, -1}, false, 0, 0, {}},
        {{-W, -H}, false, 0, 0, {}},     {{12 * W, 0}, false, 0, 0, {}},  // right of the plan
        {{0, 8 * H}, false, 0, 0, {}},                                    // below the plan
        {{5000, 5000}, false, 0, 0, {}},  // beyond the visible cells
    };
    for (const Case& c : cases) {
        const std::optional<CellHit> hit = window->CellAt(c.point);
        // A wrong hit state ends the test here, before an empty optional could be read below.
        ASSERT_EQ(hit.has_value(), c.hit) << c.point.x() << "," << c.point.y();
        if (!hit) continue;
        EXPECT_EQ(hit->column, c.column);
        EXPECT_EQ(hit->row, c.row);
        EXPECT_EQ(hit->topLeft, c.topLeft);
    }
    EXPECT_FALSE(window->TakeCurrentCell({-3, 4}));
    // The cell is changed after the window was opened, so CurrentCell has to show the plan as it
    // is when the point is taken. The point (478, 222) lies in column 478 / 40 = 11 and row 222 /
    // 28 = 7.
    Put(11, 7, 4, 0, -1, 9);
    ASSERT_TRUE(window->TakeCurrentCell({12 * W - 2, 8 * H - 2}));
    EXPECT_EQ(window->CurrentColumn(), 11);
    EXPECT_EQ(window->CurrentRow(), 7);
    EXPECT_EQ(window->CurrentCell().Block, 9);
    EXPECT_EQ(window->CellLeft(), 11 * W);
    EXPECT_EQ(window->CellTop(), 7 * H);
}

TEST_F(TrackWindow, ScrolledCellsStartPartlyOutOfView) {
    UsePlan(12, 8);
    TfrmSpoor* window = Open(QSize(200, 100));
    window->horizontalScrollBar()->setValue(50);
    window->verticalScrollBar()->setValue(30);
    // The offset is where the first visible cell starts, so it is zero or negative: 50 pixels are
    // one column of 40 and 10 more, 30 pixels are one row of 28 and 2 more.
    EXPECT_EQ(window->OffsetX(), -10);
    EXPECT_EQ(window->OffsetY(), -2);
    // 200 pixels from -10 on reach into columns 1 to 6, 100 from -2 rows 1 to 4.
    EXPECT_EQ(window->VisibleCells(), (CellRect{1, 1, 6, 4}));
    const std::optional<CellHit> first = window->CellAt({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->column, 1);
    EXPECT_EQ(first->row, 1);
    EXPECT_EQ(first->topLeft, QPoint(-10, -2));
    // Column 1 has only 30 pixels left in view, so x = 30 is the first pixel of column 2.
    EXPECT_EQ(window->CellAt({30, 0})->column, 2);
}

TEST_F(TrackWindow, TheZoomIsLimitedWhenItIsPainted) {
    UsePlan(12, 8);
    TfrmSpoor* window = Open(QSize(600, 300));
    window->ZoomSlider()->setValue(10);
    // The slider keeps the value it was given, while the window's zoom is raised to 20; the two
    // may differ.
    EXPECT_EQ(window->ZoomSlider()->value(), 10);
    EXPECT_EQ(window->ZoomX(), 20);
    EXPECT_EQ(window->ZoomY(), 20);
    EXPECT_EQ(window->CellWidth(), W * 20 / 100);
    window->SetZoom(250, 250);
    EXPECT_EQ(window->ZoomX(), 200);
    EXPECT_EQ(window->CellHeight(), 2 * H);
    // 75 percent divides both sizes without a remainder: 40 * 75 / 100 = 30 and 28 * 75 / 100 =
    // 21.
    window->SetZoom(75, 75);
    EXPECT_EQ(window->CellWidth(), 30);
    EXPECT_EQ(window->CellHeight(), 21);
}

TEST_F(TrackWindow, TheWheelZoomsWithCtrlAndScrollsOneCell) {
    UsePlan(12, 8);
    // The window is smaller than the plan's 480 x 224 pixels, so both scroll bars have room to
    // move.
    TfrmSpoor* window = Open(QSize(200, 100));
    Wheel(window, 120, Qt::ControlModifier);
    EXPECT_EQ(window->ZoomX(), 110);
    Wheel(window, -120, Qt::ControlModifier);
    Wheel(window, -120, Qt::ControlModifier);
    // A notch changes the zoom by 10 points, not by a factor: 100, 110, 100, 90.
    EXPECT_EQ(window->ZoomX(), 90);
    EXPECT_EQ(window->ZoomY(), 90);
    // Back to 100, so that one cell is again W by H pixels in the scroll checks below.
    window->SetZoom(100, 100);

    Wheel(window, -120, Qt::NoModifier);
    EXPECT_EQ(window->VerticalPosition(), H);
    EXPECT_EQ(window->VisibleCells().Top, 1);
    Wheel(window, 120, Qt::NoModifier);
    EXPECT_EQ(window->VerticalPosition(), 0);
    // Shift turns the same downward notch into a step of one column to the right and leaves the
    // vertical position alone.
    Wheel(window, -120, Qt::ShiftModifier);
    EXPECT_EQ(window->HorizontalPosition(), W);
    EXPECT_EQ(window->VerticalPosition(), 0);
}

TEST_F(TrackWindow, ThePercentageFieldTakesOnlyElevenToOneHundredNinetyNine) {
    UsePlan(12, 8);
    TfrmSpoor* window = Open(QSize(600, 300));
    // Each pair is the text and the slider value expected after it. 100 is the value set before
    // each case, so it stands for a refused text; the limits 10 and 200 are themselves refused.
    const std::pair<const char*, int> cases[] = {
        {"10", 100}, {"200", 100}, {"abc", 100}, {"", 100}, {"11", 11}, {"199", 199}, {"150", 150},
    };
    for (const auto& [text, slider] : cases) {
        // Both are reset for each case, since a refused text leaves the old value standing and
        // would otherwise show the result of the case before.
        window->SetZoom(100, 100);
        window->ZoomSlider()->setValue(100);
        window->edZoomPercChange(text);
        EXPECT_EQ(window->ZoomSlider()->value(), slider) << text;
        // 11 is taken and then painted at the lowest zoom a paint allows.
        EXPECT_EQ(window->ZoomX(), std::max(slider, TfrmSpoor::MinPaintedZoom)) << text;
    }
    // Only typing counts.
    window->ZoomField()->setText(QStringLiteral("50"));
    // setText doesn't emit textEdited, the signal QLineEdit keeps for changes by the user, so the
    // zoom of the last case, 150, remains. The check depends on 150 being the last entry in the
    // table.
    EXPECT_EQ(window->ZoomX(), 150);
    // With everything selected, the first key replaces the 50. The text then grows through 1,
    // which is out of range, and 12, which is in range, to the final 120.
    window->ZoomField()->selectAll();
    QTest::keyClicks(window->ZoomField(), QStringLiteral("120"));
    EXPECT_EQ(window->ZoomX(), 120);
}

TEST_F(TrackWindow, TheZoomBoxIsCentredWithoutFitAndEnterHidesIt) {
    UsePlan(12, 8);
    TfrmSpoor* window = Open(QSize(600, 400));
    // Different zooms for the two axes show which one the box displays (X) and whether opening it
    // disturbs the other.
    window->SetZoom(80, 60);
    window->ShowZoomBox(true);
    ASSERT_TRUE(window->IsZoomBoxShown());
    const QRect box = window->ZoomBox()->geometry();
    EXPECT_EQ(box.height(), 218);
    // The box is centred on the 600 x 400 window: 200 - 109 = 91 for the top. Its width isn't
    // fixed by the test, so the left edge is worked out from the width found.
    EXPECT_EQ(box.top(), 200 - 218 / 2);
    EXPECT_EQ(box.left(), 300 - box.width() / 2);
    EXPECT_FALSE(window->FitButton()->isVisibleTo(window->ZoomBox()));
    // Moving the slider normally zooms both axes. If filling it in here did so too, Y would go
    // from 60 to 80, which the check of ZoomY below would show.
    EXPECT_EQ(window->ZoomSlider()->value(), 80);
    EXPECT_EQ(window->ZoomField()->text(), "80");
    EXPECT_EQ(window->ZoomY(), 60);  // showing the box changes no zoom
    window->btnFitClick();           // a track window has no Fit
    EXPECT_EQ(window->ZoomX(), 80);
    QTest::keyClick(window->ZoomField(), Qt::Key_Return);
    EXPECT_FALSE(window->IsZoomBoxShown());
    window->ShowZoomBox(true);
    window->ShowZoomBox(false);
    EXPECT_FALSE(window->IsZoomBoxShown());
}

// Needs no fixture, since FitZoom is static and works from its arguments alone.
TEST(TrackWindowFit, FitsTheVisibleCellsAndRefusesWhatCannotBeDivided) {
    struct Case {
        QSize client;
        CellRect cells;
        QSize symbol;
        std::optional<int> zoom;
    };
    // The divisors are right minus left and bottom minus top, and the smaller of the two zooms
    // wins. In the second case x gives 200 and y gives 140 * 100 / 5 / 28 = 100, so the answer is
    // 100. Equal or reversed edges and a symbol of size zero give no zoom at all, whereas an empty
    // client area is a valid input that gives 0.
    const Case cases[] = {
        {{800, 600}, {0, 0, 10, 5}, {40, 28}, 200},  // x: 800*100/10/40; y would give 428
        {{800, 140}, {0, 0, 10, 5}, {40, 28}, 100},
        {{800, 600}, {3, 0, 3, 5}, {40, 28}, std::nullopt},  // one column
        {{800, 600}, {0, 2, 10, 2}, {40, 28}, std::nullopt},
        {{800, 600}, {0, 0, -1, -1}, {40, 28}, std::nullopt},
        {{800, 600}, {0, 0, 10, 5}, {0, 0}, std::nullopt},
        {{0, 0}, {0, 0, 10, 5}, {40, 28}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TfrmSpoor::FitZoom(c.client, c.cells, c.symbol), c.zoom)
            << c.client.width() << "x" << c.client.height() << " " << c.cells.Right;
    }
}

TEST_F(TrackWindow, AWindowLargerThanThePlanPaintsOnlyThePlan) {
    UsePlan(12, 8);
    main_->SetOperatingMode(OperatingMode::EDIT);
    TfrmSpoor* window = Open(QSize(700, 400));
    CellSet painted;
    Record(window, painted);
    window->FormPaint();
    // The set holds each cell once, so 96 entries with 11 as the highest column mean the whole
    // plan and nothing to the right of it. The set is ordered by column first, which is why its
    // last entry has the highest column.
    EXPECT_EQ(painted.size(), 12u * 8u);
    EXPECT_EQ(painted.rbegin()->first, 11);
    const QRgb background = Background(1);
    // The grid ends at the plan's right and bottom edges.
    EXPECT_EQ(Pixel(window, 12 * W, 100), Grey);
    // The line at 12 * W closes the last column, so it lies one pixel outside the plan's cells;
    // the background starts with the very next pixel.
    EXPECT_EQ(Pixel(window, 12 * W + 1, 100), background);
    EXPECT_EQ(Pixel(window, 13 * W, 100), background);
    EXPECT_EQ(Pixel(window, 100, 8 * H), Grey);
    EXPECT_EQ(Pixel(window, 100, 8 * H + 1), background);
    EXPECT_EQ(Pixel(window, 100, 9 * H), background);
    EXPECT_EQ(Pixel(window, 5 * W, 3 * H + 5), Grey);
}

// Numbers no store has, as a layout file keeps them: the window paints every cell, the glyphs
// beyond the table as empty cells.
TEST_F(TrackWindow, CellsWithNumbersNoStoreHasArePainted) {
    UsePlan(12, 8);
    Put(1, 1, 71);
    Put(2, 1, 255, KindTurnoutElement, 0);
    Put(3, 1, 4, KindConnection, 30);
    Put(4, 1, 4, KindConnection, -1);
    Put(5, 1, 4, 0, -1, 1000);
    Put(6, 1, 19, 0, 1000, 2);
    Put(7, 1, 20, 0, -3, 1000);
    main_->SetOperatingMode(OperatingMode::EDIT);
    TfrmSpoor* window = Open(QSize(700, 400));
    CellSet painted;
    Record(window, painted);
    window->FormPaint();
    EXPECT_EQ(painted.size(), 12u * 8u);
    // Columns 1 and 2 hold the glyphs 71 and 255. The loops stay clear of the grid lines at the
    // cell's borders, so each pixel tested must have the plain background colour.
    for (int column : {1, 2})
        for (int x = column * W + 2; x < (column + 1) * W - 1; ++x)
            for (int y = H + 2; y < 2 * H - 1; ++y)
                ASSERT_EQ(Pixel(window, x, y), Background(1)) << column << " " << x << "," << y;
    // These two calls have no expectation after them: the test is that they return with such
    // numbers in the plan. Block 2 stands in (6, 1) beside the element number 1000.
    window->RepaintBlock(2);
    window->RepaintCell(3, 1);
}

TEST_F(TrackWindow, AZeroSizedWindowPaintsNothingAndHitsNothing) {
    UsePlan(1, 1);
    TfrmSpoor* window = Open(QSize(300, 200));
    QWidget* frame = window->parentWidget();
    // The frame and minimum size of an MDI child would keep the viewport from shrinking to
    // nothing, so both are taken away. Changing the window flags hides a widget, which is why
    // show() follows.
    frame->setWindowFlags(Qt::FramelessWindowHint);
    frame->setMinimumSize(0, 0);
    frame->resize(0, 0);
    frame->show();
    QApplication::processEvents();
    // Makes sure that the viewport really is empty; otherwise the calls below would pass without
    // testing this case.
    ASSERT_TRUE(window->viewport()->size().isEmpty()) << window->viewport()->width();
    window->FormPaint();
    window->RepaintBlock(0);
    window->RepaintCell(0, 0);
    EXPECT_FALSE(window->CellAt({0, 0}));
    window->ShowZoomBox(true);
}

TEST_F(TrackWindow, TheEditSelectionFramesExactlyItsCells) {
    UsePlan(12, 8);
    for (int column = 0; column < 12; ++column)
        Put(column, 1, 4);
    main_->SetOperatingMode(OperatingMode::EDIT);
    TfrmSpoor* window = Open(QSize(600, 300));
    // The corners come in reversed order and are stored sorted: {4, 2, 2, 1} becomes {2, 1, 4, 2}.
    window->SetSelection({4, 2, 2, 1});  // any corners
    EXPECT_EQ(window->Selection(), (CellRect{2, 1, 4, 2}));
    window->FormPaint();
    // Looks at two opposite corner pixels just inside the cell's grid lines. Each selected cell
    // has a frame of its own, so the test holds for cells in the middle of the selection as well
    // as at its edge.
    const auto framed = [&](int column, int row) {
        return Pixel(window, column * W + 1, row * H + 1) == Red &&
               Pixel(window, column * W + W - 2, row * H + H - 2) == Red;
    };
    int count = 0;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 12; ++column) {
            const bool inside = column >= 2 && column <= 4 && row >= 1 && row <= 2;
            EXPECT_EQ(framed(column, row), inside) << column << "," << row;
            count += framed(column, row);
        }
    }
    EXPECT_EQ(count, 6);
    // A repaint of a selected cell keeps its frame.
    window->RepaintCell(1, 3);
    EXPECT_TRUE(framed(3, 1));

    // Clearing repaints the cells it frees: the frames must be gone without a call to FormPaint in
    // between.
    window->ClearSelection();
    EXPECT_FALSE(window->HasSelection());
    EXPECT_FALSE(framed(3, 1));
    EXPECT_FALSE(framed(2, 2));
    // SetSelection paints the frames at once, which the check after ForgetSelection relies on, as
    // no paint is called for here either.
    window->SetSelection({0, 0, 1, 0});
    window->ForgetSelection();
    EXPECT_FALSE(window->HasSelection());
    EXPECT_TRUE(framed(0, 0));  // forgetting repaints nothing

    main_->SetOperatingMode(OperatingMode::STOP);
    window->SetSelection({0, 0, 1, 0});
    EXPECT_FALSE(framed(0, 0));  // frames show in EDIT only
}

TEST_F(TrackWindow, ACoveredCellIsPaintedOnlyWhereItsDoubleCellIsOutOfView) {
    UsePlan(12, 8);
    Put(3, 2, 4, 11, -1, 1);  // a block label over (4, 2)
    Put(4, 2, 4);
    Put(6, 5, 10, 51, -1, 2);  // a speed box over (6, 4)
    Put(6, 4, 10);
    TfrmSpoor* window = Open(QSize(200, 100));
    // The view now starts at column 2 and row 2 and reaches to column 6, so the label's cell (3,
    // 2) and the cell it covers are both in view.
    window->horizontalScrollBar()->setValue(2 * W);
    window->verticalScrollBar()->setValue(2 * H);
    CellSet painted;
    Record(window, painted);
    window->FormPaint();
    EXPECT_TRUE(painted.count({3, 2}));
    EXPECT_FALSE(painted.count({4, 2}));
    // (4, 2) in the first visible column: its label is out of view.
    window->horizontalScrollBar()->setValue(4 * W);
    // Record starts the set afresh; cells left from the paint before would hide a cell that is now
    // missing.
    Record(window, painted);
    window->FormPaint();
    EXPECT_TRUE(painted.count({4, 2}));

    // Columns 3 to 7 and rows 2 to 5 are in view, with the speed box in the last of these rows and
    // the cell it covers above it.
    window->horizontalScrollBar()->setValue(3 * W);
    Record(window, painted);
    window->FormPaint();
    EXPECT_TRUE(painted.count({6, 5}));
    EXPECT_FALSE(painted.count({6, 4}));
    // Row 4 becomes the first visible row. Here the covered cell (6, 4) is painted although the
    // speed box in (6, 5) is in view too, unlike with the scroll position before.
    window->verticalScrollBar()->setValue(4 * H);
    Record(window, painted);
    window->FormPaint();
    EXPECT_TRUE(painted.count({6, 4}));
    EXPECT_TRUE(painted.count({6, 5}));
}

TEST_F(TrackWindow, EachRepaintPaintsExactlyTheCellsOfItsElement) {
    UsePlan(12, 8);
    for (int column = 0; column < 12; ++column)
        Put(column, 0, 4, 0, -1, 6);  // another block
    Put(1, 1, 4, 0, -1, 5);
    Put(2, 1, 4, 0, -1, 5);
    Put(3, 1, 19, 0, 5, 7);  // a double curve whose second block is 5
    // This cell is found by its element number 5, which RepaintBlock(5) has to compare as well as
    // the block number.
    Put(4, 1, 0, 71, 5);
    Put(5, 1, 0, 11, -1, 5);  // train-number display
    Put(6, 1, 0, 51, -1, 5);  // speed box
    Put(1, 3, 0, 74);         // clocks
    Put(9, 6, 0, 74);
    // The number 8 is used for two kinds of key, an auxiliary key and a sensor, so a repaint that
    // compared the number without the kind would paint too many cells. Key 9 and sensor 3 test the
    // opposite, the right kind with another number.
    Put(2, 3, 4, KindTrainKey, 8);
    Put(3, 3, 4, KindShuntKeyAlt, 8);
    Put(4, 3, 4, KindTrainKey, 9);
    Put(5, 3, 0, 25, 8);  // an auxiliary-key symbol
    Put(6, 3, 0, 30, 8);  // a sensor
    Put(7, 3, 0, 30, 3);
    ASSERT_TRUE(HULPTOETSEN::IsKeySymbol(25));
    TfrmSpoor* window = Open(QSize(600, 300));

    struct Case {
        const char* name;
        std::function<void()> repaint;
        CellSet cells;
    };
    // Each set is the exact result, so a cell too many fails as well as one too few. RepaintCell
    // takes row, column, while RepaintRange takes column, row for both corners. The range 10 to 14
    // by 6 to 9 is cut to the plan, which leaves columns 10 and 11 in rows 6 and 7.
    const Case cases[] = {
        {"block",
         [&] { window->RepaintBlock(5); },
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
        {"train number", [&] { window->RepaintTrainNumber(5); }, {{5, 1}}},
        {"block speed", [&] { window->RepaintBlockSpeed(5); }, {{6, 1}}},
        {"clocks", [&] { window->RepaintClocks(); }, {{1, 3}, {9, 6}}},
        {"key", [&] { window->RepaintKey(8, 1); }, {{2, 3}, {3, 3}}},
        {"aux key", [&] { window->RepaintAuxKey(8); }, {{5, 3}}},
        {"sensor", [&] { window->RepaintSensor(3); }, {{7, 3}}},
        {"cell", [&] { window->RepaintCell(3, 7); }, {{7, 3}}},
        {"cell off the plan", [&] { window->RepaintCell(3, 12); }, {}},
        {"range",
         [&] { window->RepaintRange(10, 6, 14, 9, false); },
         {{10, 6}, {11, 6}, {10, 7}, {11, 7}}},
    };
    CellSet painted;
    for (const Case& c : cases) {
        Record(window, painted);
        c.repaint();
        EXPECT_EQ(painted, c.cells) << c.name;
    }

    // The picture changes where the block's cells are, and nowhere else.
    const QImage before = window->BackingImage().copy();
    Blocks->GetBlock(5)->RunFlags = RUN_OCCUPIED;
    window->RepaintBlock(5);
    const QImage& after = window->BackingImage();
    EXPECT_NE(before.copy(1 * W, 1 * H, W, H), after.copy(1 * W, 1 * H, W, H));
    // Row 0 belongs to block 6 and touches the repainted cells from above, so a paint spilling
    // over its cell's border would show here.
    EXPECT_EQ(before.copy(0, 0, 12 * W, H), after.copy(0, 0, 12 * W, H));
    EXPECT_EQ(before.copy(0, 2 * H, 12 * W, 6 * H), after.copy(0, 2 * H, 12 * W, 6 * H));
}

// Sets up three turnouts whose stored cell lists differ from the plan on purpose, so that the
// cells painted tell whether a repaint used the list or scanned the window. Turnout 7 has more
// cells than a list holds, turnout 8 a short list that is out of date, and turnout 9 is the one
// turnout 8 depends on.
class TurnoutRepaint : public TrackWindow {
  protected:
    void SetUp() override {
        TrackWindow::SetUp();
        UsePlan(12, 8);
        for (int n : {7, 8, 9}) {
            WISSELGEGEVENS record;
            record.Defined = 1;
            record.Type = TURNOUT_SIMPLE;
            record.PositionCount = 2;
            if (n == 8) record.Dependency = 9;
            Turnouts->SetRecord(n, record);
        }
        for (int column = 0; column < 6; ++column)
            Put(column, 1, 22, KindTurnoutElement, 7);  // six cells: more than a list holds
        Put(1, 3, 22, KindTurnoutElement, 8);
        Put(2, 3, 22, KindTurnoutElement, 8);
        Put(3, 3, 22, KindTurnoutElement, 8);
        Put(8, 5, 0, 82);                             // an operator request key
        Put(9, 5, 4, KindTurnoutElement, 9, -1, 44);  // a signal form standing at another
        Put(10, 5, 4, KindTurnoutElement, 9);
        // Makes the cell lists from the plan as it stands, so the cells above must be in place
        // before it and the two changes below must come after it.
        TrackPlan->Reset(true, *Turnouts);
        // Turnout 7 has six cells but its count stops at the capacity. A full list therefore can't
        // be taken as complete, which is the reason for scanning in that case.
        ASSERT_EQ(Turnouts->GetCellCount(7), WISSELS::CellsPerTurnout);
        ASSERT_EQ(Turnouts->GetCellCount(8), 3);
        // The plan changes after the lists were made: a listed cell goes, another comes.
        Put(3, 3, 0);
        // The list of turnout 8 still names (1, 3), (2, 3) and (3, 3), while the plan now has it
        // in (1, 3), (2, 3) and (5, 3).
        Put(5, 3, 22, KindTurnoutElement, 8);
        window = Open(QSize(600, 300));
    }
    // Set at the end of SetUp. A failed ASSERT there makes Google Test skip the test body, so no
    // test uses it as null.
    TfrmSpoor* window = nullptr;
};

TEST_F(TurnoutRepaint, InGoAShortCellListIsUsedAndALongOneScanned) {
    window->SetMode(OperatingMode::GO);
    CellSet painted;
    Record(window, painted);
    window->RepaintTurnout(7, false, false, 0);
    // All six cells are found, more than the list can name, so the window was scanned. The request
    // key in (8, 5) is painted as well; it stays out of the second call, which passes true as the
    // third argument.
    EXPECT_EQ(painted, (CellSet{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {8, 5}}));
    Record(window, painted);
    window->RepaintTurnout(8, false, true, 0);
    // (3, 3) is painted although it no longer holds the turnout, and (5, 3) is missed: the list
    // was followed and the plan wasn't searched.
    EXPECT_EQ(painted, (CellSet{{1, 3}, {2, 3}, {3, 3}}));
}

TEST_F(TurnoutRepaint, OutsideGoAndForAllTurnoutsTheWindowIsScanned) {
    window->SetMode(OperatingMode::STOP);
    CellSet painted;
    Record(window, painted);
    window->RepaintTurnout(8, false, false, 0);
    // Its cells, the request keys and the signal that stands at turnout 8's element 9.
    EXPECT_EQ(painted, (CellSet{{1, 3}, {2, 3}, {5, 3}, {8, 5}, {9, 5}}));
    window->SetMode(OperatingMode::GO);
    Record(window, painted);
    window->RepaintTurnout(-2, true, false, 0);
    // Six cells of turnout 7, three of turnout 8, the request key and both cells of turnout 9.
    // This is a scan even in GO, as the list of turnout 8 isn't the only thing asked for.
    EXPECT_EQ(painted.size(), 6u + 3u + 1u + 2u);
}

TEST_F(TrackWindow, CellInformationGoesToTheStatusBar) {
    UsePlan(12, 8);
    TfrmSpoor* window = Open(QSize(300, 200));
    struct Case {
        int kind, element, block;
        const char* text;
    };
    // Numbers are stored from 0 and shown from 1, so element 4 reads 5 and block 41 reads 42. A
    // cell with a named kind shows its element even when it has a block, and a block number of
    // 1000 gives an empty text rather than a number.
    const Case cases[] = {
        {KindTurnoutElement, 4, -1, "Weiche (Signal) 5"},
        {53, 0, -1, "Weiche (Signal) 1"},
        {49, 2, 3, "Bahnübergang 3"},
        {KindShuntKey, 9, 3, "Taste 10"},
        {21, 1, -1, "Schaltgleis 2"},
        {25, 6, -1, "Hilfstaste 7"},
        {15, 3, 3, "Drehscheibe"},
        {0, -1, -1, ""},
        {0, -1, 41, "Block 42"},
        {0, -1, 1000, ""},
    };
    for (const Case& c : cases) {
        TrackCell cell;
        cell.Kind = static_cast<int16_t>(c.kind);
        cell.Element = static_cast<int16_t>(c.element);
        cell.Block = static_cast<int16_t>(c.block);
        window->ShowCellInfo(cell, 4, 2);
        EXPECT_EQ(main_->StatusPanelText(4).toStdString(), c.text);
    }
    // ShowCellInfo got column 4 and row 2; the panel shows the row first and counts both from 1.
    EXPECT_EQ(main_->StatusPanelText(2), " (3, 5) ");
}

TEST_F(TrackWindow, TheEstwKeysShowInTheEstwStyleWithItsSwitch) {
    UsePlan(12, 8);
    Options.DefaultAppearance.Style = static_cast<int16_t>(PanelStyle::Estw);
    Options.DefaultAppearance.EstwKeys = 1;
    TfrmSpoor* window = Open(QSize(700, 400));
    window->FormPaint();
    QPushButton* verarbeiten = window->EstwButton(0);
    EXPECT_TRUE(verarbeiten->isVisibleTo(window));
    EXPECT_EQ(verarbeiten->text(), "Verarbeiten");
    EXPECT_EQ(verarbeiten->geometry(), QRect(24, 300, 100, 25));
    EXPECT_FALSE(window->EstwButton(1)->isEnabled());
    // The second row of keys starts 3 pixels below the first: 300 + 25 + 3.
    EXPECT_EQ(window->EstwButton(3)->y(), 328);
    // These keys are placed from the right edge with the same margin of 24: key 5 starts at 576
    // and key 4 at 468, 8 pixels being left between them.
    EXPECT_EQ(window->EstwButton(5)->x(), 700 - 100 - 24);
    EXPECT_EQ(window->EstwButton(4)->x(), 700 - 100 - 24 - 100 - 8);
    EXPECT_EQ(Pixel(window, 25, 373), 0x00FF00u);                // green
    EXPECT_EQ(Pixel(window, 24 + 2 * 18, 373), Red);             // red third
    // The colour patches start every 18 pixels from x = 24. The sixth starts at 114, and x = 129
    // is the last of its 16 pixels.
    EXPECT_EQ(Pixel(window, 24 + 5 * 18 + 15, 381), 0xFF00FFu);  // magenta, 16 wide

    // The switch acts at the next paint, which is what shows or hides the keys.
    Options.DefaultAppearance.EstwKeys = 0;
    window->FormPaint();
    EXPECT_FALSE(verarbeiten->isVisibleTo(window));
}

TEST_F(TrackWindow, NotificationsFromAWorkerReachOnlyVisibleTrackWindows) {
    UsePlan(12, 8);
    Put(1, 1, 4, 0, -1, 5);
    Put(2, 2, 0, 74);
    Put(3, 3, 4);
    TfrmSpoor* shown = Open(QSize(600, 300));
    TfrmSpoor* hidden = Open(QSize(600, 300));
    TfrmSpoor* minimised = Open(QSize(600, 300));
    hidden->parentWidget()->hide();
    static_cast<QMdiSubWindow*>(minimised->parentWidget())->showMinimized();
    // Lets the hiding and minimising finish before the observers are set, so that their paints
    // aren't counted.
    QApplication::processEvents();

    struct Seen {
        CellSet cells;
        bool offGuiThread = false;
    };
    Seen seen[3];
    TfrmSpoor* windows[3] = {shown, hidden, minimised};
    for (int i = 0; i < 3; ++i) {
        // The index is captured by value because it changes with the loop, the array by reference
        // so that the test can read it. The GUI thread is noted here, while the lambda is being
        // made on it, and compared in each paint.
        windows[i]->SetCellPaintObserver([&seen, i, gui = QThread::currentThread()](int c, int r) {
            seen[i].cells.insert({c, r});
            if (QThread::currentThread() != gui) seen[i].offGuiThread = true;
        });
    }
    std::thread worker([] {
        PostBlockChanged(5);
        PostCellChanged(3, 3);
        NotifyClockChanged();
    });
    // The GUI thread waits here without handling events, so posting must not wait for an answer
    // from it. The repaints come only when ProcessUntil runs the event loop.
    worker.join();
    // One cell comes from each notification: (1, 1) from block 5, (3, 3) from the cell and (2, 2)
    // from the clock.
    ASSERT_TRUE(ProcessUntil([&] { return seen[0].cells.size() == 3; }));
    EXPECT_EQ(seen[0].cells, (CellSet{{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_FALSE(seen[0].offGuiThread);
    EXPECT_TRUE(seen[1].cells.empty());
    EXPECT_TRUE(seen[2].cells.empty());

    // Shown again, a skipped window paints all of itself.
    hidden->parentWidget()->show();
    static_cast<QMdiSubWindow*>(minimised->parentWidget())->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(seen[1].cells.size(), 12u * 8u);
    EXPECT_EQ(seen[2].cells.size(), 12u * 8u);
    // The observers refer to the local array seen, so they are removed before it goes out of
    // scope; a later paint would write into it.
    for (TfrmSpoor* window : windows)
        window->SetCellPaintObserver(nullptr);
}

TEST_F(TrackWindow, NotificationsFromAWorkerArriveInTheOrderPosted) {
    UsePlan(12, 8);
    TfrmSpoor* window = Open(QSize(600, 300));
    // A vector keeps order and repeats, both of which a CellSet would lose.
    std::vector<std::pair<int, int>> painted;
    window->SetCellPaintObserver(
        [&painted](int column, int row) { painted.emplace_back(column, row); });
    std::thread worker([] {
        // Forty cells in reading order, from (0, 0) to (3, 3), each of them different, so any
        // exchange of two notifications shows.
        for (int i = 0; i < 40; ++i)
            PostCellChanged(static_cast<int16_t>(i % 12), i / 12);
    });
    worker.join();
    ASSERT_TRUE(ProcessUntil([&] { return painted.size() == 40; }));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(painted[i], std::make_pair(i % 12, i / 12)) << i;
    window->SetCellPaintObserver(nullptr);
}

TEST_F(TrackWindow, AStartWithoutTheSavedRunStateRepaintsTheWindows) {
    UsePlan(12, 8);
    TfrmSpoor* window = Open(QSize(600, 300));
    CellSet painted;
    Record(window, painted);
    ASSERT_TRUE(main_->StartOperation(false, true));
    // The test calls no paint itself, so all 96 cells come from the start of operation.
    EXPECT_EQ(painted.size(), 12u * 8u);
    main_->StopOperation(true);
    window->SetCellPaintObserver(nullptr);
}

TEST_F(TrackWindow, TheEditButtonShowsTheClearedRunState) {
    UsePlan(12, 8);
    Put(1, 1, 4, 0, -1, 5);
    Put(2, 1, 4, 0, -1, 5);
    TfrmSpoor* window = Open(QSize(600, 300));
    Blocks->GetBlock(5)->RunFlags = RUN_OCCUPIED;
    Blocks->GetBlock(5)->RouteStatus = BRS_TRAIN;
    window->FormPaint();
    const QImage occupied = window->BackingImage().copy();

    // The button both clears the run state and repaints. The picture is saved before the next
    // FormPaint, so comparing it with that whole paint shows whether the button left any cell out
    // of date.
    main_->sbEdit->trigger();
    EXPECT_EQ(Blocks->GetBlock(5)->RunFlags, 0);
    const QImage shown = window->BackingImage().copy();
    window->FormPaint();
    EXPECT_EQ(shown, window->BackingImage());
    EXPECT_NE(shown, occupied);
}

TEST_F(TrackWindow, TheModeReachesEveryTrackWindow) {
    UsePlan(12, 8);
    // Switched off in the options, so that the 1 seen later can come only from EDIT mode.
    Options.DefaultAppearance.AlwaysShowPosition = 0;
    // The edit button without any child window opens a track window.
    EXPECT_TRUE(main_->TrackWindows().empty());
    main_->SetOperatingMode(OperatingMode::STOP);
    EXPECT_TRUE(main_->TrackWindows().empty());
    main_->sbEdit->trigger();
    ASSERT_EQ(main_->TrackWindows().size(), 1u);
    TfrmSpoor* first = main_->TrackWindows()[0];
    EXPECT_EQ(first->Mode(), OperatingMode::EDIT);
    EXPECT_EQ(first->Appearance().AlwaysShowPosition, 1);

    // A window opened while EDIT is on has to start in that mode, without waiting for the next
    // change.
    TfrmSpoor* second = main_->sbRailplanClick();
    EXPECT_EQ(second->Mode(), OperatingMode::EDIT);
    for (OperatingMode mode : {OperatingMode::GO, OperatingMode::STOP, OperatingMode::EDIT}) {
        main_->SetOperatingMode(mode);
        ASSERT_EQ(main_->TrackWindows().size(), 2u);
        EXPECT_EQ(first->Mode(), mode);
        EXPECT_EQ(second->Mode(), mode);
        EXPECT_EQ(second->Appearance().AlwaysShowPosition, mode == OperatingMode::EDIT);
    }
    // The grid shows in EDIT; outside it in style 1 only from zoom 50 on.
    const int gridX = 3 * W;
    // At zoom 40 a cell is 16 pixels wide, so the line left of column 3 is at x = 48. The zoom is
    // below 50, so the same pixel is grid in EDIT and background in STOP.
    first->SetZoom(40, 40);
    EXPECT_EQ(Pixel(first, 3 * (W * 40 / 100), 5), Grey);
    main_->SetOperatingMode(OperatingMode::STOP);
    EXPECT_EQ(Pixel(first, 3 * (W * 40 / 100), 5), Background(1));
    first->SetZoom(100, 100);
    EXPECT_EQ(Pixel(first, gridX, 5), Grey);
}

TEST_F(TrackWindow, TheWindowMenuHoldsAnEntryPerTrackWindow) {
    UsePlan(12, 8);
    TfrmSpoor* first = main_->sbRailplanClick();
    TfrmSpoor* second = main_->sbRailplanClick();
    // Reads the menu anew on each call, since the entries change as windows open and close. It
    // works on a copy of the action list and relies on the menu having a separator, which is
    // removed along with the commands before it.
    const auto entries = [&] {
        QList<QAction*> actions = main_->WindowMenu()->actions();
        // The menu's own commands, up to its separator.
        const auto separator = std::find_if(actions.begin(), actions.end(),
                                            [](QAction* item) { return item->isSeparator(); });
        actions.erase(actions.begin(), separator + 1);
        return actions;
    };
    ASSERT_EQ(entries().size(), 2);
    EXPECT_EQ(entries()[0], first->WindowMenuItem());
    EXPECT_EQ(entries()[1]->text(), "Gleisbild");
    first->WindowMenuItem()->trigger();
    EXPECT_EQ(main_->MdiArea()->activeSubWindow(), first->parentWidget());
    // Closing takes the entry out of the menu at once. The pointer first isn't used after this, as
    // its window may be gone.
    first->parentWidget()->close();
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(entries()[0], second->WindowMenuItem());
    main_->WindowMenu()->actions()[0]->trigger();  // "Neues Gleisbildfenster"
    EXPECT_EQ(main_->TrackWindows().size(), 2u);
}

TEST_F(TrackWindow, SelectionsAndRepaintsReachAllTrackWindows) {
    UsePlan(12, 8);
    main_->sbEdit->trigger();
    ASSERT_EQ(main_->TrackWindows().size(), 1u);
    TfrmSpoor* first = main_->TrackWindows()[0];
    TfrmSpoor* second = main_->sbRailplanClick();
    first->SetSelection({1, 1, 2, 2});
    second->SetSelection({0, 0, 0, 0});
    // Both windows have a selection of their own at this point, so a call that reached only the
    // active window would fail one of the two checks.
    main_->ForgetTrackWindowSelections();
    EXPECT_FALSE(first->HasSelection());
    EXPECT_FALSE(second->HasSelection());
    second->SetSelection({0, 0, 0, 0});
    main_->ClearTrackWindowSelections();
    EXPECT_FALSE(second->HasSelection());

    CellSet painted;
    Record(first, painted);
    main_->InvalidateAllWindows();
    const CellRect& visible = first->VisibleCells();
    // The visible rectangle may reach beyond the plan, so its right and bottom ends are cut to 11
    // and 7 before counting; both ends are included, hence the + 1.
    EXPECT_EQ(static_cast<int>(painted.size()),
              (std::min(visible.Right, 11) - visible.Left + 1) *
                  (std::min(visible.Bottom, 7) - visible.Top + 1));
    main_->ShowElementInfo(QStringLiteral("Block 3"));
    EXPECT_EQ(main_->StatusPanelText(4), "Block 3");
}

}  // namespace
