/*
 * Runs the Z21 driver against a simulated station over UDP, first alone and then inside a
 * TInterface. A test scripts the answers to particular messages, calls the driver or the station,
 * and compares the bytes that the simulated station received and the lines in reports_ or the
 * sensor store. Locos and sensors are reached through the global StoresOfStations, so the fixtures
 * set those pointers in SetUp and clear them in TearDown, before their own stores are destroyed.
 */
#include "interfaces/Z21Interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "interfaces/Z21Protocol.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/LogCapture.h"
#include "support/RecordingStationReports.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

using namespace z21;

namespace {

// Counts the places where needle occurs in haystack. The search resumes one byte after the start
// of a match, so overlapping matches count too.
size_t CountOf(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    size_t count = 0;
    for (auto at = haystack.begin();
         (at = std::search(at, haystack.end(), needle.begin(), needle.end())) != haystack.end();
         ++at)
        ++count;
    return count;
}

// The answer to a loco request, with the high address byte fixed at 0. 0x85 is the direction bit
// 0x80 with speed code 5, and 0x10 is F0; the start-up test finds them as 4 1 1 in its report
// lines.
std::vector<uint8_t> LocoInformation(int address) {
    return XBusMessage({0xEF, 0x00, static_cast<uint8_t>(address), 0x04, 0x85, 0x10, 0, 0, 0});
}

// The length is 0x14 = 20 bytes, low byte first. FA 00 is 250, which the keep-alive test finds as
// the main current.
const std::vector<uint8_t> SystemState =
    Hex("14 00 84 00 FA 00 0A 00 F0 00 23 00 50 46 86 3D 00 00 00 00");

// A Z21 on loopback UDP that answers the version requests: X-Bus 3.0, a Z21, firmware 1.23,
// serial number 1234.
class Z21OnUdp : public testing::Test {
  protected:
    // Version digits are packed two to a byte: 0x30 is 3.0, and 01 23 becomes firmware 123. The
    // serial number D2 04 is 0x04D2 = 1234, low byte first. The broadcast flags are scripted with
    // an empty reply.
    void AnswerVersions() {
        station_.Answer(XBusVersionRequest(), XBusMessage({0x63, 0x21, 0x30, 0x12}));
        station_.Answer(FirmwareVersionRequest(), XBusMessage({0xF3, 0x0A, 0x01, 0x23}));
        station_.Answer(SerialNumberRequest(), Hex("08 00 10 00 D2 04 00 00"));
        station_.Answer(SetBroadcastFlags(BroadcastFlags), {});
    }
    Z21Network Network() const { return {"127.0.0.1", 0, station_.Port()}; }
    size_t Sent(const std::vector<uint8_t>& message) const {
        return CountOf(station_.Received(), message);
    }

    SimulatedStation station_{SimulatedStation::Transport::Udp};
    RecordingStationReports reports_;
};

// The loco list of the start-up's loco information requests.
class Z21WithLocos : public Z21OnUdp {
  protected:
    void SetUp() override {
        locos_.AddLoco("BR 01", 3, STEPS_DCC128);
        locos_.AddLoco("BR 03", 4, STEPS_DCC28);
        StoresOfStations.locos = &locos_;
    }
    void TearDown() override { StoresOfStations.locos = nullptr; }

    TLoks locos_;
};

TEST_F(Z21WithLocos, InitAsksForVersionsAndEveryLoco) {
    AnswerVersions();
    station_.Answer(LocoInfoRequest(3), LocoInformation(3));
    station_.Answer(LocoInfoRequest(4), LocoInformation(4));
    Z21Interface driver(reports_, Network());
    ASSERT_EQ(driver.OpenUDP("127.0.0.1"), 0);
    LogCapture log(LOG_CS2);
    EXPECT_EQ(driver.Init(FeedbackBusSetup{}), 0);
    EXPECT_EQ(driver.SerialNumber(), 1234u);
    EXPECT_EQ(driver.XBusVersion(), 0x30);
    EXPECT_EQ(driver.StationId(), 0x12);
    EXPECT_EQ(driver.FirmwareVersion(), 123);
    EXPECT_EQ(Sent(SetBroadcastFlags(BroadcastFlags)), 1u);
    EXPECT_EQ(reports_.Lines(), (std::vector<std::string>{"loco 3 -1 4 1 1 CFFFFFFF -1",
                                                          "loco 4 -1 4 1 1 CFFFFFFF -1"}));
    EXPECT_TRUE(log.Has("Init() step 5 -> 0"));
    std::string text;
    EXPECT_EQ(driver.GetVersionText(text), 0);
    EXPECT_EQ(text, "Roco Z21 Version: X-Bus 3.0");
}

TEST_F(Z21WithLocos, TheFirstUnansweredLocoFailsTheStartUpAtStep3) {
    AnswerVersions();
    station_.Answer(LocoInfoRequest(3), LocoInformation(3));
    ManualClock clock;
    Z21Interface driver(reports_, Network(), clock);
    ASSERT_EQ(driver.OpenUDP("127.0.0.1"), 0);
    LogCapture log(LOG_CS2);
    // Init blocks in its waits, so it runs on a thread of its own while this one moves the clock.
    auto init = std::async(std::launch::async, [&] { return driver.Init(FeedbackBusSetup{}); });
    // The clock moves only while the start-up waits, and only once loco 4 has been asked for
    // is it moved past that wait.
    ASSERT_TRUE(Eventually([&] { return init.wait_for(std::chrono::seconds(0)) ==
                                        std::future_status::ready; },
                           [&] {
                               if (clock.WaitingCount() == 0) return;
                               if (Sent(LocoInfoRequest(4)) > 0) {
                                   // Loco 3 has been answered by now and loco 4 has no answer
                                   // scripted, so the full timeout ends that one wait.
                                   clock.Advance(Z21Interface::LocoTimeoutMs);
                               } else if (Sent(SerialNumberRequest()) > 0 && driver.SerialNumber() != 0) {
                                   clock.Advance(10);
                               }
                           }));
    EXPECT_EQ(init.get(), ResultReadTimedOut);
    EXPECT_TRUE(log.Has("Init() step 3 -> 258"));
}

TEST_F(Z21OnUdp, CommandsGoOutAsTheirMessages) {
    station_.Answer(Accessory(12, 0, true), XBusMessage({0x43, 0x00, 0x0B, 0x01}));
    station_.Answer(Accessory(12, 0, false), XBusMessage({0x43, 0x00, 0x0B, 0x01}));
    Z21Interface driver(reports_, Network());
    ASSERT_EQ(driver.OpenUDP("127.0.0.1"), 0);
    EXPECT_EQ(driver.SendGo(), 0);
    EXPECT_EQ(driver.SendStop(), 0);
    EXPECT_EQ(driver.StopAllLocos(), 0);
    LocoCommand loco;
    loco.Address = 3;
    loco.DecoderType = 5;
    loco.SpeedStep = 3;
    loco.Direction = 1;
    loco.SpeedSteps = 28;
    loco.FunctionBits = 0x5;
    // Bits 0 and 2 mark F0 and F2 as changed, and FunctionBits 0x5 has both on, so two function
    // messages follow the drive message. Step 3 of 28 is 3 + 3 = 6, packed to 0x03, and direction
    // 1 adds 0x80: the 83 in the expected bytes.
    loco.ChangedMask = 0x40000005u;
    EXPECT_EQ(driver.SendLoco(loco), 0);
    AccessoryCommand accessory;
    accessory.Address = 12;
    accessory.Output = 0;
    EXPECT_EQ(driver.SendAccessory(accessory), 0);
    EXPECT_EQ(driver.SwitchAccessoryOff(12), 0);
    // The switch-off is the last message sent, so once it has arrived the whole sequence is there
    // to compare.
    ASSERT_TRUE(Eventually([&] { return Sent(Accessory(12, 0, false)) == 1; }));
    const std::vector<uint8_t> expected = [] {
        std::vector<uint8_t> all;
        for (const auto& m : {PowerOn(), PowerOff(), Hex("06 00 40 00 80 80"),
                              Hex("0A 00 40 00 E4 12 C0 03 83 B6"), LocoFunction(3, 0, true),
                              LocoFunction(3, 2, true), Accessory(12, 0, true),
                              Accessory(12, 0, false)})
            all.insert(all.end(), m.begin(), m.end());
        return all;
    }();
    EXPECT_EQ(HexText(station_.Received()), HexText(expected));
    // The answers to the own switching are no take-over.
    EXPECT_EQ(reports_.Lines(), (std::vector<std::string>{"turnout 12 -1 0 0", "turnout 12 -1 0 1"}));
}

TEST_F(Z21OnUdp, ADirectionChangeIsSentAloneAsADriveMessage) {
    Z21Interface driver(reports_, Network());
    ASSERT_EQ(driver.OpenUDP("127.0.0.1"), 0);
    LocoCommand loco;
    loco.Address = 300;
    loco.DecoderType = 6;
    loco.SpeedStep = 126;
    loco.SpeedSteps = 127;
    loco.ChangeDirection = 1;
    // The mask marks F0 to F3, yet no function message may go out with a direction change. Step
    // 126 is sent as 127, with the direction bit clear.
    loco.ChangedMask = 0x0000000Fu;
    EXPECT_EQ(driver.SendLoco(loco), 0);
    ASSERT_TRUE(Eventually([&] { return !station_.Received().empty(); }));
    EXPECT_EQ(HexText(station_.Received()), HexText(LocoDrive(300, 127, 127)));
}

// The station's thread with a Z21 driver on the loopback station and the sensor store.
class Z21Station : public Z21OnUdp {
  protected:
    void SetUp() override {
        Options = OPTIES();
        Options.SensorDebounce = 0;
        SensorBus bus;
        bus.Source = 0;
        bus.DecoderType = 0;
        bus.ByteCount = 2;
        bus.StartAddress = 1;
        ASSERT_TRUE(sensors_.SetBus(0, bus));
        sensors_.UpdateSensorByteCount();
        StoresOfStations.sensors = &sensors_;
        AnswerVersions();
        station_.Answer(SystemStateRequest(), SystemState);
    }
    void TearDown() override {
        StoresOfStations.sensors = nullptr;
        Options = OPTIES();
    }
    std::unique_ptr<TInterface> Connect(Clock& clock) {
        StationConnection connection = TestConnection(0, "none", FAMILY_Z21, 1);
        connection.Host = "127.0.0.1";
        // The lambda below holds this local by reference, so it may be called only while the
        // TInterface constructor runs.
        const Z21Network network = Network();
        return std::make_unique<TInterface>(
            connection,
            [&](const StationConnection&, StationReports& reports) {
                return std::make_unique<Z21Interface>(reports, network, clock);
            },
            clock);
    }

    MELD sensors_;
};

TEST_F(Z21Station, AnRBusReadBeforeGoCountsAtGo) {
    Options.SensorReadAtGo = 0;
    // Group 0 with 01 as its first data byte: the first input of the first module, which is sensor
    // 0 in the store.
    std::vector<uint8_t> group0 = Hex("0F 00 80 00 00 01 00 00 00 00 00 00 00 00 00");
    station_.Answer(RBusRequest(0), group0);
    station_.Answer(PowerOn(), XBusMessage({0x61, 0x01}));
    auto station = Connect(TheSystemClock());
    ASSERT_EQ(station->LastError(), 0);
    ASSERT_EQ(station->InitInterface(), 0);
    EXPECT_EQ(Sent(RBusRequest(0)), 1u);
    // The group has been read at start-up, but the store may not show it before GO.
    EXPECT_FALSE(sensors_.IsOccupied(0));
    ASSERT_EQ(station->RequestGo(), 0);
    EXPECT_TRUE(sensors_.IsOccupied(0));
    EXPECT_FALSE(sensors_.IsOccupied(1));
    // A LocoNet detector in GO reaches the store at once.
    ASSERT_TRUE(station_.Push(Hex("08 00 A4 00 01 05 00 01")));
    EXPECT_TRUE(Eventually([&] { return sensors_.IsOccupied(4); }));
    station->Shutdown();
}

TEST_F(Z21OnUdp, AKeepAliveAsksForTheSystemState) {
    station_.Answer(SystemStateRequest(), SystemState);
    Z21Interface driver(reports_, Network());
    ASSERT_EQ(driver.OpenUDP("127.0.0.1"), 0);
    EXPECT_EQ(driver.KeepAliveIntervalMs(), 900);
    EXPECT_EQ(driver.KeepAlive(), 0);
    EXPECT_EQ(HexText(station_.Received()), "04 00 85 00");
    // Read straight after the call, so KeepAlive has to take in the answer before it returns.
    EXPECT_EQ(driver.MainCurrent(), 250);
}

TEST_F(Z21Station, TheStationsThreadKeepsTheZ21Alive) {
    Options.SensorReadAtGo = 2;
    auto station = Connect(TheSystemClock());
    ASSERT_EQ(station->InitInterface(), 0);
    // The clock is the real one here, so the second request takes about 900 ms; more may follow,
    // hence at least two.
    EXPECT_TRUE(Eventually([&] { return Sent(SystemStateRequest()) >= 2; }));
    station->Shutdown();
}

// The station's thread keeps the Z21 alive on the station's own clock: once a keep-alive went
// out, the next follows at the first step past 900 ms.
TEST_F(Z21Station, KeepAlivesFollowTheStationsClockEvery900Ms) {
    ManualClock clock(100000);
    auto station = Connect(clock);
    ASSERT_EQ(station->LastError(), 0);
    struct Step {
        int64_t after;
        size_t sent;
    };
    const int64_t start = clock.Now();
    // The interval runs from the last keep-alive sent and has to be exceeded: 900 sends nothing
    // and 901 does, and the next is due past 901 + 900 = 1801, at 1802.
    for (const Step step : {Step{0, 1}, Step{1, 1}, Step{900, 1}, Step{901, 2}, Step{1801, 2},
                            Step{1802, 3}}) {
        station->KeepAlive(start + step.after);
        // Where no new message is due this holds at once, so a surplus one may show only in a
        // later step or in the final count.
        EXPECT_TRUE(Eventually([&] { return Sent(SystemStateRequest()) == step.sent; }))
            << "after " << step.after << " ms";
    }
    EXPECT_EQ(Sent(SystemStateRequest()), 3u);
}

}  // namespace
