/*
 * Runs the BiDiB node window on a real driver whose port is a simulated bus, so clicks and edits
 * are checked by what reaches the driver, the node file or the screen. The fixture opens the port,
 * plays a scripted start-up with two nodes and then builds the window on the driver. Tests change
 * the bus or the widgets and pump Qt events where the result comes later. Time is a manual clock,
 * which has to be moved for a timeout to run out.
 */
#include "interfaces/windows/OpenDccWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <memory>

#include "interfaces/BiDiBNames.h"
#include "interfaces/OpenDcc.h"
#include "support/Eventually.h"
#include "support/RecordingMainWindow.h"
#include "support/RecordingStationReports.h"
#include "support/ScratchFolder.h"
#include "support/SimulatedBiDiBBus.h"
#include "ui/AnswerBox.h"

using namespace bidib;

namespace {

// The interface (product 9, no name) and an occupancy node, class 0x40 only, product 104.
const char* const InterfaceId = "90 00 0D 09 00 00 01";
// The product is stored low byte first: 68 00 is 0x0068 = 104. The window shows the last four
// bytes in their stored order, as PID 68000002.
const char* const DetectorId = "40 00 0D 68 00 00 02";

int NoModemLines(int, int& lines) {
    lines = 0;
    return 0;
}

// Handed to Eventually as its step, because a redraw caused by a bus message needs the event loop
// to run during the wait.
void Pump() {
    QApplication::processEvents();
}

class NodeWindow : public testing::Test {
  protected:
    void SetUp() override {
        TOpenDCC::Settings settings;
        settings.NodeFilePath = nodeFile.string();
        settings.TimeSource = &clock;
        settings.Outlets.AddMessage = [](const std::string&, int) {};
        settings.Outlets.ReportDetectorLoco = [](int, int, const char*) {};
        settings.Outlets.FindLoco = [](int) { return -1; };
        settings.ModemStatus = NoModemLines;
        driver = std::make_unique<TOpenDCC>(reports, 1, settings);
        ASSERT_EQ(driver->OpenPort(bus.station.DevicePath(), 115200), 0);
        StartBus();
        window = std::make_unique<TfrmOpenDCC>(*driver);
    }
    void TearDown() override {
        // The window holds a reference to the driver, so it goes first. The pusher is alive while
        // the driver is destroyed, as the manual clock does not advance by itself.
        window.reset();
        ClockPusher pusher(clock);
        driver.reset();
    }

    // Each Expect pairs a message from the driver with the bus's reply, so the whole script must
    // be in place before StartUpBus runs. Node 0 is the interface and node 1 the detector.
    void StartBus() {
        bus.Expect(0, MSG_SYS_GET_MAGIC, "", SimulatedBus::From(0, MSG_SYS_MAGIC, "FE AF"));
        bus.RestartNumbers(0);
        bus.Expect(0, 0x09, "");
        bus.Expect(0, MSG_SYS_GET_P_VERSION, "", SimulatedBus::From(0, MSG_SYS_P_VERSION, "08 00"));
        bus.Expect(0, MSG_SYS_GET_SW_VERSION, "",
                   SimulatedBus::From(0, MSG_SYS_SW_VERSION, "03 01 00"));
        bus.Expect(0, MSG_SYS_GET_UNIQUE_ID, "",
                   SimulatedBus::From(0, MSG_SYS_UNIQUE_ID, InterfaceId));
        bus.Expect(0, MSG_NODETAB_GETALL, "", SimulatedBus::From(0, MSG_NODETAB_COUNT, "02"));
        bus.Expect(0, MSG_NODETAB_GETNEXT, "",
                   SimulatedBus::From(0, MSG_NODETAB, std::string("01 00 ") + InterfaceId));
        bus.RestartNumbers(0);
        bus.Expect(0, MSG_NODETAB_GETNEXT, "",
                   SimulatedBus::From(0, MSG_NODETAB, std::string("01 01 ") + DetectorId));
        bus.Expect(0, MSG_SYS_GET_SW_VERSION, "",
                   SimulatedBus::From(0, MSG_SYS_SW_VERSION, "03 01 00"));
        bus.Expect(0, MSG_FEATURE_GETALL, "", SimulatedBus::From(0, MSG_FEATURE_COUNT, "00"));
        bus.Expect(1, MSG_SYS_GET_SW_VERSION, "",
                   SimulatedBus::From(1, MSG_SYS_SW_VERSION, "02 00 00"));
        // Three features follow as number and value in hex: 0 is 16, 1 is 1 and 200 (C8) is 5.
        bus.Expect(1, MSG_FEATURE_GETALL, "", SimulatedBus::From(1, MSG_FEATURE_COUNT, "03"));
        bus.Expect(1, MSG_FEATURE_GETNEXT, "", SimulatedBus::From(1, MSG_FEATURE, "00 10"));
        bus.Expect(1, MSG_FEATURE_GETNEXT, "", SimulatedBus::From(1, MSG_FEATURE, "01 01"));
        bus.Expect(1, MSG_FEATURE_GETNEXT, "", SimulatedBus::From(1, MSG_FEATURE, "C8 05"));
        bus.Expect(0, MSG_SYS_ENABLE, "");
        {
            ClockPusher pusher(clock);
            ASSERT_EQ(driver->StartUpBus({}), 0);
        }
        // The closing MSG_SYS_ENABLE gets no reply, so the return of StartUpBus does not prove
        // that the bus has read it.
        ASSERT_TRUE(Eventually([&] { return bus.station.ExpectedLeft() == 0; }));
        // Sensors 16 to 47 belong to node 1. Its accessory range ends at -1, before it starts, and
        // the window shows that as 0 and 0.
        driver->SetNodeRanges(1, 0, -1, 16, 47);
    }

    // Looks the item up anew on each call, since a redraw may replace the items. Gives null if no
    // item has the address.
    QTreeWidgetItem* Item(int address) const {
        for (QTreeWidgetItemIterator it(window->Tree()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == address) return *it;
        return nullptr;
    }
    // Changing the current item also makes the window check and store the range edits of the node
    // being left.
    void Select(int address) { window->Tree()->setCurrentItem(Item(address)); }

    ScratchFolder folder{"nodewindow"};
    std::filesystem::path nodeFile = folder / "Anlage.bidib";
    RecordingMainWindow mainWindow;
    ManualClock clock;
    RecordingStationReports reports{1};
    SimulatedBus bus;
    std::unique_ptr<TOpenDCC> driver;
    std::unique_ptr<TfrmOpenDCC> window;
};

TEST_F(NodeWindow, ShowsTheNodesWithTheirNamesClassesAndNamedFeatures) {
    window->show();
    ASSERT_NE(Item(0), nullptr);
    ASSERT_NE(Item(1), nullptr);
    EXPECT_EQ(Item(0)->text(0), QStringLiteral("0: (unbekannt) (VID: 0D PID: 09000001)"));
    EXPECT_EQ(Item(1)->parent(), Item(0));
    EXPECT_EQ(Item(1)->text(0), QStringLiteral("1: OpenDCC GBMBoost (VID: 0D PID: 68000002)"));

    Select(1);
    EXPECT_EQ(window->Details()->title(), QStringLiteral("OpenDCC GBMBoost"));
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(window->ClassBox(bit)->isChecked(), bit == 6);
    EXPECT_FALSE(window->FirstAccessoryEdit()->isEnabled());
    EXPECT_EQ(window->FirstAccessoryEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(window->LastAccessoryEdit()->text(), QStringLiteral("0"));
    EXPECT_TRUE(window->FirstSensorEdit()->isEnabled());
    EXPECT_EQ(window->FirstSensorEdit()->text(), QStringLiteral("16"));
    EXPECT_EQ(window->LastSensorEdit()->text(), QStringLiteral("47"));

    QTableWidget* grid = window->Features();
    // A cell that was never filled has no item and reads as empty text.
    const auto cell = [grid](int row, int column) {
        return grid->item(row, column) ? grid->item(row, column)->text() : QString();
    };
    // Row 0 holds the headings, so the first feature read is in row 1.
    EXPECT_EQ(cell(0, 1), QStringLiteral("Feature"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("FEATURE_BM_SIZE"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("16"));
    EXPECT_EQ(cell(2, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(3, 0), QString());  // feature 200 has no name
}

TEST_F(NodeWindow, ALostOrFoundNodeRedrawsTheTreeThroughTheGuiThread) {
    window->show();
    ASSERT_TRUE(Item(1)->data(0, TfrmOpenDCC::PresentRole).toBool());
    // The first byte is the node table's version: 1 at start-up, 2 for this loss and 3 for the
    // return below. A lost node keeps its item and only its PresentRole turns false.
    bus.station.Push(SimulatedBus::From(0, MSG_NODE_LOST, std::string("02 01 ") + DetectorId));
    EXPECT_TRUE(Eventually(
        [&] { return Item(1) && !Item(1)->data(0, TfrmOpenDCC::PresentRole).toBool(); }, Pump));

    // Selected before the node returns, so that the redraw has a selection to keep.
    Select(1);
    bus.station.Push(SimulatedBus::From(0, MSG_NODE_NEW, std::string("03 01 ") + DetectorId));
    EXPECT_TRUE(Eventually(
        [&] { return Item(1) && Item(1)->data(0, TfrmOpenDCC::PresentRole).toBool(); }, Pump));
    EXPECT_EQ(window->Tree()->currentItem(), Item(1));  // the selection stays
}

TEST_F(NodeWindow, ARemovedNodeIsWrittenFreeWhenTheWindowCloses) {
    window->show();
    Select(1);
    // The item leaves the tree at once. The file is read only after OK, where the node's record
    // remains, marked free and with its ranges set to 0.
    window->RemoveButton()->click();
    EXPECT_EQ(Item(1), nullptr);
    window->OkButton()->click();
    EXPECT_FALSE(window->isVisible());

    BiDiBNodeTable stored;
    ASSERT_EQ(ReadBiDiBNodeFile(nodeFile.string(), stored), 0);
    EXPECT_EQ(stored[1].Address, BiDiBNode::FreeAddress);
    EXPECT_EQ(stored[1].FirstSensor, 0);
    EXPECT_EQ(stored[1].LastSensor, 0);
    EXPECT_EQ(stored[1].FirstAccessory, 0);
    EXPECT_EQ(stored[1].LastAccessory, 0);
}

TEST_F(NodeWindow, RangeEditsAreCheckedBeforeTheyReachTheNode) {
    window->show();
    Select(1);
    window->FirstSensorEdit()->setText(QStringLiteral("100"));
    window->LastSensorEdit()->setText(QStringLiteral("3000"));
    std::string message;
    // Must be set up before Select, which brings up the message box.
    AnswerNextBox(QMessageBox::Ok, &message);
    Select(0);
    // The refused range keeps node 1 selected and leaves the driver's 16 to 47 alone. The typed
    // 100 stays in its field, so correcting the last sensor to 163 is enough below.
    EXPECT_EQ(window->SelectedNode(), 1);
    EXPECT_NE(message.find("2079"), std::string::npos) << message;
    EXPECT_EQ(driver->Node(1).LastSensor, 47);

    window->LastSensorEdit()->setText(QStringLiteral("163"));
    Select(0);
    EXPECT_EQ(window->SelectedNode(), 0);
    EXPECT_EQ(driver->Node(1).FirstSensor, 100);
    EXPECT_EQ(driver->Node(1).LastSensor, 163);
}

TEST_F(NodeWindow, AFailedWriteOfTheNodeFileIsShown) {
    window->show();
    std::filesystem::create_directory(nodeFile);  // a folder cannot be replaced by the file
    window->OkButton()->click();
    ASSERT_FALSE(mainWindow.boxes.empty());
    // Only the start and end are compared, leaving out the part between them.
    EXPECT_TRUE(mainWindow.boxes.back().text.starts_with("Fehler "));
    EXPECT_TRUE(mainWindow.boxes.back().text.ends_with(" beim Speichern der BiDiB Konfiguration."));
}

TEST_F(NodeWindow, AFeatureReadWithoutAnswerShowsTheTimeout) {
    window->show();
    Select(1);
    window->FeatureEdit()->setText(QStringLiteral("1"));
    // The script has no reply for this read, so the field stays at "-" and the button stays
    // disabled until the timeout.
    window->ReadFeatureButton()->click();
    EXPECT_EQ(window->FeatureValueEdit()->text(), QStringLiteral("-"));
    EXPECT_FALSE(window->ReadFeatureButton()->isEnabled());
    // The clock may move only once the driver is waiting on it; an earlier advance could pass
    // before the timeout is being counted.
    ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() > 0; }));
    clock.Advance(TOpenDCC::FeatureTimeoutMs);
    EXPECT_TRUE(Eventually(
        [&] { return window->FeatureValueEdit()->text() == QStringLiteral("#258"); }, Pump));
    EXPECT_TRUE(window->ReadFeatureButton()->isEnabled());
}

TEST(BiDiBProducts, AreFoundByNumber) {
    EXPECT_STREQ(GetBiDiBProductName(0x0068), "OpenDCC GBMBoost");
    EXPECT_STREQ(GetBiDiBProductName(32769), "BiDiB-RF-Basis-Bootloader");
    // An unknown number gives a placeholder text, not null.
    EXPECT_STREQ(GetBiDiBProductName(9), "(unbekannt)");
}

}  // namespace
