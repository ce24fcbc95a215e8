/*
 * Checks TLenzInterface byte by byte against a simulated station. A test sets up the requests it
 * expects with their replies, then calls the driver, which writes a frame, waits for the answer
 * and turns it into a result code; frames the station pushes by itself come back as reports or
 * sensor bytes. A valid frame ends with the XOR of the bytes before it, with the FF FE header left
 * out, as in 21 81 A0. The last test runs the same driver behind TInterface and its thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/LenzInterface.h"
#include "interfaces/StationTypes.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingMainWindow.h"
#include "support/RecordingStationReports.h"
#include "support/SensorRecorder.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

namespace {

const std::vector<uint8_t> Ack = Hex("01 04 05");

// A Lenz interface of a subtype on a simulated station: the pty for the serial subtypes,
// loopback TCP for the LAN one. Frames of the USB and LAN subtypes carry FF FE.
struct Lenz {
    explicit Lenz(int subtype, Clock& clock = TheSystemClock(), int byteCount = 0)
        : station(subtype == 3 ? SimulatedStation::Transport::Tcp
                               : SimulatedStation::Transport::Pty),
          driver(reports, subtype, 0, clock),
          prefix(subtype == 1 ? "" : "FF FE ") {
        const std::string host = "127.0.0.1:" + std::to_string(station.Port());
        EXPECT_EQ(driver.Open(station.DevicePath(), host, 19200), 0);
        // Zero bytes means no feedback bus, which the driver is told with a null pointer. The
        // array has four bytes, so byteCount must not exceed 4.
        EXPECT_EQ(driver.Init(byteCount > 0 ? bytes : nullptr, 1, byteCount), 0);
        // Over TCP the driver's connect may finish before the station has accepted it, and a Push
        // needs the accepted peer.
        if (subtype == 3) {
            EXPECT_TRUE(Eventually([&] { return station.HasPeer(); }));
        }
    }
    std::vector<uint8_t> Framed(const std::string& frame) const { return Hex(prefix + frame); }
    void Expect(const std::string& request, const std::string& reply) {
        // An empty reply stands for silence. It must bypass Framed, which would turn it into a
        // bare FF FE for subtypes 2 and 3.
        station.Expect(Framed(request), reply.empty() ? std::vector<uint8_t>{} : Framed(reply));
    }

    // Members are destroyed in reverse order, so the driver goes before the bytes, the reports and
    // the station it works with.
    SimulatedStation station;
    RecordingStationReports reports;
    std::atomic<uint8_t> bytes[4] = {};
    TLenzInterface driver;
    const std::string prefix;
};

template <typename Call>
int WhileAdvancing(ManualClock& clock, Call call) {
    // The call blocks on the manual clock, so it runs on a second thread while this one moves the
    // clock by 1 whenever somebody waits on it. A time-out then passes in simulated time, not in
    // real time.
    auto result = std::async(std::launch::async, call);
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        if (clock.WaitingCount() > 0) clock.Advance(1);
    }
    return result.get();
}

class LenzSubtypes : public testing::TestWithParam<int> {};

TEST_P(LenzSubtypes, AcknowledgementsDecideTheResult) {
    ManualClock clock(1000);
    Lenz lenz(GetParam(), clock);
    lenz.Expect("21 81 A0", "01 04 05");
    EXPECT_EQ(lenz.driver.SendGo(), 0);
    // The second byte is the answer code: 04 means success and becomes 0, while 07 is handed back
    // as 7.
    lenz.Expect("21 80 A1", "01 07 06");
    EXPECT_EQ(lenz.driver.SendStop(), 7) << "another code is the result";
    lenz.Expect("80 80", "");
    const int64_t start = clock.Now();
    EXPECT_EQ(WhileAdvancing(clock, [&] { return lenz.driver.StopLoco(-1); }), ResultReadTimedOut);
    // The clock is stepped while the driver wakes from its wait, so it may run a little past.
    EXPECT_GE(clock.Now() - start, TLenzInterface::AnswerWaitMs);
    EXPECT_LT(clock.Now() - start, TLenzInterface::AnswerWaitMs + 100);
}

TEST_P(LenzSubtypes, PushedBroadcastsBecomeStatuses) {
    Lenz lenz(GetParam());
    ASSERT_TRUE(lenz.station.Push(lenz.Framed("61 01 60")));
    ASSERT_TRUE(lenz.station.Push(lenz.Framed("61 82 E3")));  // no status of ours
    ASSERT_TRUE(lenz.station.Push(lenz.Framed("61 00 61")));
    ASSERT_TRUE(lenz.station.Push(lenz.Framed("81 00 81")));
    EXPECT_TRUE(Eventually([&] { return lenz.reports.Statuses().size() == 3; }));
    EXPECT_EQ(lenz.reports.Statuses(), (std::vector<int16_t>{1, 0, 2}));
}

INSTANTIATE_TEST_SUITE_P(SerialUsbAndLan, LenzSubtypes, testing::Values(1, 2, 3));

TEST(LenzInterface, LocoSequenceStopsAtTheFirstFailure) {
    Lenz lenz(1);
    // Speed and direction share one frame: 0x82 is 0x80 for the direction plus 2 for step 1 of 28.
    // In the next frame 0x11 is F0 as 0x10 plus F1 as 0x01. The reply code 2 to that frame becomes
    // the result.
    lenz.Expect("E4 12 00 03 82 77", "01 04 05");
    lenz.Expect("E4 20 00 03 11 D6", "01 02 03");
    // Speed and direction, F0, F1 and F5 changed: group 2 never goes out.
    EXPECT_EQ(lenz.driver.SendLocoCommand(3, 5, 1, true, true, 0x11, 28, 0xC0000023u), 2);
    EXPECT_EQ(lenz.station.ExpectedLeft(), 0u);
    EXPECT_EQ(lenz.station.Received(), Hex("E4 12 00 03 82 77 E4 20 00 03 11 D6"));
}

TEST(LenzInterface, AccessoriesSwitchOffTheRememberedOutput) {
    Lenz lenz(1);
    // The third byte is 0x80, plus 8 to switch on, plus twice the turnout's place in its group of
    // four, plus the output. Turnout 2 with output 1 gives 0x80 + 8 + 2 + 1 = 0x8B, and its
    // switch-off 0x83.
    lenz.Expect("52 00 88 DA", "01 04 05");
    EXPECT_EQ(lenz.driver.SendTurnoutCommand(1, 0), 0);
    lenz.Expect("52 00 80 D2", "01 04 05");
    // Before another turnout is switched, the output still on is ended, so 80 for turnout 1 goes
    // out ahead of 8B.
    lenz.Expect("52 00 8B D9", "01 04 05");
    EXPECT_EQ(lenz.driver.SendTurnoutCommand(2, 1), 0);
    lenz.Expect("52 00 83 D1", "01 04 05");
    EXPECT_EQ(lenz.driver.SendTurnoutOff(), 0);
    EXPECT_EQ(lenz.driver.SendTurnoutOff(), 0) << "nothing is on any more";
    EXPECT_EQ(lenz.station.ExpectedLeft(), 0u);
    EXPECT_EQ(lenz.station.Received().size(), 16u);
}

TEST(LenzInterface, FeedbackOnlyWhileSensorReportsAreOn) {
    Lenz lenz(1, TheSystemClock(), 2);
    // Before GO with the feedback read after GO: nothing is taken.
    lenz.reports.sensorReportsOn = false;
    ASSERT_TRUE(lenz.station.Push(Hex("42 00 41 03")));
    ASSERT_TRUE(lenz.station.Push(Hex("61 01 60")));
    // The GO broadcast follows the feedback in the same byte stream, so its status proves that the
    // feedback was already read and dropped. Without this wait a zero byte could just mean that
    // nothing had arrived yet.
    ASSERT_TRUE(Eventually([&] { return lenz.reports.Statuses().size() == 1; }));
    EXPECT_EQ(lenz.bytes[0], 0);
    lenz.reports.sensorReportsOn = true;
    ASSERT_TRUE(lenz.station.Push(Hex("42 00 41 03")));
    EXPECT_TRUE(Eventually([&] { return lenz.bytes[0] == 0x80; })) << "input 1 is the MSB";
    EXPECT_TRUE(Eventually([&] { return lenz.reports.Lines().back() == "changed"; }));
    // A bad check byte and a module beyond the bus change nothing.
    ASSERT_TRUE(lenz.station.Push(Hex("42 00 48 0B")));
    ASSERT_TRUE(lenz.station.Push(Hex("42 05 48 0F")));
    ASSERT_TRUE(lenz.station.Push(Hex("61 00 61")));
    ASSERT_TRUE(Eventually([&] { return lenz.reports.Statuses().size() == 2; }));
    // Data nibble 8 is input 4, so a wrongly accepted first frame would give 0x90 here. That frame
    // ends in 0B where the XOR is 0A; module 5 lies beyond the two bytes of the bus.
    EXPECT_EQ(lenz.bytes[0], 0x80);
    EXPECT_EQ(lenz.bytes[1], 0);
}

TEST(LenzInterface, AccessoryInformationReportsTurnoutsWithoutABus) {
    Lenz lenz(3);
    // Split inside the frame, as TCP may deliver it.
    ASSERT_TRUE(lenz.station.Push(Hex("FF FE 42 05")));
    ASSERT_TRUE(lenz.station.Push(Hex("12 55")));
    EXPECT_TRUE(Eventually([&] { return lenz.reports.Turnouts().size() == 1; }));
    // Module 5 starts at turnout 5 * 4 + 1 = 21, and bit 0x10 of 0x12 selects the upper pair, 23
    // and 24. The low bits 10 report turnout 23; the bits 00 for 24 report nothing.
    EXPECT_EQ(lenz.reports.Lines(), (std::vector<std::string>{"turnout 23 -1 1 1"}));
}

TEST(LenzInterface, FullFeedbackReadAsksBothNibbles) {
    Lenz lenz(2, TheSystemClock(), 1);
    lenz.Expect("42 00 80 C2", "42 00 41 03");
    // A broadcast of the same module does not end the wait for the answer.
    lenz.station.Expect(lenz.Framed("42 00 81 C3"), Hex("FF FD 42 00 52 10 FF FE 42 00 51 13"));
    EXPECT_EQ(lenz.driver.ReadSensors(), 0);
    // Input 1 from 41 is 0x80 and input 5 from 51 is 0x08. The broadcast's 52 is input 6 and would
    // leave 0x84 if its value stood.
    EXPECT_EQ(lenz.bytes[0], 0x88);
}

TEST(LenzInterface, SilentModuleIsToldThroughTheMainWindow) {
    RecordingMainWindow window;
    MainWindowInterface* const previous = MainWindow();
    SetMainWindow(&window);
    ManualClock clock(1000);
    {
        Lenz lenz(1, clock, 2);
        // The low nibble gets an answer; the request for the high one meets silence and runs into
        // the time-out. The message counts modules from 1, so address 0 appears there as 1.
        lenz.Expect("42 00 80 C2", "42 00 41 03");
        EXPECT_EQ(WhileAdvancing(clock, [&] { return lenz.driver.ReadSensors(); }),
                  ResultReadTimedOut);
        EXPECT_EQ(lenz.station.Received(), Hex("42 00 80 C2 42 00 81 C3"))
            << "the loop ends at the first silent module";
    }
    SetMainWindow(previous);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_NE(window.boxes[0].text.find(" 1 "), std::string::npos) << window.boxes[0].text;
    EXPECT_NE(window.boxes[0].text.find("(Fehler 258)"), std::string::npos)
        << window.boxes[0].text;
}

TEST(LenzInterface, VersionTexts) {
    struct Case {
        int subtype;
        const char* text;
    };
    for (const Case& c : {Case{1, "Lenz RS232"}, Case{3, "Lenz LAN"}}) {
        Lenz lenz(c.subtype);
        std::string text;
        EXPECT_EQ(lenz.driver.GetVersion(text), 0);
        EXPECT_EQ(text, c.text);
    }
    Lenz usb(2);
    // A version byte holds major and minor in its two nibbles: 0x36 reads 3.6 and 0x40 reads 4.0.
    usb.Expect("F0 F0", "02 36 00 34");
    usb.Expect("F1 02 F3", "F2 02 40 B0");
    std::string text;
    EXPECT_EQ(usb.driver.GetVersion(text), 0);
    EXPECT_EQ(text, "Intf: 3.6, Xpressnet: 4.0");
}

TEST(LenzInterface, KeepAliveOnlyOverLan) {
    Lenz lan(3);
    EXPECT_EQ(lan.driver.KeepAliveIntervalMs(), TLenzInterface::KeepAliveMs);
    EXPECT_EQ(lan.driver.KeepAlive(), 0);
    EXPECT_TRUE(Eventually([&] { return lan.station.Received() == Hex("FF FE F1 01 F0"); }));
    Lenz serial(1);
    EXPECT_EQ(serial.driver.KeepAliveIntervalMs(), 0);
}

// The driver as the program makes it: a station thread over loopback TCP with a feedback
// bus, its keep-alive paced by the thread.
TEST(LenzInterface, ThroughTheStationThread) {
    const OPTIES savedOptions = Options;
    MELD sensors;
    SensorRecorder recorder;
    SensorListeners listeners;
    listeners.blocks = &recorder;
    sensors.SetListeners(listeners);
    SensorBus bus;
    bus.Source = 0;
    bus.ByteCount = 2;
    bus.StartAddress = 1;
    ASSERT_TRUE(sensors.SetBus(0, bus));
    sensors.UpdateSensorByteCount();
    // The station reaches the local sensors through this global, so it is set before the station
    // is made and cleared after the inner block has destroyed it.
    StoresOfStations.sensors = &sensors;
    {
        SimulatedStation station(SimulatedStation::Transport::Tcp);
        station.Answer(Hex("FF FE 21 81 A0"), Hex("FF FE 01 04 05"));
        // Two modules with two nibbles each need four answers. They show no input occupied, so the
        // 41 pushed later is a change.
        station.Answer(Hex("FF FE 42 00 80 C2"), Hex("FF FE 42 00 40 02"));
        station.Answer(Hex("FF FE 42 00 81 C3"), Hex("FF FE 42 00 50 12"));
        station.Answer(Hex("FF FE 42 01 80 C3"), Hex("FF FE 42 01 40 03"));
        station.Answer(Hex("FF FE 42 01 81 C2"), Hex("FF FE 42 01 50 13"));
        station.Answer(Hex("FF FE E4 12 00 03 82 77"), Hex("FF FE 01 04 05"));
        station.Answer(Hex("FF FE 52 00 89 DB"), Hex("FF FE 01 04 05"));
        StationConnection connection = TestConnection(0, "", FAMILY_XPRESSNET, 3);
        connection.Host = "127.0.0.1:" + std::to_string(station.Port());
        TInterface lenz(connection, CreateStationDriver);
        ASSERT_EQ(lenz.LastError(), 0);
        ASSERT_NE(dynamic_cast<TLenzInterface*>(lenz.GetDriver()), nullptr);
        ASSERT_EQ(lenz.InitInterface(), 0);
        EXPECT_EQ(lenz.RequestGo(), 0);
        ASSERT_TRUE(Eventually([&] { return lenz.GoActive(); }));

        LocoCommand loco;
        loco.Address = 3;
        loco.DecoderType = 5;
        loco.SpeedStep = 1;
        loco.Direction = 1;
        loco.SpeedSteps = 28;
        // This bit alone sends the speed frame and no function group.
        loco.ChangedMask = 0x40000000u;
        EXPECT_EQ(lenz.SendLocoCommand(loco), 0);
        EXPECT_EQ(lenz.SendTurnoutCommand(1, 1, false, 0, 100, 1), 0);

        ASSERT_TRUE(station.Push(Hex("FF FE 42 00 41 03")));
        EXPECT_TRUE(Eventually([&] { return !recorder.Changes().empty(); }));
        EXPECT_EQ(recorder.Changes().front().second, true);
        EXPECT_TRUE(sensors.GetState(recorder.Changes().front().first) != 0);
        EXPECT_TRUE(Eventually([&] {
            // The thread sends keep-alives at its own pace among other frames, so the bytes are
            // searched and not compared as a whole.
            const std::vector<uint8_t> received = station.Received();
            const std::vector<uint8_t> keepAlive = Hex("FF FE F1 01 F0");
            return std::search(received.begin(), received.end(), keepAlive.begin(),
                               keepAlive.end()) != received.end();
        }));
        // Ends the station's work while the simulated station is still there to talk to.
        lenz.Shutdown();
    }
    StoresOfStations.sensors = nullptr;
    Options = savedOptions;
}

}  // namespace
