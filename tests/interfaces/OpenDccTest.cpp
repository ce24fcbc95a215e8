/*
 * Runs the BiDiB driver TOpenDCC against a simulated bus and checks both directions: what it sends
 * for a command and what it makes of messages from the nodes. A test scripts request and reply
 * pairs on the bus, calls the driver, then compares results, report lines, messages and feedback
 * bytes. In the fixture the port is opened first, and StartBus must run before commands are sent,
 * since it has the node table read and sets the address ranges that route them. The fixture's time
 * is a manual clock, so a time-out comes when a test moves it. The last two tests do without the
 * fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/BiDiBFraming.h"
#include "interfaces/BiDiBMessages.h"
#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Meld.h"
#include "interfaces/OpenDcc.h"
#include "operation/Lok.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingStationReports.h"
#include "support/ScratchFolder.h"
#include "support/SimulatedBiDiBBus.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

using namespace bidib;

namespace {

// What the driver told the messages window and the block store, and its node-table changes.
class RecordedOutlets {
  public:
    // The functions returned here hold a pointer to this object, so it must outlive the driver
    // that receives them. They can be called by the driver's reader while the test's thread looks
    // at the lists, hence the lock and the atomic counter.
    BiDiBOutlets Make() {
        BiDiBOutlets outlets;
        outlets.AddMessage = [this](const std::string& text, int level) {
            std::lock_guard lock(mutex_);
            messages_.push_back(std::to_string(level) + " " + text);
        };
        outlets.ReportDetectorLoco = [this](int sensor, int address, const char* tag) {
            std::lock_guard lock(mutex_);
            detections_.push_back(std::to_string(sensor) + " " + std::to_string(address) + " " +
                                  tag);
        };
        // Address 3 is loco index 6, other addresses are unknown. A lost loco with address 3
        // therefore shows up as "Lok 7", index plus one, and one with address 4 gives no message.
        outlets.FindLoco = [](int address) { return address == 3 ? 6 : -1; };
        outlets.NodeTableChanged = [this] { ++tableChanges; };
        return outlets;
    }
    // Returns a copy made under the lock, so a test can compare it while further messages arrive.
    std::vector<std::string> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<std::string> Detections() const {
        std::lock_guard lock(mutex_);
        return detections_;
    }
    std::atomic<int> tableChanges{0};

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    std::vector<std::string> detections_;
};

// Unique IDs of the simulated bus: the interface with its track-signal generator, an
// occupancy node with secure acknowledgement and an accessory node with switch ports.
const char* const InterfaceId = "90 00 0D 78 56 34 01";
// The first byte of a unique ID is what Class() returns: 0x40 for this node, 0x05 for the
// accessory node.
const char* const OccupancyId = "40 00 0D 11 00 00 02";
const char* const AccessoryId = "05 00 0D 22 00 00 03";

// Takes the place of the modem line query and reports success with no line set.
int NoModemLines(int, int& lines) {
    lines = 0;
    return 0;
}

class OpenDccTest : public testing::Test {
  protected:
    void SetUp() override { Make(); }
    // A wait on the manual clock ends only when the clock is moved, so the pusher must be there
    // before the driver is destroyed and stay until it is gone.
    void TearDown() override {
        ClockPusher pusher(clock);
        driver.reset();
    }

    // Also called in the middle of a test for a second connection. The node file path is the same
    // each time, so the new driver finds what the previous one wrote.
    void Make() {
        TOpenDCC::Settings settings;
        settings.NodeFilePath = (folder / "Anlage.bidib").string();
        settings.TimeSource = &clock;
        settings.Outlets = outlets.Make();
        settings.ModemStatus = NoModemLines;
        driver = std::make_unique<TOpenDCC>(reports, 1, settings);
        ASSERT_EQ(driver->OpenPort(bus.station.DevicePath(), 115200), 0);
    }

    // The start-up of a bus whose node table grows from two to three entries while it is read.
    void ScriptStartUp() {
        // The order of the expectations is the order in which the driver has to ask. An Expect
        // names the node, the message type, the data and the reply, if there is one.
        bus.Expect(0, MSG_SYS_GET_MAGIC, "", SimulatedBus::From(0, MSG_SYS_MAGIC, "FE AF"));
        bus.RestartNumbers(0);
        bus.Expect(0, 0x09, "");
        bus.Expect(0, MSG_SYS_GET_P_VERSION, "", SimulatedBus::From(0, MSG_SYS_P_VERSION, "08 00"));
        bus.Expect(0, MSG_SYS_GET_SW_VERSION, "", SimulatedBus::From(0, MSG_SYS_SW_VERSION, "03 01 00"));
        bus.Expect(0, MSG_SYS_GET_UNIQUE_ID, "",
                   SimulatedBus::From(0, MSG_SYS_UNIQUE_ID, InterfaceId));
        // The first count promises two entries. An entry consists of the table version, the node's
        // number and its unique ID.
        bus.Expect(0, MSG_NODETAB_GETALL, "", SimulatedBus::From(0, MSG_NODETAB_COUNT, "02"));
        bus.Expect(0, MSG_NODETAB_GETNEXT, "",
                   SimulatedBus::From(0, MSG_NODETAB, std::string("01 00 ") + InterfaceId));
        bus.RestartNumbers(0);  // a node placed from the table starts its numbers again
        // A count in place of the second entry says that the table has changed. The driver must
        // drop what it has read and begin again at entry 0, now with version 02 and three entries.
        bus.Expect(0, MSG_NODETAB_GETNEXT, "", SimulatedBus::From(0, MSG_NODETAB_COUNT, "03"));
        bus.Expect(0, MSG_NODETAB_GETNEXT, "",
                   SimulatedBus::From(0, MSG_NODETAB, std::string("02 00 ") + InterfaceId));
        bus.RestartNumbers(0);
        bus.Expect(0, MSG_NODETAB_GETNEXT, "",
                   SimulatedBus::From(0, MSG_NODETAB, std::string("02 01 ") + OccupancyId));
        bus.Expect(0, MSG_NODETAB_GETNEXT, "",
                   SimulatedBus::From(0, MSG_NODETAB, std::string("02 02 ") + AccessoryId));
        // With the table complete, each node in turn is asked for its software version and its
        // features. A feature count of 0 means that no MSG_FEATURE_GETNEXT may follow.
        bus.Expect(0, MSG_SYS_GET_SW_VERSION, "", SimulatedBus::From(0, MSG_SYS_SW_VERSION, "03 01 00"));
        bus.Expect(0, MSG_FEATURE_GETALL, "", SimulatedBus::From(0, MSG_FEATURE_COUNT, "00"));
        bus.Expect(1, MSG_SYS_GET_SW_VERSION, "", SimulatedBus::From(1, MSG_SYS_SW_VERSION, "02 00 00"));
        bus.Expect(1, MSG_FEATURE_GETALL, "", SimulatedBus::From(1, MSG_FEATURE_COUNT, "03"));
        // A feature reply is the feature's number and then its value. Three replies follow because
        // the count was 3; the last one has the value 0, so that FeatureOn can be tested for both
        // outcomes.
        bus.Expect(1, MSG_FEATURE_GETNEXT, "", SimulatedBus::From(1, MSG_FEATURE, "02 01"));
        bus.Expect(1, MSG_FEATURE_GETNEXT, "", SimulatedBus::From(1, MSG_FEATURE, "03 01"));
        bus.Expect(1, MSG_FEATURE_GETNEXT, "", SimulatedBus::From(1, MSG_FEATURE, "08 00"));
        bus.Expect(2, MSG_SYS_GET_SW_VERSION, "", SimulatedBus::From(2, MSG_SYS_SW_VERSION, "01 00 00"));
        bus.Expect(2, MSG_FEATURE_GETALL, "", SimulatedBus::From(2, MSG_FEATURE_COUNT, "00"));
        bus.Expect(0, MSG_SYS_ENABLE, "");
    }

    // Brings the bus to the state the other tests start from: three nodes present, the reader
    // running, and the ranges set.
    void StartBus() {
        ScriptStartUp();
        FeedbackBusSetup setup;
        // The driver writes the occupancy bits straight into this array. Its 8 bytes hold sensors
        // 0 to 63, so node 1 with sensors 16 to 47 fills bytes 2 to 5.
        setup.Bytes = feedback.data();
        setup.ByteCount = static_cast<int>(feedback.size());
        {
            // The clock is pushed only while the bus starts. After this block it stands still,
            // which lets a test decide when a command times out.
            ClockPusher pusher(clock);
            ASSERT_EQ(driver->StartUpBus(setup), 0);
        }
        // MSG_SYS_ENABLE has no reply, so StartUpBus can return before the simulated station has
        // read it. Without this wait, a test's own expectations could mix with the rest of the
        // script.
        ASSERT_TRUE(Eventually([&] { return bus.station.ExpectedLeft() == 0; }));
        // The arguments are the node, its first and last accessory, and its first and last sensor.
        // A last number below the first, as in 0 and -1, is an empty range. Turnouts 200 to 400
        // thus belong to the interface, 100 to 131 to node 2, and sensors 16 to 47 to node 1.
        driver->SetNodeRanges(0, 200, 400, 0, -1);
        driver->SetNodeRanges(1, 0, -1, 16, 47);
        driver->SetNodeRanges(2, 100, 131, 0, -1);
    }

    // Runs a command on its own thread, as the station's thread would.
    template <typename Command>
    std::future<int> Start(Command command) {
        // The future of std::async waits in its destructor until the command has ended. A command
        // that still waits on the manual clock would therefore hold up the end of the test.
        return std::async(std::launch::async, command);
    }
    // The result of a command that must not time out: the manual clock stands still.
    static int ResultOf(std::future<int>& result) {
        // Patience is real time. The -1 stands for a command that has not finished; the future
        // stays valid in that case and its thread runs on.
        if (result.wait_for(Patience) != std::future_status::ready) return -1;
        return result.get();
    }

    // The driver is declared last and so destroyed first. It uses the clock, the reports, the
    // outlets, the bus and the feedback bytes, which all have to exist until then.
    ScratchFolder folder{"opendcc"};
    ManualClock clock;
    RecordingStationReports reports{1};
    RecordedOutlets outlets;
    SimulatedBus bus;
    std::array<std::atomic<uint8_t>, 8> feedback{};
    std::unique_ptr<TOpenDCC> driver;
};

TEST_F(OpenDccTest, StartsTheBusAndReadsANodeTableThatChangesWhileItIsRead) {
    StartBus();
    EXPECT_TRUE(driver->ReaderRunning());
    EXPECT_EQ(driver->ProtocolVersion(), 8);
    EXPECT_EQ(driver->NodeCount(), 3);
    // Version 2 belongs to the second reading of the table; the entry read under version 1 must
    // leave no trace.
    EXPECT_EQ(driver->NodeTableVersion(), 2);
    EXPECT_EQ(driver->InterfaceIdentity()[0], 0x90);
    // The version bytes 03 01 00 come out as 103: the second byte times 100 plus the first.
    EXPECT_EQ(driver->Node(0).SoftwareVersion, 103);
    EXPECT_EQ(driver->Node(1).Class(), 0x40);
    EXPECT_EQ(driver->Node(2).Class(), 0x05);
    EXPECT_EQ(driver->Node(1).Present, 1);
    EXPECT_TRUE(driver->Node(1).FeatureOn(FEATURE_BM_SECACK_ON));
    EXPECT_FALSE(driver->Node(1).FeatureOn(FEATURE_BM_ADDR_DETECT_AVAILABLE));
    // The table has the entries 0 to 2. Asking for node 3 is allowed and gives a node that is not
    // present.
    EXPECT_EQ(driver->Node(3).Present, 0);
    EXPECT_GT(outlets.tableChanges.load(), 0);
    // No node file yet: the constructor said so.
    EXPECT_EQ(outlets.Messages(),
              std::vector<std::string>{"2 Fehler 2 beim Lesen der BiDiB Konfiguration."});
}

TEST_F(OpenDccTest, AnErrorReportEndsTheStartUpWithItsNumber) {
    // The error takes the place of the magic reply. Its number 5 becomes the result of StartUpBus,
    // and the reader must not be started.
    bus.Expect(0, MSG_SYS_GET_MAGIC, "", SimulatedBus::From(0, MSG_SYS_ERROR, "05"));
    ClockPusher pusher(clock);
    EXPECT_EQ(driver->StartUpBus({}), 5);
    EXPECT_FALSE(driver->ReaderRunning());
    EXPECT_EQ(outlets.Messages().back(), "1 Fehler 5 am OpenDCC Bus (5)");
}

// The clock stands still here, so a command returns only if the reply with the same state byte
// reaches it: 04 for go, 01 for stopping the locos, 00 for stop. The expectation has to be set
// before the call, as the call blocks.
TEST_F(OpenDccTest, TrackPowerAndStopAllWaitForTheirAcknowledgement) {
    StartBus();
    bus.Expect(0, MSG_CS_SET_STATE, "04", SimulatedBus::From(0, MSG_CS_STATE, "04"));
    EXPECT_EQ(driver->SendGo(), 0);
    bus.Expect(0, MSG_CS_SET_STATE, "01", SimulatedBus::From(0, MSG_CS_STATE, "01"));
    EXPECT_EQ(driver->StopAllLocos(), 0);
    bus.Expect(0, MSG_CS_SET_STATE, "00", SimulatedBus::From(0, MSG_CS_STATE, "00"));
    EXPECT_EQ(driver->SendStop(), 0);
}

// No reply is scripted for these commands, so the manual clock alone can end them.
TEST_F(OpenDccTest, AMissingAcknowledgementTimesOutOnTheClock) {
    StartBus();
    for (const auto& command : std::vector<std::function<int()>>{
             [&] { return driver->SendGo(); },
             [&] { return driver->StopAllLocos(); },
             [&] { return driver->Identify(1, true); },
         }) {
        std::future<int> result = Start(command);
        // The command must already be waiting when the clock moves. If the clock went first, the
        // deadline would be counted from the later time and the command would not end.
        ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() > 0; }));
        // One millisecond short of the limit the command must still wait; the next one ends it.
        // The 20 ms of real time give a command that returns too early the chance to show it.
        clock.Advance(TOpenDCC::AckTimeoutMs - 1);
        EXPECT_NE(result.wait_for(std::chrono::milliseconds(20)), std::future_status::ready);
        clock.Advance(1);
        EXPECT_EQ(ResultOf(result), ResultReadTimedOut);
    }
    // Declared before the future, so it still exists when the future's destructor waits for the
    // thread that writes to it.
    std::string text;
    std::future<int> version = Start([&] { return driver->GetVersion(text); });
    ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() > 0; }));
    clock.Advance(TOpenDCC::AckTimeoutMs);
    EXPECT_EQ(ResultOf(version), ResultReadTimedOut);
    // The text is set even though the call fails, so a caller can show it in either case.
    EXPECT_EQ(text, "(unbekannt)");
}

TEST_F(OpenDccTest, TheVersionComesThroughTheReaderWhileItRuns) {
    StartBus();
    // The reader takes the bytes from the port while it runs, so GetVersion has to get its reply
    // from there. Bytes 07 02 00 give 2 * 100 + 7 = 207.
    bus.Expect(0, MSG_SYS_GET_SW_VERSION, "", SimulatedBus::From(0, MSG_SYS_SW_VERSION, "07 02 00"));
    std::string text;
    EXPECT_EQ(driver->GetVersion(text), 0);
    EXPECT_EQ(text, "207");
}

// In the drive message this command becomes 03 00 for the address, low byte first, and BD for the
// speed: bit 7 set for direction 1, plus 61, which is near the middle of the range just as step 14
// is of 28.
LocoCommand Dcc28Loco(int address) {
    LocoCommand command;
    command.Address = static_cast<int16_t>(address);
    command.DecoderType = DECODER_DCC28;
    command.SpeedStep = 14;
    command.Direction = 1;
    command.ChangedMask = SpeedAndDirectionMask;
    return command;
}

// The acknowledgement holds the address and a result byte. It counts when the address is the one
// sent and the byte is 01; another address or a 00 gives ResultReplyMismatch.
TEST_F(OpenDccTest, ALocoCommandSucceedsOnlyOnItsOwnAcknowledgement) {
    StartBus();
    bus.Expect(0, MSG_CS_DRIVE, "03 00 02 01 BD 00 00 00 00",
               SimulatedBus::From(0, MSG_CS_DRIVE_ACK, "03 00 01"));
    EXPECT_EQ(driver->SendLoco(Dcc28Loco(3)), 0);
    bus.Expect(0, MSG_CS_DRIVE, "03 00 02 01 BD 00 00 00 00",
               SimulatedBus::From(0, MSG_CS_DRIVE_ACK, "04 00 01"));
    EXPECT_EQ(driver->SendLoco(Dcc28Loco(3)), TOpenDCC::ResultReplyMismatch);
    bus.Expect(0, MSG_CS_DRIVE, "03 00 02 01 BD 00 00 00 00",
               SimulatedBus::From(0, MSG_CS_DRIVE_ACK, "03 00 00"));
    EXPECT_EQ(driver->SendLoco(Dcc28Loco(3)), TOpenDCC::ResultReplyMismatch);

    LocoCommand dcc27 = Dcc28Loco(3);
    // No expectation is set for this call nor for the one after RemoveNode. Both must return by
    // themselves, since nothing answers and the clock does not move.
    dcc27.DecoderType = DECODER_DCC27;
    EXPECT_EQ(driver->SendLoco(dcc27), TOpenDCC::ResultUnsupportedDecoder);
    // Node 0 is the one that takes drive commands. Once it is removed, no node is left to carry
    // them.
    driver->RemoveNode(0);
    EXPECT_EQ(driver->SendLoco(Dcc28Loco(3)), TOpenDCC::ResultNoCarrier);
}

// The address picks the node by its range, and the kind picks the message. Address 300 lies in the
// interface's range and goes out as 2B 01, which is 299, as DCC accessories count from 0 on the
// bus. Addresses of node 2 are sent relative to its first accessory: 101 becomes 01, 103 becomes
// 03 and 100 becomes 00. For the servo port, the high byte of kind 0x0206 is sent as the first
// data byte, 02.
TEST_F(OpenDccTest, TurnoutCommandsByKindAndTheirAcknowledgements) {
    StartBus();
    struct Case {
        const char* what;
        int address, value, kind;
        uint8_t node, type;
        const char* data;
        std::vector<uint8_t> reply;
        // 0, or 29 when the reply names another number, reports an error as with state byte 80, or
        // gives a state that does not fit the command.
        int result;
    };
    for (const Case& c : {
             Case{"DCC accessory", 300, 1, 0, 0, MSG_CS_ACCESSORY, "2B 01 61 01",
                  SimulatedBus::From(0, MSG_CS_ACCESSORY_ACK, "2B 01 01"), 0},
             Case{"DCC accessory, other address acknowledged", 300, 1, 0, 0, MSG_CS_ACCESSORY,
                  "2B 01 61 01", SimulatedBus::From(0, MSG_CS_ACCESSORY_ACK, "2C 01 01"), 29},
             Case{"BiDiB accessory", 101, 1, 5, 2, MSG_ACCESSORY_SET, "01 01",
                  SimulatedBus::From(2, MSG_ACCESSORY_STATE, "01 01 02 00 00"), 0},
             Case{"BiDiB accessory reporting an error", 101, 1, 5, 2, MSG_ACCESSORY_SET, "01 01",
                  SimulatedBus::From(2, MSG_ACCESSORY_STATE, "01 01 02 80 05"), 29},
             Case{"BiDiB accessory, other number", 101, 1, 5, 2, MSG_ACCESSORY_SET, "01 01",
                  SimulatedBus::From(2, MSG_ACCESSORY_STATE, "02 01 02 00 00"), 29},
             Case{"servo port", 103, 1, 0x0206, 2, MSG_LC_OUTPUT, "02 03 01",
                  SimulatedBus::From(2, MSG_LC_STAT, "02 03 01"), 0},
             Case{"macro", 100, 2, 7, 2, MSG_LC_MACRO_HANDLE, "00 02",
                  SimulatedBus::From(2, MSG_LC_MACRO_STATE, "00 03"), 29},
         }) {
        SCOPED_TRACE(c.what);
        bus.Expect(c.node, c.type, c.data, c.reply);
        EXPECT_EQ(driver->SendTurnoutCommand(c.address, c.value, 0, c.kind), c.result);
    }
    // Address 50 lies in no node's range.
    EXPECT_EQ(driver->SendTurnoutCommand(50, 1, 0, 0), TOpenDCC::ResultNoAccessoryNode);
    // Address 110 does belong to node 2, but kind 0 asks for a DCC accessory command, which this
    // node does not carry.
    EXPECT_EQ(driver->SendTurnoutCommand(110, 1, 0, 0), TOpenDCC::ResultNoCarrier);
}

// The reader must go on serving the bus while SendLoco waits for its acknowledgement.
TEST_F(OpenDccTest, OccupancyIsMirroredWhileACommandWaits) {
    StartBus();
    // Drops the lines recorded during the start-up, so that the comparisons below see this test's
    // reports only.
    reports.Clear();
    // The generator answers only once it has seen the mirror of the occupancy report.
    bus.station.Expect(bus.Request(0, MSG_CS_DRIVE, "03 00 02 01 BD 00 00 00 00"),
                       SimulatedBus::From(1, MSG_BM_OCC, "03"));
    // This closes the chain: the drive command brings the occupancy report, and only the mirror of
    // that report brings the drive acknowledgement. A driver that held back the mirror until the
    // command was done would never get its reply.
    bus.station.Expect(bus.Request(1, MSG_BM_MIRROR_OCC, "03"),
                       SimulatedBus::From(0, MSG_CS_DRIVE_ACK, "03 00 01"));
    std::future<int> result = Start([&] { return driver->SendLoco(Dcc28Loco(3)); });
    EXPECT_EQ(ResultOf(result), 0);
    // Detector 3 of node 1 is sensor 16 + 3 = 19.
    EXPECT_EQ(reports.Lines(), std::vector<std::string>{"sensor 19 1"});

    // The data is the first detector 00, the number of detectors 0x10 = 16, and two bytes of bits
    // with detector 0 in the lowest bit.
    bus.station.Push(SimulatedBus::From(1, MSG_BM_MULTIPLE, "00 10 01 80"));
    ASSERT_TRUE(Eventually([&] { return bus.Saw(bus.Request(1, MSG_BM_MIRROR_MULTIPLE, "00 10 01 80")); }));
    // The feedback bytes count from the highest bit down. Detector 0 is sensor 16, the first in
    // byte 2, so 0x01 becomes 0x80; detector 15 is sensor 31, the last in byte 3, so 0x80 becomes
    // 0x01. No wait is needed here because the driver stores the bytes and reports the change
    // before it sends the mirror.
    EXPECT_EQ(feedback[2].load(), 0x80);
    EXPECT_EQ(feedback[3].load(), 0x01);
    EXPECT_EQ(reports.Lines().back(), "changed");
    // After a failure the command may still be waiting. Moving the clock lets it time out, as the
    // future's destructor would otherwise block the test for good.
    if (HasFailure()) clock.Advance(TOpenDCC::AckTimeoutMs);
}

TEST_F(OpenDccTest, TheReaderResyncsOnGarbageAndTakesSplitAndMultiMessagePackets) {
    StartBus();
    reports.Clear();
    const std::vector<uint8_t> occupied = SimulatedBus::From(1, MSG_BM_OCC, "04");
    std::vector<uint8_t> garbage = Hex("12 34");
    // The first four bytes of a good packet follow the garbage and the rest comes in a second
    // write, so the reader has to keep a half-read packet.
    garbage.insert(garbage.end(), occupied.begin(), occupied.begin() + 4);
    bus.station.Push(garbage);
    bus.station.Push({occupied.begin() + 4, occupied.end()});
    // Two messages in one packet, a message cut short, and a bad CRC.
    std::vector<uint8_t> two = BuildMessage(1, 0, MSG_BM_FREE, Hex("04"));
    const std::vector<uint8_t> second = BuildMessage(1, 0, MSG_BM_FREE, Hex("05"));
    two.insert(two.end(), second.begin(), second.end());
    bus.station.Push(EncodeFrame(two));
    // The length byte 05 promises five more bytes but only four follow. The frame itself is
    // intact, so it is the message length that must be checked.
    bus.station.Push(EncodeFrame(Hex("05 01 00 00 A0")));
    std::vector<uint8_t> badCrc = SimulatedBus::From(1, MSG_BM_OCC, "06");
    // The last byte of a packet is the end mark, so the one before it belongs to the checksum.
    badCrc[badCrc.size() - 2] ^= 1;
    bus.station.Push(badCrc);
    bus.station.Push(SimulatedBus::From(1, MSG_BM_OCC, "07"));
    // Packets are handled in the order they arrive. Once the report for detector 7, sensor 23, is
    // there, the broken packets before it have been dealt with, and a line for sensor 22 would
    // have shown up.
    ASSERT_TRUE(Eventually([&] { return reports.Count() >= 4; }));
    EXPECT_EQ(reports.Lines(), (std::vector<std::string>{"sensor 20 1", "sensor 20 0",
                                                         "sensor 21 0", "sensor 23 1"}));
}

TEST_F(OpenDccTest, ReportsOfLocosTurnoutsTrainNumbersAndFailures) {
    StartBus();
    reports.Clear();
    // The function byte 11 is reported as 3: 0x10, the light, moves to bit 0, and bit 0, which is
    // F1, moves to bit 1.
    bus.station.Push(SimulatedBus::From(0, MSG_CS_DRIVE_MANUAL, "03 00 02 02 00 11 00 00 00"));
    bus.station.Push(SimulatedBus::From(0, MSG_CS_ACCESSORY_MANUAL, "09 00 01"));
    bus.station.Push(SimulatedBus::From(2, MSG_ACCESSORY_NOTIFY, "01 01 02 00 00"));
    // State byte 80 marks an error and the 07 behind it is its number. This gives a message
    // instead of a turnout report.
    bus.station.Push(SimulatedBus::From(2, MSG_ACCESSORY_NOTIFY, "02 00 02 80 07"));
    // Detector 2 is sensor 18. Two addresses follow, low byte first: 03 80 is address 3 with the
    // top bit set, which is not part of the address, and E8 03 is 1000.
    bus.station.Push(SimulatedBus::From(1, MSG_BM_ADDRESS, "02 03 80 E8 03"));
    bus.station.Push(SimulatedBus::From(0, MSG_CS_DRIVE_EVENT, "03 00 01"));
    bus.station.Push(SimulatedBus::From(0, MSG_CS_DRIVE_EVENT, "04 00 01"));
    bus.station.Push(SimulatedBus::From(0, MSG_SYS_ERROR, "05"));
    // Below a sub-interface: deeper than the node table.
    bus.station.Push(EncodeFrame(Hex("06 01 02 00 00 A0 01")));
    // The count includes the message from the constructor, which the comparison below skips. The
    // fourth message comes from MSG_SYS_ERROR, so the reader has by then passed the packets pushed
    // before it.
    ASSERT_TRUE(Eventually([&] { return outlets.Messages().size() >= 4; }));
    EXPECT_EQ(reports.Lines(), (std::vector<std::string>{"loco 3 -1 0 3 0 1F 128",
                                                         "turnout 210 -1 1 1",
                                                         "turnout 101 -1 1 1"}));
    EXPECT_EQ(outlets.Detections(), (std::vector<std::string>{"18 3 OpenDCC RailCom",
                                                              "18 1000 OpenDCC RailCom"}));
    const std::vector<std::string> messages = outlets.Messages();
    EXPECT_EQ(std::vector<std::string>(messages.begin() + 1, messages.end()),
              (std::vector<std::string>{"1 Fehler 7 am OpenDCC Bus Zubehör Node 2 Nummer 2",
                                        "1 Lok 7 verloren", "1 Fehler 5 am OpenDCC Bus (5)"}));
    // Only the notification without an error is answered.
    EXPECT_TRUE(Eventually([&] { return bus.Saw(bus.Request(2, MSG_ACCESSORY_SET, "01 01")); }));
    // An absence can be tested without waiting here, because both notifications were handled
    // before the message for MSG_SYS_ERROR appeared.
    EXPECT_FALSE(bus.Saw(bus.Request(2, MSG_ACCESSORY_SET, "02 00")));
}

TEST_F(OpenDccTest, NodesLostAndNewAreAcknowledgedAndPlaced) {
    StartBus();
    // The start-up has already counted table changes, so only the difference matters.
    const int changes = outlets.tableChanges.load();
    // The data is the new table version 03, the node's number 02 and its unique ID. The
    // acknowledgement returns the version.
    bus.station.Push(SimulatedBus::From(0, MSG_NODE_LOST, std::string("03 02 ") + AccessoryId));
    ASSERT_TRUE(Eventually([&] { return bus.Saw(bus.Request(0, MSG_NODE_CHANGED_ACK, "03")); }));
    // Waited for separately, so that the test does not depend on whether the driver acknowledges
    // first or marks the node first.
    ASSERT_TRUE(Eventually([&] { return driver->Node(2).Present == 0; }));
    EXPECT_EQ(driver->SendTurnoutCommand(101, 1, 0, 5), TOpenDCC::ResultNoAccessoryNode);

    // The same unique ID returns under another number, 5. The driver has to recognise it by the ID
    // to give it back its ranges.
    bus.station.Push(SimulatedBus::From(0, MSG_NODE_NEW, std::string("04 05 ") + AccessoryId));
    ASSERT_TRUE(Eventually([&] { return bus.Saw(bus.Request(0, MSG_NODE_CHANGED_ACK, "04")); }));
    ASSERT_TRUE(Eventually([&] { return driver->Node(5).Present == 1; }));
    EXPECT_EQ(driver->Node(5).FirstAccessory, 100);  // its settings came along
    EXPECT_EQ(driver->NodeTableVersion(), 4);
    EXPECT_GE(outlets.tableChanges.load(), changes + 2);
    // Turnout 101 is now routed to node 5, still as accessory 101 - 100 = 1.
    bus.Expect(5, MSG_ACCESSORY_SET, "01 01", SimulatedBus::From(5, MSG_ACCESSORY_STATE, "01 01 02 00 00"));
    EXPECT_EQ(driver->SendTurnoutCommand(101, 1, 0, 5), 0);
}

// These calls return without a reply from the bus, so the test waits until the requests have been
// seen there.
TEST_F(OpenDccTest, PollingAsksTheOccupancyNodesAndTheClockGoesToTheInterface) {
    StartBus();
    EXPECT_EQ(driver->Polling(), FeedbackPolling::OnceAfterGo);
    EXPECT_EQ(driver->ReadFeedback(true, nullptr, 0, 0), 0);
    // The range runs from detector 0 to 0x20 = 32, the size of sensors 16 to 47. Only node 1 has
    // sensors.
    ASSERT_TRUE(Eventually([&] { return bus.Saw(bus.Request(1, MSG_BM_GET_RANGE, "00 20")); }));
    EXPECT_EQ(driver->SendClock(13, 45, 12), 0);
    // 2D is minute 45, 8D is 0x80 plus hour 13, and CC is 0xC0 plus the clock rate 12.
    ASSERT_TRUE(Eventually([&] { return bus.Saw(bus.Request(0, MSG_SYS_CLOCK, "2D 8D 41 CC")); }));
}

TEST_F(OpenDccTest, TheNodeFileKeepsTheRangesForTheNextConnection) {
    StartBus();
    ASSERT_EQ(driver->WriteNodeFile(), 0);
    {
        ClockPusher pusher(clock);
        // The old driver must be gone before Make runs. Make builds the new driver before the
        // pointer lets go of the old one, so both would exist at once.
        driver.reset();
    }
    Make();
    // The bus is not started again, so these values can only come from the file. For the same
    // reason node 2 is known by its class but not present.
    EXPECT_EQ(driver->Node(1).FirstSensor, 16);
    EXPECT_EQ(driver->Node(1).LastSensor, 47);
    EXPECT_EQ(driver->Node(2).Class(), 0x05);
    EXPECT_EQ(driver->Node(2).Present, 0);
}

// The port name NONE counts as opened without an error and messages are accepted, but starting the
// bus needs a real port and gives EBADF.
TEST(OpenDccWithoutPort, NoneStaysClosedAndSendsNothing) {
    ManualClock clock;
    RecordingStationReports reports;
    RecordedOutlets outlets;
    TOpenDCC::Settings settings;
    ScratchFolder folder("opendcc");
    settings.NodeFilePath = (folder / "none.bidib").string();
    settings.TimeSource = &clock;
    settings.Outlets = outlets.Make();
    {
        TOpenDCC driver(reports, 0, settings);
        EXPECT_EQ(driver.OpenPort("NONE", 115200), 0);
        EXPECT_EQ(driver.SendMessage(0, MSG_SYS_ENABLE), 0);
        EXPECT_EQ(driver.StartUpBus({}), EBADF);
        EXPECT_FALSE(driver.ReaderRunning());
    }
}

// The program's path: the slot's TInterface makes the driver for family 19, starts the bus
// and sends a loco and an accessory command; an occupancy report reaches the sensor store.
TEST(OpenDccStation, CommandsAndReportsThroughTheStationsInterface) {
    ScratchFolder folder("opendcc-station");
    MELD sensors;
    SensorBus sensorBus;
    sensorBus.Source = 0;
    sensorBus.ByteCount = 8;
    ASSERT_TRUE(sensors.SetBus(0, sensorBus));
    // The node file's place and the sensor store are the process's; both are given back.
    struct Restore {
        // Runs when the test is left early through an ASSERT as well. Being declared after the
        // sensors, it clears the pointer to them before they are destroyed.
        ~Restore() {
            StoresOfStations.sensors = nullptr;
            SetBiDiBLayoutFileName("");
        }
    } restore;
    SetBiDiBLayoutFileName((folder / "Anlage.zvw").string());
    StoresOfStations.sensors = &sensors;

    SimulatedBus bus;
    bus.Expect(0, MSG_SYS_GET_MAGIC, "", SimulatedBus::From(0, MSG_SYS_MAGIC, "FE AF"));
    bus.RestartNumbers(0);
    bus.Expect(0, 0x09, "");
    bus.Expect(0, MSG_SYS_GET_P_VERSION, "", SimulatedBus::From(0, MSG_SYS_P_VERSION, "08 00"));
    bus.Expect(0, MSG_SYS_GET_SW_VERSION, "", SimulatedBus::From(0, MSG_SYS_SW_VERSION, "03 01 00"));
    bus.Expect(0, MSG_SYS_GET_UNIQUE_ID, "", SimulatedBus::From(0, MSG_SYS_UNIQUE_ID, InterfaceId));
    // This table does not change while it is read, so the two entries follow each other under
    // version 01.
    bus.Expect(0, MSG_NODETAB_GETALL, "", SimulatedBus::From(0, MSG_NODETAB_COUNT, "02"));
    bus.Expect(0, MSG_NODETAB_GETNEXT, "",
               SimulatedBus::From(0, MSG_NODETAB, std::string("01 00 ") + InterfaceId));
    bus.RestartNumbers(0);
    bus.Expect(0, MSG_NODETAB_GETNEXT, "",
               SimulatedBus::From(0, MSG_NODETAB, std::string("01 01 ") + OccupancyId));
    bus.Expect(0, MSG_SYS_GET_SW_VERSION, "", SimulatedBus::From(0, MSG_SYS_SW_VERSION, "03 01 00"));
    bus.Expect(0, MSG_FEATURE_GETALL, "", SimulatedBus::From(0, MSG_FEATURE_COUNT, "00"));
    bus.Expect(1, MSG_SYS_GET_SW_VERSION, "", SimulatedBus::From(1, MSG_SYS_SW_VERSION, "02 00 00"));
    bus.Expect(1, MSG_FEATURE_GETALL, "", SimulatedBus::From(1, MSG_FEATURE_COUNT, "00"));
    bus.Expect(0, MSG_SYS_ENABLE, "");
    {
        TInterface station(TestConnection(0, bus.station.DevicePath(), FAMILY_BIDIB, 1),
                           CreateStationDriver);
        ASSERT_EQ(station.LastError(), 0);
        // The cast proves that the factory chose the right driver, and it gives access to
        // SetNodeRanges.
        auto* driver = dynamic_cast<TOpenDCC*>(station.GetDriver());
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(station.StartUpBus(), 0);
        driver->SetNodeRanges(0, 200, 400, 0, -1);
        driver->SetNodeRanges(1, 0, -1, 16, 47);

        bus.Expect(0, MSG_CS_DRIVE, "03 00 02 01 BD 00 00 00 00",
                   SimulatedBus::From(0, MSG_CS_DRIVE_ACK, "03 00 01"));
        EXPECT_EQ(station.SendLocoCommand(Dcc28Loco(3)), 0);
        bus.Expect(0, MSG_CS_ACCESSORY, "2B 01 61 01",
                   SimulatedBus::From(0, MSG_CS_ACCESSORY_ACK, "2B 01 01"));
        EXPECT_EQ(station.SendTurnoutCommand(300, 1, false, 0, 0, 0), 0);

        bus.station.Push(SimulatedBus::From(1, MSG_BM_OCC, "03"));
        // Detector 3 is sensor 19, the fourth bit from the top in byte 2, which is 0x10.
        EXPECT_TRUE(Eventually([&] { return (sensors.GetBusBytes(0)[2].load() & 0x10) != 0; }));
    }
}

}  // namespace
