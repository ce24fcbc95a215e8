/*
 * Checks the RailCom window, which ties detectors to track blocks page by page, first over a block
 * store of its own, then opened from the main window's menu. A second group sends commands to a
 * simulated unit on a pseudo-terminal and compares the bytes it got and the answers read back. The
 * window tests click the real buttons and then look at the block store, the programmed numbers and
 * the count of modified calls. Tests that change the global Options or RailComReader reset them,
 * because later tests in the same process see the same globals.
 */
#include "ui/RailComVenster.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "AnswerPrompt.h"
#include "interfaces/RailComReader.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/MessageTable.h"
#include "model/Opties.h"
#include "model/SerialPorts.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"
#include "support/SimulatedStation.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"
#include "ui/RailComConnection.h"
#include "ui/VraagNummer.h"

namespace {

struct Detector {
    int number;
    bool alsoOccupancy;
    bool operator==(const Detector&) const = default;
};

Detector DetectorOf(const TBLOKKEN& blocks, int block) {
    Detector d{0, false};
    blocks.GetDetector(block, d.number, d.alsoOccupancy);
    return d;
}

// Block 4 (shown as 5) reports to detector 3 and raises its occupancy, block 9 to detector 27;
// block 12 names detector 28 and block 2 detector 0, which the window leaves alone.
class RailComWindow : public testing::Test {
  protected:
    RailComWindow() {
        blocks_->SetDetector(4, 3, true);
        blocks_->SetDetector(9, 27, false);
        blocks_->SetDetector(12, 28, false);
        blocks_->SetDetector(2, 0, false);
    }
    void Turn(QPushButton* button, int times) {
        for (int i = 0; i < times; ++i)
            button->click();
    }

    std::unique_ptr<TBLOKKEN> blocks_ = std::make_unique<TBLOKKEN>();
    TfrmVraagNummer prompt_;
    std::vector<int> programmed_;
    int modified_ = 0;
    // Works on the store and the prompt above, and its callbacks write to programmed_ and
    // modified_, so it is declared last: members are destroyed in reverse order and the window
    // goes first.
    TfrmRailCom window_{*blocks_, prompt_, [this](int n) { programmed_.push_back(n); },
                        [this] { ++modified_; }};
};

TEST_F(RailComWindow, PagesShowTenDetectorsAndDisableTheRowsBeyondTheUnit) {
    window_.show();
    EXPECT_EQ(window_.windowTitle(), "RailCom");
    EXPECT_EQ(window_.lblRC[0]->text(), "RC Detektor 1:");
    EXPECT_EQ(window_.edRC[2]->text(), "5");
    EXPECT_TRUE(window_.cbRC[2]->isChecked());
    EXPECT_EQ(window_.edRC[0]->text(), "") << "detector 0's block is not detector 1's";
    EXPECT_FALSE(window_.btnVorig->isEnabled());
    EXPECT_TRUE(window_.btnVolgend->isEnabled());

    // The pages cover detectors 1-10, 11-20 and 21-30, so two clicks reach the last page and the
    // third lands on a disabled button, which Qt ignores.
    Turn(window_.btnVolgend, 3);  // one beyond the last page
    EXPECT_EQ(window_.Page(), TfrmRailCom::LastPage);
    EXPECT_EQ(window_.lblRC[9]->text(), "RC Detektor 30:");
    EXPECT_TRUE(window_.btnVorig->isEnabled());
    EXPECT_FALSE(window_.btnVolgend->isEnabled());
    // Row 6 of the third page is detector 2 * 10 + 6 + 1 = 27, and its block 9 is shown as 10.
    EXPECT_EQ(window_.edRC[6]->text(), "10");  // detector 27
    EXPECT_FALSE(window_.cbRC[6]->isChecked());
    EXPECT_TRUE(window_.edRC[6]->isEnabled());
    // Rows 7 to 9 would be detectors 28 to 30. The unit ends at 27, so they show a dash even
    // though block 12 names detector 28.
    for (int row = 7; row < TfrmRailCom::RowsPerPage; ++row) {
        EXPECT_EQ(window_.edRC[row]->text(), "-") << row;
        EXPECT_FALSE(window_.edRC[row]->isEnabled()) << row;
        EXPECT_FALSE(window_.cbRC[row]->isEnabled()) << row;
    }
}

TEST_F(RailComWindow, OkStoresTheRowsAndClearsTheBlocksOfEmptiedOrMovedDetectors) {
    window_.show();
    // Typed block numbers count from 1, so 8 is block 7 in the store.
    window_.edRC[0]->setText("8");
    window_.cbRC[0]->setChecked(true);
    window_.edRC[2]->clear();       // detector 3 leaves block 4
    window_.edRC[3]->setText("x");  // no number: no block
    window_.btnVolgend->click();
    window_.btnVolgend->click();
    window_.edRC[6]->setText("11");  // detector 27 moves from block 9 to block 10
    // Turning back and forth refills the rows, which must bring back the typed 11 and not the
    // stored 10.
    window_.btnVorig->click();
    window_.btnVolgend->click();
    EXPECT_EQ(window_.edRC[6]->text(), "11") << "a turned page keeps what was typed";
    window_.bntOK->click();

    EXPECT_EQ(DetectorOf(*blocks_, 7), (Detector{1, true}));
    // Block 4 lost its detector because the row was emptied, block 9 because detector 27 moved.
    // Without this clearing two blocks would name detector 27.
    EXPECT_EQ(blocks_->GetBlock(4)->Detector, DetectorNone);
    EXPECT_EQ(blocks_->GetBlock(9)->Detector, DetectorNone);
    EXPECT_EQ(DetectorOf(*blocks_, 10), (Detector{27, false}));
    // Detectors outside 1 to 27 have no editable row, so OK must leave these two blocks as they
    // were.
    EXPECT_EQ(DetectorOf(*blocks_, 12), (Detector{28, false}));
    EXPECT_EQ(DetectorOf(*blocks_, 2), (Detector{0, false}));
    // One call for the whole OK, however many rows changed.
    EXPECT_EQ(modified_, 1);
    EXPECT_FALSE(window_.isVisible());
}

TEST_F(RailComWindow, AbbruchStoresNothing) {
    window_.show();
    window_.edRC[2]->clear();
    window_.BtnAnnuleer->click();
    EXPECT_EQ(DetectorOf(*blocks_, 4), (Detector{3, true}));
    EXPECT_EQ(modified_, 0);
    EXPECT_FALSE(window_.isVisible());
}

// One answer to the number prompt and its outcome: typed without a value stands for a cancelled
// prompt, programmed lists the numbers handed to the callback, and refused says whether a message
// box must appear.
struct ProgramCase {
    const char* name;
    std::optional<QString> typed;
    std::vector<int> programmed;
    bool refused;
};

class RailComProgramming : public RailComWindow, public testing::WithParamInterface<ProgramCase> {};

TEST_P(RailComProgramming, TakesTheNumbersOfTheUnitsDetectors) {
    const ProgramCase& c = GetParam();
    RecordingMainWindow main;
    window_.show();
    AnswerNextPrompt(c.typed);
    window_.btnProgrammeer->click();
    EXPECT_EQ(programmed_, c.programmed);
    ASSERT_EQ(main.boxes.size(), c.refused ? 1u : 0u);
    if (c.refused) {
        EXPECT_EQ(main.boxes[0].text, GetMessageText(102));
    }
}

// 27 is the last number accepted and 28 is refused with a message. Zero and a cancelled prompt
// both end without programming and without a message.
INSTANTIATE_TEST_SUITE_P(
    Typed, RailComProgramming,
    testing::Values(ProgramCase{"Five", QStringLiteral("5"), {5}, false},
                    ProgramCase{"TheLastDetector", QStringLiteral("27"), {27}, false},
                    ProgramCase{"BeyondTheUnit", QStringLiteral("28"), {}, true},
                    ProgramCase{"Zero", QStringLiteral("0"), {}, false},
                    ProgramCase{"Cancelled", std::nullopt, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// "Bearbeiten" -> "RailCom" in the program's main window opens the window on the layout's
// blocks, and OK marks the layout modified.
TEST(RailComMenu, OpensTheWindowOnTheLayoutsBlocks) {
    // The inner block destroys the main window before Options is put back, so changes made while
    // it closes do not reach other tests.
    const OPTIES savedOptions = Options;
    {
        ScratchFolder folder("railcom-menu", ScratchFolder::Enter::Yes);
        THoofdForm main(nullptr, (folder.Path() / "Quorailix.cfg").string(),
                        std::vector<std::string>{"-V"});
        main.show();
        main.SetOperatingMode(OperatingMode::EDIT);
        Blocks->SetDetector(4, 3, true);
        QString shown;
        auto* timer = new QTimer(&main);
        // trigger() does not return while the modal window is open, so the timer works from inside
        // that window's event loop: it looks every 10 ms, passes over other modal widgets, reads
        // the row of detector 3 and presses OK, which lets trigger() go on.
        QObject::connect(timer, &QTimer::timeout, [&shown, timer] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* railCom = dynamic_cast<TfrmRailCom*>(window);
            if (railCom == nullptr) return;
            timer->stop();
            shown = railCom->edRC[2]->text();
            railCom->bntOK->click();
        });
        timer->start(10);
        main.findChild<QAction*>(QStringLiteral("RailCom1"))->trigger();
        EXPECT_EQ(shown, "5");
        EXPECT_NE(main.ModifiedFlags() & MODIFIED_LAYOUT, 0);
    }
    Options = savedOptions;
}

// The RailCom unit on a pseudo-terminal, as port 3 of the port file.
class RailComUnit : public testing::Test {
  protected:
    RailComUnit() {
        ports_.SetDevicePath(3, unit_.DevicePath());
        Options.RailComPort = 3;
    }
    ~RailComUnit() override {
        // Tests point this global at a reader that is a local of theirs and is gone by now, so it
        // must not stay set.
        RailComReader = nullptr;
        Options = savedOptions_;
    }

    const OPTIES savedOptions_ = Options;
    RecordingMainWindow main_;
    SimulatedStation unit_{SimulatedStation::Transport::Pty};
    SerialPortMap ports_;
};

TEST_F(RailComUnit, ProgrammingWhileTheReaderRunsUsesItsPortAndKeepsItReading) {
    TRAILCOM reader([this](int port) { return ports_.DevicePath(port); }, RailComStoreTargets());
    ASSERT_EQ(reader.OpenPort(3), 0);
    RailComReader = &reader;
    ProgramRailComDetector(ports_, 5);
    // The byte is 0x80 plus the detector number, so 85 for detector 5. It arrives a little later,
    // hence the wait.
    EXPECT_TRUE(Eventually([&] { return unit_.Received() == Hex("85"); }));
    EXPECT_TRUE(reader.IsOpen());
    // The answer names detector 3 and address 0C 35, which is 12 * 256 + 53 = 3125.
    unit_.Answer(Hex("43"), Hex("FC 03 0C 35 FF"));
    EXPECT_EQ(reader.VraagOp(3), 0);
    EXPECT_EQ(reader.Detector(3).Address.load(), 3125);
    EXPECT_TRUE(main_.boxes.empty());
}

TEST_F(RailComUnit, ProgrammingWithoutAReaderOpensTheRailComPortForItAlone) {
    ProgramRailComDetector(ports_, 7);
    EXPECT_TRUE(Eventually([&] { return unit_.Received() == Hex("87"); }));
    EXPECT_EQ(RailComReader.load(), nullptr);
    EXPECT_TRUE(main_.boxes.empty());
}

TEST_F(RailComUnit, AProgrammingPortThatFailsIsShown) {
    Options.RailComPort = 4;  // not in the port file
    ProgramRailComDetector(ports_, 7);
    ASSERT_EQ(main_.boxes.size(), 1u);
    // rfind from position 0 is a prefix test: the text after the first sentence is left open.
    EXPECT_EQ(main_.boxes[0].text.rfind("Keine Verbindung mit dem RailCom-Melder an COM 4.", 0), 0u)
        << main_.boxes[0].text;
    EXPECT_TRUE(unit_.Received().empty());
}

TEST_F(RailComUnit, TheAboutBoxAsksTheRunningReadersVersion) {
    EXPECT_FALSE(RunningRailComVersion().has_value()) << "no reader";
    TRAILCOM reader([this](int port) { return ports_.DevicePath(port); }, RailComStoreTargets());
    ASSERT_EQ(reader.OpenPort(3), 0);
    RailComReader = &reader;
    // In the answer 01 02 is the serial number 1 * 256 + 2 = 258, hex 15 is software 21 and hex 0B
    // is hardware 11.
    unit_.Expect(Hex("60"), Hex("FD 01 02 15 0B FF"));
    const std::optional<TAboutBox::RailComVersion> version = RunningRailComVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->software, 21);
    EXPECT_EQ(version->hardware, 11);
    EXPECT_EQ(version->serialNumber, 258);

    TAboutBox box;
    box.Fill("1", "2", {}, version);
    // The box shows the raw numbers as tenths, 21 as 2.1.
    EXPECT_EQ(box.RailComSoftware(), "2.1");
    EXPECT_EQ(box.RailComHardware(), "1.1");
}

}  // namespace
