// The loco list on the real grid, opened by the main window: its entries, its cells, the
// driving keys, its two layouts and its place in the saved window layout.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <initializer_list>
#include <string>
#include <vector>

#include "TrackWindowFixture.h"
#include "model/WindowLayout.h"
#include "operation/Lok.h"
#include "support/RecordingNetworkClient.h"
#include "ui/LokLijst.h"

namespace {

// Opens the loco list through the main window's tool windows, as a user would, and offers short
// cuts for its usual starting state. Positions are read from the MDI frame around the list, since
// that frame is what moves inside the main window's area.
class LocoList : public TrackWindowTest {
  protected:
    // Exactly these locos are defined, with DCC 28 steps.
    static void Define(std::initializer_list<int> locos) {
        // All locos share address 3, because these tests tell them apart by index. Records not
        // named here are left as they are, so a test that defines locos twice has to clear the
        // list in between.
        for (int loco : locos) {
            LocoRecord& record = *Locos->GetRecord(loco);
            record.Decoder = DECODER_DCC28;
            record.Address = 3;
        }
        Locos->ResetForOperation(true, false);
    }
    // Returns null if no frame holds a loco list. Events are processed before returning, so that
    // pending layout and paint work is done when the test starts measuring or clicking.
    TfrmLokLijst* OpenList() {
        EXPECT_TRUE(main_->ToolWindows().Show({ToolWindow::LocoList, true, true}));
        TfrmLokLijst* found = nullptr;
        for (QMdiSubWindow* frame : main_->MdiArea()->subWindowList()) {
            if (auto* window = qobject_cast<TfrmLokLijst*>(frame->widget())) found = window;
        }
        QApplication::processEvents();
        return found;
    }
    // The list with "Alle" and loco 0 selected.
    TfrmLokLijst* OpenAllOnLocoZero() {
        Define({0});
        TfrmLokLijst* window = OpenList();
        window->rbAlle->click();
        window->dgLoks->setCurrentCell(0, 1);
        window->dgLoks->setFocus();
        return window;
    }
    // Drops the direction bit, so that a test can compare plain steps whichever way the loco runs.
    static int Step(int loco) { return Locos->GetLocoTargetSpeed(loco) & SpeedStepBits; }
    static QRect FrameOf(const TfrmLokLijst* window) { return window->parentWidget()->geometry(); }
};

TEST_F(LocoList, AllShowsEveryRecordUpToTheFirstAfterTheLastLocoAtMost250) {
    struct Case {
        std::initializer_list<int> defined;
        int entries;
    };
    // With locos 0, 1 and 5 the list runs from 0 to 6, the first index after the last loco, which
    // makes 7 entries. With loco 249 the same rule would give 251, so the limit of 250 applies.
    for (const Case& c : {Case{{0, 1, 5}, 7}, Case{{249}, 250}}) {
        // Removes the locos of the case before, which would otherwise count as defined here too.
        Locos->ClearAll();
        Define(c.defined);
        TfrmLokLijst* window = OpenList();
        window->rbAlle->click();
        EXPECT_EQ(window->EntryCount(), c.entries);
        EXPECT_EQ(window->dgLoks->rowCount(), c.entries);  // the vertical layout
        EXPECT_EQ(window->LocoAt(c.entries - 1), c.entries - 1);
        EXPECT_EQ(window->LocoAt(c.entries), -1);
        window->parentWidget()->close();
    }
}

TEST_F(LocoList, TheTextCellShowsAddressAndHoursOrTheStep) {
    Define({0});
    LocoRecord& record = *Locos->GetRecord(0);
    record.Address = 3;
    Options.LocoSelectionSteers = 0;
    TfrmLokLijst* window = OpenList();
    struct Case {
        uint32_t seconds, limit;
        const char* hours;
        QColor colour;
    };
    // The running time is kept in seconds and shown in hours: 5400 / 3600 = 1.50 and 7200 / 3600 =
    // 2.00. The second case lies above its limit of 3600 seconds, which turns the text red.
    for (const Case& c :
         {Case{5400, 144000, "Bs:  1.50", Qt::black}, Case{7200, 3600, "Bs:  2.00", Qt::red}}) {
        record.RunningTime = c.seconds;
        record.RunningTimeLimit = c.limit;
        const TfrmLokLijst::TextCell cell = window->TextOf(0);
        EXPECT_EQ(cell.address, "Adr:    3");
        EXPECT_EQ(cell.hours, c.hours);
        EXPECT_EQ(cell.hoursColour, c.colour);
        EXPECT_TRUE(cell.step.isEmpty());
    }

    // Steering on swaps the hours for the step and the direction arrows, and the button writes the
    // choice back to the options.
    window->sbBesturen->click();
    EXPECT_EQ(Options.LocoSelectionSteers, 1);
    // The second argument is the current speed and the third the target, both with the direction
    // bit. With the bit set the arrow stands at the right, without it at the left.
    Locos->SetLocoStateRaw(0, SpeedDirectionBit | 12, SpeedDirectionBit | 12, 0);
    TfrmLokLijst::TextCell cell = window->TextOf(0);
    EXPECT_EQ(cell.step, "  12 ");
    EXPECT_EQ(cell.left, "   ");
    EXPECT_EQ(cell.right, ">");
    Locos->SetLocoStateRaw(0, 12, 12, 0);
    cell = window->TextOf(0);
    EXPECT_EQ(cell.left, "<");
    EXPECT_EQ(cell.right, "   ");
}

// Beside the grid the wheel scrolls the list and drives nothing.
TEST_F(LocoList, AWheelBesideTheGridScrollsTheListOneStep) {
    // Loco 249 stretches the list to its 250 entries, so that the scroll bar has a range to move
    // in.
    Define({0, 249});
    TfrmLokLijst* window = OpenList();
    window->rbAlle->click();
    QScrollBar* bar = window->dgLoks->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int before = bar->value();
    const auto wheel = [window](int delta) {
        // A point two pixels from the left and the bottom edge of the window, sent to the window
        // itself and not to the grid.
        const QPointF beside(2, window->height() - 2);
        QWheelEvent event(beside, window->mapToGlobal(beside), {}, {0, delta}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window, &event);
    };
    wheel(-120);
    // A wheel delta of 120 is one notch; turning it down gives a negative delta and raises the
    // scroll value.
    EXPECT_EQ(bar->value(), before + bar->singleStep());
    wheel(120);
    EXPECT_EQ(bar->value(), before);
    EXPECT_EQ(Step(0), 0);
}

TEST_F(LocoList, ArrowsDriveTheSelectedLocoWithinItsSteps) {
    TfrmLokLijst* window = OpenAllOnLocoZero();
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    // The last two cases sit at the ends of the 28 steps, where a further key press must neither
    // leave the range nor wrap round.
    const Case cases[] = {
        {5, Qt::Key_Right, 6}, {5, Qt::Key_Left, 4}, {28, Qt::Key_Right, 28}, {0, Qt::Key_Left, 0}};
    for (const Case& c : cases) {
        Locos->SetLocoStateRaw(0, static_cast<uint8_t>(c.from), static_cast<uint8_t>(c.from), 0);
        QTest::keyClick(window->dgLoks, c.key);
        EXPECT_EQ(Step(0), c.to) << c.from;
    }
    Locos->SetLocoStateRaw(0, SpeedDirectionBit, SpeedDirectionBit, 0);
    QTest::keyClick(window->dgLoks, Qt::Key_Space);
    EXPECT_EQ(Locos->GetLocoTargetSpeed(0) & SpeedDirectionBit, 0);
}

TEST_F(LocoList, ANetworkClientsListDrivesThroughItsClient) {
    TfrmLokLijst* window = OpenAllOnLocoZero();
    RecordingNetworkClient client;
    Options.NetworkClient = 1;
    main_->Facade().SetNetworkClient(&client);
    QTest::keyClick(window->dgLoks, Qt::Key_Right);
    QTest::keyClick(window->dgLoks, Qt::Key_Space);
    // The client is a local object while the main window lives on until the fixture is torn down,
    // so it has to be detached before the test ends.
    main_->Facade().SetNetworkClient(nullptr);
    // From step 0 the right arrow asks for step 1. Both keys end up as messages to the client, and
    // the program's own loco record keeps step 0.
    EXPECT_EQ(client.sent, (std::vector<std::string>{"LocoSpeed 0 1 0", "LocoDirection 0 99"}));
    EXPECT_EQ(Step(0), 0);
}

TEST_F(LocoList, InEditAChoiceOpensTheLocoDataAndClosesTheList) {
    std::vector<int> opened;
    Locos->SetLocoDialog([&opened](int loco, bool numberEditable, bool browseEnabled) {
        EXPECT_FALSE(numberEditable);
        EXPECT_FALSE(browseEnabled);
        opened.push_back(loco);
        return 1;
    });
    main_->SetOperatingMode(OperatingMode::EDIT);
    // With steering off, Return is a choice of a loco and not a driving key.
    Options.LocoSelectionSteers = 0;
    TfrmLokLijst* window = OpenAllOnLocoZero();
    QPointer<QWidget> frame = window->parentWidget();
    QTest::keyClick(window->dgLoks, Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<int>{0});
    // A closed frame is deleted later through a posted event. Sending those events now lets the
    // QPointer turn null at once.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
}

TEST_F(LocoList, SwitchingTheLayoutTwiceReturnsToTheEarlierPlace) {
    // The value 1 is the horizontal layout with two rows, and 0 the vertical one with two columns.
    Options.LocoSelectionLayout = 1;
    TfrmLokLijst* window = OpenList();
    const int areaWidth = main_->MdiArea()->width();
    EXPECT_EQ(FrameOf(window).topLeft(), QPoint(0, 0));
    EXPECT_EQ(window->dgLoks->rowCount(), 2);
    // Gives the horizontal layout a place of its own, which must come back after the trip through
    // the vertical one.
    window->parentWidget()->move(0, 120);

    window->sbHorizontal->click();  // vertical: at the right edge, the top kept
    EXPECT_EQ(Options.LocoSelectionLayout, 0);
    EXPECT_EQ(window->dgLoks->columnCount(), 2);
    EXPECT_EQ(FrameOf(window).top(), 0);
    // The vertical list has no earlier place yet, so it starts at the top, its right side 25
    // pixels short of the area's width.
    EXPECT_EQ(FrameOf(window).left(), areaWidth - FrameOf(window).width() - 25);
    window->parentWidget()->move(300, 0);

    // From here both layouts have a remembered place, and each switch must restore the place
    // belonging to the layout it switches to.
    window->sbHorizontal->click();
    EXPECT_EQ(FrameOf(window).topLeft(), QPoint(0, 120));
    window->sbHorizontal->click();
    EXPECT_EQ(FrameOf(window).topLeft(), QPoint(300, 0));
}

TEST_F(LocoList, TheListComesBackFromTheSavedLayoutAsKindEight) {
    TfrmLokLijst* window = OpenList();
    window->parentWidget()->move(200, 0);
    BinaryWriter out;
    main_->WriteWindowLayout(out);
    const std::vector<uint8_t> saved = out.Bytes();
    ASSERT_GT(saved.size(), 10u);
    // Two bytes of count and eight bytes of geometry come first, so the window's kind is at index
    // 10. The size check above keeps this access in range.
    EXPECT_EQ(saved[2 + 8], WINDOW_LOCO_LIST);  // after the count and the geometry

    main_->MdiArea()->closeAllSubWindows();
    // Gets rid of the old frame completely, so that the one found below can come only from the
    // saved bytes.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(main_->MdiArea()->subWindowList().isEmpty());
    BinaryReader in(saved);
    ASSERT_TRUE(main_->ReadWindowLayout(in, 18));
    ASSERT_EQ(main_->MdiArea()->subWindowList().size(), 1);
    auto* restored =
        qobject_cast<TfrmLokLijst*>(main_->MdiArea()->subWindowList().front()->widget());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(FrameOf(restored).topLeft(), QPoint(200, 0));  // the vertical layout's place
}

}  // namespace
