/*
 * Tests the signal box window, which shows named panels of the track plan behind tabs. The
 * placement arithmetic is checked first without a window, from sizes and cell ranges alone. The
 * window tests then use a 60 x 30 plan, name panels in the global store, open the window and
 * compare painted cells, zoom, offsets and the saved window layout. Events have to be processed
 * between opening and checking, because showing, resizing and painting go through Qt's event
 * queue.
 */
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTabBar>

#include "TrackWindowFixture.h"
#include "model/Seinhuis.h"
#include "model/WindowLayout.h"
#include "ui/Seinhuiswin.h"

namespace {

// The tab bar takes this height from the top of the client area, so vertical offsets start below
// it and the space left for a panel is smaller by it.
constexpr int Tab = TfrmSeinhuis::TabBarHeight;

TEST(PanelPlacementArithmetic, EachPlacementPutsThePanelWhereItsOptionSays) {
    struct Case {
        const char* name;
        int placement;
        QSize client;
        CellRect cells;
        PanelPlacement expected;
    };
    const QSize cell(16, 16);
    const QSize symbol(32, 32);
    // Both corners belong to the range: columns 5 to 24 are 20 and rows 2 to 11 are 10, which at
    // 16 pixels a cell makes 320 x 160.
    const CellRect twentyByTen{5, 2, 24, 11};
    // The expected values are both offsets, both zooms and a window size where one is wanted. In
    // the small window (301 - 320) / 2 gives -9, as integer division drops the fraction towards
    // zero. Zooming divides by last minus first cell, 19 and 9 here, and uses the smaller result
    // for both directions. One row or one column would divide by zero and a zero-size window would
    // give zoom 0, so these keep 50.
    const Case cases[] = {
        {"top left", PLACEMENT_TOP_LEFT, {500, 300}, twentyByTen, {0, Tab, 50, 50, {}}},
        {"unknown value", 9, {500, 300}, twentyByTen, {0, Tab, 50, 50, {}}},
        {"centred", PLACEMENT_CENTRE, {500, 300}, twentyByTen,
         {(500 - 320) / 2, (300 - Tab - 160) / 2 + Tab, 50, 50, {}}},
        {"centred in a window too small", PLACEMENT_CENTRE, {301, 150}, twentyByTen,
         {-9, (150 - Tab - 160) / 2 + Tab, 50, 50, {}}},
        {"window fitted", PLACEMENT_FIT_WINDOW, {500, 300}, twentyByTen,
         {0, Tab, 50, 50, QSize(320, 160 + Tab)}},
        // 640 * 100 / 19 / 32 = 105, (300 - 25) * 100 / 9 / 32 = 95
        {"plan zoomed", PLACEMENT_ZOOM_PLAN, {640, 300}, twentyByTen, {0, Tab, 95, 95, {}}},
        {"one row zoomed", PLACEMENT_ZOOM_PLAN, {640, 300}, {5, 2, 24, 2}, {0, Tab, 50, 50, {}}},
        {"one column zoomed", PLACEMENT_ZOOM_PLAN, {640, 300}, {5, 2, 5, 11}, {0, Tab, 50, 50, {}}},
        {"zero-size window zoomed", PLACEMENT_ZOOM_PLAN, {0, 0}, twentyByTen, {0, Tab, 50, 50, {}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TfrmSeinhuis::PlacePanel(c.placement, c.client, Tab, c.cells, cell, symbol, 50, 50),
                  c.expected)
            << c.name;
    }
}

class PanelWindows : public TrackWindowTest {
  protected:
    void SetUp() override {
        TrackWindowTest::SetUp();
        UsePlan(60, 30);
        // Row 5 is filled from edge to edge, and each panel range used in these tests crosses it.
        for (int column = 0; column < 60; ++column)
            Put(column, 5, 1);
    }
    // Panel n named, showing the cells, in the Domino style (32 x 32 symbols) at `zoom`.
    static TSeinhuis& Name(int n, const std::string& name, PanelCellRect cells, int zoom = 50) {
        TSeinhuis& panel = SignalBoxPanels->Panels[n];
        panel.Name = name;
        panel.CellRect = cells;
        panel.Appearance.Style = static_cast<int16_t>(PanelStyle::Domino);
        panel.ZoomX = static_cast<int16_t>(zoom);
        panel.ZoomY = static_cast<int16_t>(zoom);
        return panel;
    }
    TfrmSeinhuis* OpenPanels() {
        TfrmSeinhuis* window = main_->sbSeinhuisClick();
        QApplication::processEvents();
        return window;
    }
};

TEST_F(PanelWindows, OnlyNamedPanelsGetTabsAndATabShowsOnlyItsPanelsCells) {
    Name(3, "Nord", {2, 4, 9, 6});
    Name(7, "Süd", {10, 0, 12, 8});
    TfrmSeinhuis* window = OpenPanels();
    ASSERT_EQ(window->TabControl()->count(), 2);
    // Tabs follow the panel numbers and skip the unnamed ones: tab 0 is panel 3, tab 1 is panel 7.
    EXPECT_EQ(window->TabControl()->tabText(0), "Nord");
    EXPECT_EQ(window->TabControl()->tabText(1), QString::fromUtf8("Süd"));
    EXPECT_EQ(window->SelectedPanel(), 3);
    EXPECT_EQ(window->windowTitle(), "Stellwerk");
    EXPECT_EQ(window->WindowKind(), TfrmSpoor::SignalBoxWindowKind);
    EXPECT_EQ(window->VisibleCells(), (CellRect{2, 4, 9, 6}));
    EXPECT_EQ(window->ZoomX(), 50);
    EXPECT_EQ(window->Appearance().Style, static_cast<int>(PanelStyle::Domino));
    EXPECT_EQ(window->CellWidth(), 16);
    // The first cell sits below the tab bar.
    EXPECT_EQ(window->OffsetY(), Tab);

    CellSet painted;
    // Attached after the first paint, so the set holds just the cells painted by the tab change.
    Record(window, painted);
    window->TabControl()->setCurrentIndex(1);
    EXPECT_EQ(window->SelectedPanel(), 7);
    ASSERT_FALSE(painted.empty());
    for (const auto& [column, row] : painted) {
        EXPECT_TRUE(column >= 10 && column <= 12 && row >= 0 && row <= 8) << column << "," << row;
    }
}

TEST_F(PanelWindows, ItsFirstShowPaintsEveryCellOfThePanelOnce) {
    // Zoom 50 keeps the panel inside the window; the window's own zoom 100 would not.
    Name(0, "Bahnhof", {0, 0, 59, 29});
    for (const int placement : {PLACEMENT_TOP_LEFT, PLACEMENT_CENTRE, PLACEMENT_FIT_WINDOW}) {
        Options.PanelPlacement = static_cast<int16_t>(placement);
        // Built by hand and not through the button, because the paint observer has to be in place
        // before the first show.
        auto* window = new TfrmSeinhuis(*main_, 0);
        QMdiSubWindow* frame = main_->MdiArea()->addSubWindow(window);
        // At zoom 50 the plan needs 60 * 16 = 960 by 30 * 16 = 480 pixels plus the tabs, so no
        // cell is cut off.
        frame->resize(1200, 800);
        std::map<std::pair<int, int>, int> paints;
        window->SetCellPaintObserver([&paints](int column, int row) { ++paints[{column, row}]; });
        frame->show();
        QApplication::processEvents();
        EXPECT_EQ(paints.size(), 60u * 30u) << "placement " << placement;
        for (const auto& [cell, count] : paints)
            EXPECT_EQ(count, 1) << cell.first << "," << cell.second << " placement " << placement;
        delete frame;
    }
}

TEST_F(PanelWindows, AWindowWithoutNamedPanelsHasNoTabAndPaintsNothingOfThePlan) {
    TfrmSeinhuis* window = main_->sbSeinhuisClick();
    CellSet painted;
    // Attached before events run, so cells of the first paint would be noted too.
    Record(window, painted);
    QApplication::processEvents();
    window->FormPaint();
    EXPECT_EQ(window->TabControl()->count(), 0);
    EXPECT_EQ(window->SelectedPanel(), -1);
    EXPECT_TRUE(painted.empty());
    // Its double click does nothing, in any mode.
    window->FormDblClick();
}

TEST_F(PanelWindows, FittingTheWindowGivesTheClientAreaOfThePanelAndTheTabs) {
    Options.PanelPlacement = PLACEMENT_FIT_WINDOW;
    Name(0, "Bahnhof", {5, 2, 24, 11});
    TfrmSeinhuis* window = OpenPanels();
    // The resize reaches the viewport through events, so the test waits for it. 320 x 160 is the
    // panel's 20 x 10 cells of 16 pixels.
    EXPECT_TRUE(ProcessUntil([&] { return window->viewport()->size() == QSize(320, 160 + Tab); }))
        << window->viewport()->width() << " x " << window->viewport()->height();
    EXPECT_EQ(window->TabControl()->width(), 320);
    EXPECT_FALSE(window->horizontalScrollBar()->isVisible());
}

TEST_F(PanelWindows, ZoomingThePlanFitsThePanelAndAOneRowPanelKeepsItsZoom) {
    Options.PanelPlacement = PLACEMENT_ZOOM_PLAN;
    Name(0, "Strecke", {0, 5, 59, 5}, 70);
    Name(1, "Bahnhof", {5, 2, 24, 11}, 70);
    TfrmSeinhuis* window = OpenPanels();
    // Rows 5 to 5 leave nothing to divide by, so the panel's own zoom of 70 stays.
    EXPECT_EQ(window->ZoomX(), 70);
    const QSize client = window->viewport()->size();
    window->TabControl()->setCurrentIndex(1);
    // The client size depends on the platform, so the zoom is worked out from it: pixels times
    // 100, over last minus first cell, over the 32-pixel symbol.
    const int expected = std::min(client.width() * 100 / 19 / 32,
                                  (client.height() - Tab) * 100 / 9 / 32);
    EXPECT_EQ(window->ZoomX(), expected);
    EXPECT_EQ(window->ZoomY(), expected);
}

TEST_F(PanelWindows, ScrollingATopLeftPanelMovesItsCellsAcrossThePlan) {
    Name(0, "Klein", {0, 0, 39, 19});
    TfrmSeinhuis* window = OpenPanels();
    // Too small for the panel: both scroll bars show.
    window->parentWidget()->resize(220, 150);
    QApplication::processEvents();
    EXPECT_TRUE(window->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(window->verticalScrollBar()->isVisible());
    ASSERT_TRUE(window->horizontalScrollBar()->maximum() > 0);
    // Three whole cells of 16 and 5 pixels more: the first column becomes 3, the range moves along
    // as 3 to 42, and the remaining 5 pixels show up as offset -5.
    window->horizontalScrollBar()->setValue(3 * 16 + 5);
    EXPECT_EQ(window->VisibleCells(), (CellRect{3, 0, 42, 19}));
    EXPECT_EQ(window->OffsetX(), -5);
    EXPECT_EQ(window->OffsetY(), Tab);
}

// Notes the panel numbers in a vector of the test, because SetEditors takes over the editor itself
// and the test keeps no pointer to it.
class RecordingPanelEditor : public EditorAccess {
  public:
    explicit RecordingPanelEditor(std::vector<int>& edited) : edited_(edited) {}
    bool EditPanel(int n) override {
        edited_.push_back(n);
        return true;
    }

  private:
    std::vector<int>& edited_;
};

TEST_F(PanelWindows, ADoubleClickInEditOpensThePanelsSettings) {
    std::vector<int> edited;
    main_->SetEditors(std::make_unique<RecordingPanelEditor>(edited));
    Name(4, "Ost", {0, 0, 9, 9});
    TfrmSeinhuis* window = OpenPanels();
    window->SetModeWithoutRepaint(OperatingMode::STOP);
    window->FormDblClick();
    EXPECT_TRUE(edited.empty());
    window->SetModeWithoutRepaint(OperatingMode::EDIT);
    window->FormDblClick();
    // The editor gets panel number 4, not the tab's index 0.
    EXPECT_EQ(edited, std::vector<int>{4});
    EXPECT_TRUE(window->SuppressTurnoutDrag);
}

TEST_F(PanelWindows, APanelWindowIsWrittenToTheWindowLayoutAndComesBackOnItsTab) {
    Name(0, "Nord", {0, 0, 9, 9});
    Name(2, "Mitte", {10, 0, 19, 9});
    Name(5, "Süd", {20, 0, 29, 9});
    TfrmSeinhuis* window = OpenPanels();
    window->TabControl()->setCurrentIndex(2);
    window->parentWidget()->setGeometry(30, 40, 500, 300);
    BinaryWriter out;
    main_->WriteWindowLayout(out);
    const std::vector<uint8_t> bytes = out.Bytes();
    // count, geometry, kind 5, the tab, 100 reserved zeros
    ASSERT_GE(bytes.size(), 2u + 8 + 1 + 2 + 100);
    // Two bytes of count and eight of geometry put the kind at 10 and the tab, low byte first, at
    // 11 and 12; the zeros fill 13 to 112.
    EXPECT_EQ(bytes[2 + 8], WINDOW_SIGNAL_BOX);
    EXPECT_EQ(bytes[2 + 9], 2);
    EXPECT_EQ(bytes[2 + 10], 0);
    EXPECT_TRUE(std::all_of(bytes.begin() + 13, bytes.begin() + 113, [](uint8_t b) { return b == 0; }));

    // Closes what is open, so the one window found later must come from the bytes.
    main_->MdiArea()->closeAllSubWindows();
    QApplication::processEvents();
    BinaryReader in(bytes);
    ASSERT_TRUE(main_->ReadWindowLayout(in, 18));
    const std::vector<TfrmSpoor*> windows = main_->TrackWindows();
    ASSERT_EQ(windows.size(), 1u);
    auto* restored = qobject_cast<TfrmSeinhuis*>(windows.front());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->TabIndex(), 2);
    EXPECT_EQ(restored->SelectedPanel(), 5);
    EXPECT_EQ(restored->parentWidget()->geometry(), QRect(30, 40, 500, 300));
}

}  // namespace
