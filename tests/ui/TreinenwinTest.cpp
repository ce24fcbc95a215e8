// The trains window on the real grid: its cells, the double clicks on them, the drag of a
// train number onto a track window, and its place in the saved window layout.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <vector>

#include "AnswerBox.h"
#include "TrackWindowFixture.h"
#include "model/WindowLayout.h"
#include "operation/Autotrein.h"
#include "operation/Treinen.h"
#include "ui/Treinenwin.h"

namespace {

// Zero-based block index; the information box tested below names this same block as 5.
constexpr int Block = 4;

// Walks the frames of the MDI area and returns the first content widget that is a Window, or null
// when there is none. The match goes through qobject_cast, so Window must be a QObject class with
// its own meta object. The frame keeps ownership of what is returned.
template <class Window>
Window* ChildOf(const THoofdForm& main) {
    for (QMdiSubWindow* frame : main.MdiArea()->subWindowList()) {
        if (auto* window = qobject_cast<Window*>(frame->widget())) return window;
    }
    return nullptr;
}

// A window of its own on its own trains; automatic operation with a manual clock, in which
// the dwell of block 4 ends at 60 s. Train 0 "Rheingold" stands in block 4.
class TrainsWindow : public TrackWindowTest {
  protected:
    void SetUp() override {
        TrackWindowTest::SetUp();
        // Set before the reset, so whatever the reset reads from the clock is 60 s.
        now_ = DwellEnd;
        autoTrains_.ResetBlocks(true);
        // A reference into the store, not a copy: tests change the train through GetRecord and the
        // window shows the change at its next CellOf.
        TrainRecord& train = *trains_.GetRecord(0);
        train.Name = "Rheingold";
        train.Automatic = 1;
        train.Block = Block;
        // The callback stands in for the rest of the program: it only notes which train the window
        // handed on.
        window_ = std::make_unique<TfrmTreinen>(
            trains_, &autoTrains_, [this](int train) { passedOn_.push_back(train); }, QCursor());
        window_->show();
        // The clicks are aimed at positions in the grid's viewport, so the window has to be on
        // screen before a test begins.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        // The window refers to trains_ and autoTrains_ and is a widget, so it goes before the base
        // fixture takes down its own part.
        window_.reset();
        TrackWindowTest::TearDown();
    }

    // Block 4's automatic train in `state`.
    void SetBlockState(uint8_t state) {
        // Builds a whole run state by hand: one leading byte, then a state byte and a zero byte
        // for each block, 1 + 2 * BlockCount bytes in all. Every block but block 4 is written as
        // idle, so a second call replaces the first one completely.
        BinaryWriter out;
        out.Write(uint8_t{1});
        for (int block = 0; block < BlockCount; ++block) {
            out.Write(block == Block ? state : uint8_t{AUTO_IDLE});
            out.Write(uint8_t{0});
        }
        BinaryReader in(out.Bytes());
        ASSERT_TRUE(autoTrains_.ReadRunState(in, TAutoTrein::BlockStateVersion));
    }
    void DoubleClick(int row, int column) {
        const QPoint at = window_->CellRect(row, column).center();
        // The plain click has to come first: an item view takes a double click on a cell it has
        // not seen pressed as a mere press, and no double click would be reported.
        QTest::mouseClick(window_->dgTreinen->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(window_->dgTreinen->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // In milliseconds, like the clock itself.
    static constexpr int64_t DwellEnd = 60000;
    // Members are built in this order and destroyed in reverse. The clock must exist before
    // autoTrains_, whose lambda reads it, and the window comes last because it uses both stores.
    std::atomic<int64_t> now_{0};
    TAutoTrein autoTrains_{[this] { return now_.load(); }};
    TTreinen trains_;
    // Train indices in the order the window passed them on; a repeated train is kept twice.
    std::vector<int> passedOn_;
    std::unique_ptr<TfrmTreinen> window_;
};

// The wait shown is the next multiple of five above the seconds left, never the exact value: 12
// gives 15, but 10 also gives 15 and 5 gives 10.
TEST_F(TrainsWindow, ADwellingTrainShowsItsWaitInStepsOfFiveOnYellow) {
    SetBlockState(AUTO_DWELLING);
    struct Case {
        int64_t secondsLeft;
        const char* shown;
    };
    for (const Case c : {Case{12, "15"}, Case{10, "15"}, Case{5, "10"}}) {
        // For 12 seconds left the clock stands at 60000 - 12000 = 48000 ms.
        now_ = DwellEnd - c.secondsLeft * 1000;
        const TfrmTreinen::Cell cell = window_->CellOf(0, TfrmTreinen::ColumnAutomatic);
        EXPECT_EQ(cell.background, QColor(Qt::yellow)) << c.secondsLeft;
        EXPECT_EQ(cell.text, c.shown) << c.secondsLeft;
        EXPECT_EQ(cell.textColour, QColor(Qt::black));
    }
    now_ = DwellEnd;  // the dwell is over: running
    EXPECT_EQ(window_->CellOf(0, TfrmTreinen::ColumnAutomatic).background, QColor(0, 128, 0));
}

// The name is looked at first: without one the cell has the grid's colour even though the
// automatic flag is 1. With a name, flag 0 is white, flag 1 follows the state of the block, and
// the flag value 2 is red with its text in the corner.
TEST_F(TrainsWindow, TheAutomaticColumnFollowsTheTrainAndItsBlock) {
    const QColor grid(192, 220, 192);
    struct Case {
        const char* name;
        const char* trainName;
        uint8_t automatic;
        uint8_t blockState;
        QColor background;
        const char* text;
        bool atCorner;
    };
    const Case cases[] = {
        {"unnamed", "", 1, AUTO_IDLE, grid, "", false},
        {"manual", "Rheingold", 0, AUTO_IDLE, Qt::white, "", false},
        {"running", "Rheingold", 1, AUTO_DEPARTING, QColor(0, 128, 0), "", false},
        {"no route", "Rheingold", 1, AUTO_NO_ROUTE, Qt::red, "-2", false},
        {"other flag", "Rheingold", 2, AUTO_IDLE, Qt::red, "-2", true},
    };
    // Set once, before the loop, for all the cases. The running train still shows no text, so the
    // status alone does not bring up the "-2".
    trains_.SetStatus(0, TRAIN_NO_ROUTE);
    for (const Case& c : cases) {
        TrainRecord& train = *trains_.GetRecord(0);
        train.Name = c.trainName;
        train.Automatic = c.automatic;
        SetBlockState(c.blockState);
        const TfrmTreinen::Cell cell = window_->CellOf(0, TfrmTreinen::ColumnAutomatic);
        EXPECT_EQ(cell.background, c.background) << c.name;
        EXPECT_EQ(cell.text, c.text) << c.name;
        EXPECT_EQ(cell.atCorner, c.atCorner) << c.name;
    }
    // Row 7 is train index 7; the number column counts from 1.
    EXPECT_EQ(window_->CellOf(7, TfrmTreinen::ColumnNumber).text, "8");
}

TEST_F(TrainsWindow, TheInformationNamesTheTrainsBlock) {
    trains_.SetStatus(0, TRAIN_NO_ROUTE);
    std::string text;
    // Armed before the double click, because the message box is modal and the click does not
    // return until the box has been answered.
    AnswerNextBox(QMessageBox::Ok, &text);
    DoubleClick(0, TfrmTreinen::ColumnInfo);
    EXPECT_EQ(text, "Zug in Block 5: keine Fahrstrasse vorhanden");
    // Looking at the information changes nothing, so the train is not passed on.
    EXPECT_TRUE(passedOn_.empty());
}

TEST_F(TrainsWindow, ADeleteIsConfirmedBeforeTheTrainGoesAndIsPassedOn) {
    std::string asked;
    AnswerNextBox(QMessageBox::Cancel, &asked);
    DoubleClick(0, TfrmTreinen::ColumnDelete);
    EXPECT_EQ(asked, "Zug entfernen ?");
    EXPECT_EQ(trains_.GetRecord(0)->Name, "Rheingold");
    EXPECT_TRUE(passedOn_.empty());

    AnswerNextBox(QMessageBox::Ok);
    DoubleClick(0, TfrmTreinen::ColumnDelete);
    EXPECT_EQ(trains_.GetRecord(0)->Name, "");
    EXPECT_EQ(trains_.GetRecord(0)->Automatic, 0);
    // A deleted train is a record without a name, so its cell falls back to the grid's colour.
    EXPECT_EQ(window_->CellOf(0, TfrmTreinen::ColumnAutomatic).background,
              QColor(192, 220, 192));
    // One entry for two double clicks: the cancelled one passed nothing on.
    EXPECT_EQ(passedOn_, std::vector<int>{0});
}

TEST_F(TrainsWindow, AutomaticAndEditAreSwitchedByDoubleClicks) {
    std::vector<int> edited;
    trains_.SetTrainDialog([&edited](int train) {
        edited.push_back(train);
        return 1;
    });
    DoubleClick(0, TfrmTreinen::ColumnAutomatic);
    EXPECT_EQ(trains_.GetRecord(0)->Automatic, 0);
    DoubleClick(0, TfrmTreinen::ColumnEdit);
    EXPECT_EQ(edited, std::vector<int>{0});
    // One entry for the switched flag and one for the edit, whose dialog answered 1.
    EXPECT_EQ(passedOn_, (std::vector<int>{0, 0}));
}

// The program's window: opened from the main window, its train numbers dragged onto a block.
class ProgramTrainsWindow : public TrackWindowTest {
  protected:
    TfrmTreinen* OpenWindow() {
        // EXPECT rather than ASSERT, since a googletest ASSERT can only leave a function that
        // returns void. Callers therefore check the pointer for null.
        EXPECT_TRUE(main_->ToolWindows().Show({ToolWindow::Trains}));
        return ChildOf<TfrmTreinen>(*main_);
    }
};

//   col:  1        2
//   row 1 [label of block 3 ]
TEST_F(ProgramTrainsWindow, TrainTwoDraggedOntoABlockGivesItNumber1501) {
    // Six by four cells in a window of 240 by 112 pixels make a cell 40 wide and 28 high; the drop
    // point below relies on this.
    UsePlan(6, 4);
    main_->SetOperatingMode(OperatingMode::GO);
    TfrmSpoor* track = Open(QSize(240, 112));
    Put(1, 1, 4, KindBlockLabel, -1, 3);
    Put(2, 1, 4, 0, -1, 3);
    Trains->GetRecord(1)->Name = "IC 2";
    TfrmTreinen* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();

    QWidget* grid = window->dgTreinen->viewport();
    const QPoint from = window->CellRect(1, TfrmTreinen::ColumnName).center();
    // The move of 12 pixels exceeds Qt's default drag distance of 10. The gesture is used only to
    // obtain the tag; the drop is made separately by DropOn. Train index 1 travels as number 1501.
    QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(grid, from + QPoint(12, 0));
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, from + QPoint(12, 0));
    EXPECT_EQ(window->DragTag(), (TrackDragTag{DragTrainNumber, 1501}));

    // Cell (1, 1) starts at pixel (40, 28), and half a cell more gives its centre (60, 42), inside
    // the label of block 3.
    ASSERT_TRUE(DropOn(track, window->DragTag(), QPoint(40 + 20, 28 + 14)));
    EXPECT_EQ(Blocks->GetTrainNumber(3), 1501);
}

TEST_F(ProgramTrainsWindow, TheCaptionSaysWhetherAutomaticOperationRuns) {
    // Set before the window opens, so that its first caption already carries the addition for
    // stopped operation.
    AutoTrains->AutomaticMode = 0;
    TfrmTreinen* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Züge - angehalten");
    main_->ToolWindows().SetTrainsCaption("Züge");
    EXPECT_EQ(window->windowTitle(), "Züge");
}

TEST_F(ProgramTrainsWindow, TheWindowComesBackFromTheSavedLayoutAsKindSix) {
    TfrmTreinen* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    window->parentWidget()->setGeometry(30, 40, 360, 500);
    BinaryWriter out;
    main_->WriteWindowLayout(out);
    const std::vector<uint8_t> saved = out.Bytes();
    ASSERT_GT(saved.size(), 10u);
    // Two bytes of count and four 16-bit geometry values put the kind of the first entry at offset
    // 10.
    EXPECT_EQ(saved[2 + 8], WINDOW_TRAINS);  // after the count and the geometry

    main_->MdiArea()->closeAllSubWindows();
    // Closed frames are deleted by a posted event. Without sending it here the old window could
    // still be found and be taken for the restored one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(ChildOf<TfrmTreinen>(*main_), nullptr);
    BinaryReader in(saved);
    ASSERT_TRUE(main_->ReadWindowLayout(in, 18));
    TfrmTreinen* restored = ChildOf<TfrmTreinen>(*main_);
    ASSERT_NE(restored, nullptr);
    // The window keeps its place and height; the grid decides its width.
    const QRect frame = restored->parentWidget()->geometry();
    EXPECT_EQ(frame.topLeft(), QPoint(30, 40));
    EXPECT_EQ(frame.height(), 500);
}

}  // namespace
