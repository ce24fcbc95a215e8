// The route wizard run from the route editor on the main window's track window: what it marks
// is drawn over the plan, in every repaint, while the stores keep their state.
//
//   row 1:  ==S21==[block 1]==[block 1]==W3 (three-way)==[block 2]==

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTest>

#include "editors/InstallEditors.h"
#include "editors/Straat.h"
#include "model/Blok.h"
#include "model/Wissel.h"
#include "support/DefinedAccessory.h"
#include "ui/TrackWindowFixture.h"

namespace {

constexpr int Signal = 20, ThreeWay = 2;
constexpr int SignalColumn = 1, BlockColumn = 2, TurnoutColumn = 4, Row = 1;
constexpr int StraightTrack = 4, ThreeWayGlyph = 39, BlockSignalSubtype = 5;

class RouteWizardOnThePlan : public TrackWindowTest {
  protected:
    void SetUp() override {
        TrackWindowTest::SetUp();
        InstallEditors(*main_);
        Turnouts->SetRecord(Signal, DefinedAccessory(Signal, TURNOUT_BLOCK_SIGNAL));
        Turnouts->SetRecord(ThreeWay, DefinedAccessory(ThreeWay, TURNOUT_THREE_WAY));
        UsePlan(8, 3);
        Put(0, Row, StraightTrack, 0, -1, 0);
        Put(SignalColumn, Row, StraightTrack, KindTurnoutElement, Signal, -1,
            BlockSignalSubtype * 4 + 1);
        Put(BlockColumn, Row, StraightTrack, 0, -1, 0);
        Put(3, Row, StraightTrack, 0, -1, 0);
        Put(TurnoutColumn, Row, ThreeWayGlyph, KindTurnoutElement, ThreeWay);
        Put(5, Row, StraightTrack, 0, -1, 1);
        window_ = Open({8 * 32, 3 * 32});
        main_->sbEditClick();
        window_->SetZoom(100, 100);
        ASSERT_TRUE(ProcessUntil([this] { return window_->Mode() == OperatingMode::EDIT; }));
    }

    QRect CellArea(int column) const {
        const int w = window_->CellWidth();
        const int h = window_->CellHeight();
        return {window_->OffsetX() + (column - window_->VisibleCells().Left) * w,
                window_->OffsetY() + (Row - window_->VisibleCells().Top) * h, w, h};
    }
    void Click(int column, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(window_->viewport(), button, {}, CellArea(column).center());
        QApplication::processEvents();
    }
    // The cell as the window shows it after the posted repaints, without the frame's edge.
    QImage Inside(int column) {
        QApplication::processEvents();
        return window_->BackingImage().copy(CellArea(column).adjusted(2, 2, -2, -2));
    }
    bool Framed(int column) {
        QApplication::processEvents();
        const QRect area = CellArea(column);
        return Pixel(window_, area.left() + 1, area.center().y()) == Red &&
               Pixel(window_, area.center().x(), area.top() + 1) == Red;
    }
    // A full repaint, as scrolling or resizing makes one.
    void RenderAgain() {
        window_->SetZoom(50, 50);
        window_->SetZoom(100, 100);
    }

    TfrmSpoor* window_ = nullptr;
};

TEST_F(RouteWizardOnThePlan, MarksAreDrawnOverThePlanAndTheStoresStayAsTheyWere) {
    const WISSELGEGEVENS turnoutBefore = Turnouts->GetRecord(ThreeWay);
    const QImage blockBefore = Inside(BlockColumn);

    main_->findChild<QAction*>(QStringLiteral("Rijwegen1"))->trigger();
    auto* editor = main_->findChild<TfrmStraat*>();
    ASSERT_NE(editor, nullptr);
    editor->btnWizard->click();
    ASSERT_TRUE(main_->Editors().IsRouteWizardRunning());
    main_->sbEditRijwegClick();

    // Step 0: the start signal framed, also in a full repaint.
    EXPECT_FALSE(Framed(SignalColumn));
    Click(SignalColumn);
    EXPECT_TRUE(Framed(SignalColumn));
    RenderAgain();
    EXPECT_TRUE(Framed(SignalColumn));

    // Step 1: the three-way turnout listed and turned by right clicks, 0, 1, 2 and back to 0.
    auto* wizard = main_->findChild<QWidget*>(QStringLiteral("frmRijwegWizard"));
    ASSERT_NE(wizard, nullptr);
    wizard->findChild<QPushButton*>(QStringLiteral("btnVolgende"))->click();
    EXPECT_FALSE(Framed(SignalColumn)) << "the start signal is marked in its own step only";
    Click(TurnoutColumn);
    EXPECT_TRUE(Framed(TurnoutColumn));
    std::vector<QImage> shown{Inside(TurnoutColumn)};
    for (int click = 0; click < 3; ++click) {
        Click(TurnoutColumn, Qt::RightButton);
        shown.push_back(Inside(TurnoutColumn));
    }
    RenderAgain();
    EXPECT_TRUE(Framed(TurnoutColumn));
    EXPECT_EQ(Inside(TurnoutColumn), shown.back());
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_NE(shown[1], shown[2]);
    EXPECT_EQ(shown[3], shown[0]);

    // Step 4: a clicked block coloured as a route.
    for (int step = 0; step < 3; ++step)
        wizard->findChild<QPushButton*>(QStringLiteral("btnVolgende"))->click();
    EXPECT_FALSE(Framed(TurnoutColumn));
    Click(BlockColumn);
    const QImage blockMarked = Inside(BlockColumn);
    EXPECT_NE(blockMarked, blockBefore);

    // None of it reached the stores or the command queue.
    const WISSELGEGEVENS& turnoutNow = Turnouts->GetRecord(ThreeWay);
    EXPECT_EQ(turnoutNow.RequestedPosition.Load(), turnoutBefore.RequestedPosition.Load());
    EXPECT_EQ(turnoutNow.ActualPosition.Load(), turnoutBefore.ActualPosition.Load());
    EXPECT_EQ(turnoutNow.RouteLockCount, turnoutBefore.RouteLockCount);
    EXPECT_EQ(turnoutNow.CommandPending.Load(), 0);
    EXPECT_EQ(Blocks->GetRouteStatus(0), BRS_NONE);

    // OK ends the marks; what they showed is what the stores show in that state.
    wizard->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    EXPECT_EQ(Inside(BlockColumn), blockBefore);
    Blocks->SetRouteStatus(0, BRS_TRAIN);
    RenderAgain();
    EXPECT_EQ(Inside(BlockColumn), blockMarked);
    for (int position = 0; position < 3; ++position) {
        Turnouts->SetStateWithoutCommand(ThreeWay, position, 1);
        RenderAgain();
        EXPECT_EQ(Inside(TurnoutColumn), shown[position]) << "position " << position;
    }
    Blocks->SetRouteStatus(0, BRS_NONE);
    Turnouts->SetRecord(ThreeWay, turnoutBefore);
    editor->btnCancel->click();
}

}  // namespace
