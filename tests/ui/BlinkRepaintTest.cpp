// The turnouts' blink phase in the real main window: one notification per phase, which the
// shown track and panel windows turn into repaints of their blinking cells only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <utility>
#include <vector>

#include "TrackWindowFixture.h"
#include "model/Seinhuis.h"
#include "model/Wissel.h"
#include "ui/Seinhuiswin.h"

namespace {

using PaintedCells = std::vector<std::pair<int, int>>;  // (column, row), in painting order

// Row 1: turnout 3 out of position (blinking) in column 2, turnout 4 in position in column 5,
// plain track between them.
constexpr int Row = 1;
constexpr int BlinkingColumn = 2, SteadyColumn = 5;
constexpr int Blinking = 3, Steady = 4;

class BlinkPhase : public TrackWindowTest {
  protected:
    void SetUp() override {
        TrackWindowTest::SetUp();
        UsePlan(8, 3);
        for (int column = 0; column < 8; ++column)
            Put(column, Row, 1);
        Define(Blinking, false);
        Define(Steady, true);
        Put(BlinkingColumn, Row, 21, KindTurnoutElement, Blinking);
        Put(SteadyColumn, Row, 21, KindTurnoutElement, Steady);
        // The turnouts' cell lists, as the start of operation builds them.
        TrackPlan->Reset(true, *Turnouts);
        TSeinhuis& panel = SignalBoxPanels->Panels[0];
        panel.Name = "Mitte";
        panel.CellRect = {0, 0, 7, 2};
        panel.Appearance.Style = static_cast<int16_t>(PanelStyle::Domino);
        main_->SetOperatingMode(OperatingMode::GO);
    }
    static void Define(int n, bool inPosition) {
        WISSELGEGEVENS record = Turnouts->GetRecord(n);
        record.Defined = 1;
        record.Type = TURNOUT_SIMPLE;
        record.PositionCount = 2;
        record.InPosition = inPosition ? 1 : 0;
        Turnouts->SetRecord(n, record);
    }

    static void Record(TfrmSpoor* window, PaintedCells& cells) {
        window->SetCellPaintObserver(
            [&cells](int column, int row) { cells.emplace_back(column, row); });
    }
};

TEST_F(BlinkPhase, ShownWindowsRepaintTheBlinkingCellsAndWindowsNotShownDoNothing) {
    TfrmSpoor* shown = Open({400, 100});
    TfrmSpoor* hidden = Open({400, 100});
    TfrmSpoor* minimised = Open({400, 100});
    TfrmSeinhuis* panel = main_->sbSeinhuisClick();
    hidden->parentWidget()->hide();
    minimised->parentWidget()->showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(Turnouts->IsBlinkingTurnout(Blinking));
    ASSERT_FALSE(Turnouts->IsBlinkingTurnout(Steady));

    const PaintedCells blinkingCell = {{BlinkingColumn, Row}};
    for (int phase = 0; phase < 2; ++phase) {
        PaintedCells inShown, inPanel, inHidden, inMinimised;
        Record(shown, inShown);
        Record(panel, inPanel);
        Record(hidden, inHidden);
        Record(minimised, inMinimised);
        Turnouts->BlinkTick();
        // One notification repaints every window, so once the shown ones have painted, the
        // others have had their turn.
        ASSERT_TRUE(ProcessUntil([&] { return !inShown.empty() && !inPanel.empty(); })) << phase;
        EXPECT_EQ(inShown, blinkingCell) << phase;
        EXPECT_EQ(inPanel, blinkingCell) << phase;
        EXPECT_TRUE(inHidden.empty()) << phase;
        EXPECT_TRUE(inMinimised.empty()) << phase;
        for (TfrmSpoor* window : {shown, hidden, minimised, static_cast<TfrmSpoor*>(panel)})
            window->SetCellPaintObserver({});
    }
}

}  // namespace
