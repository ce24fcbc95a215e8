/*
 * Runs the LocoNet driver against a simulated station whose answers are scripted before the driver
 * sends. One group calls TLoconet directly and checks slot lookup, echoes, timeouts and closing;
 * the other puts the driver inside a TInterface with a sensor store and follows commands and
 * inputs through GO and STOP. Echo scripts a request to come back first and its answer after it,
 * because the driver takes the returned bytes as the sign that its message went out. Messages that
 * nobody asked for are pushed, and the tests then poll, as they arrive on another thread.
 */
#include "interfaces/Loconet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/LoconetProtocol.h"
#include "interfaces/StationTypes.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingStationReports.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

using namespace loconet;

namespace {

std::vector<uint8_t> Join(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Thirteen bytes and the checksum that Message adds make the length 0x0E. The address is split
// over two bytes: 300 gives 0x2C in the fifth and 2 in the tenth. Status 0x33 lets the driver take
// the slot as it is, while 0x03 makes it send a null move first.
std::vector<uint8_t> SlotData(int slot, int status, int address) {
    return Message({OPC_SL_RD_DATA, 0x0E, static_cast<uint8_t>(slot), static_cast<uint8_t>(status),
                    static_cast<uint8_t>(address & 0x7F), 0, 0, 0x07, 0,
                    static_cast<uint8_t>(address >> 7), 0, 0, 0});
}

// The search goes on one byte after a hit, so overlapping occurrences count as well. Message
// borders play no part.
size_t CountOf(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    size_t count = 0;
    for (auto at = haystack.begin();
         (at = std::search(at, haystack.end(), needle.begin(), needle.end())) != haystack.end();
         ++at)
        ++count;
    return count;
}

constexpr int Dcc28 = 5;
constexpr uint32_t SpeedChanged = 0x40000000u;

// A LocoNet station on a pseudo-terminal that echoes what it is sent, as the bus does.
class LoconetOnPty : public testing::Test {
  protected:
    void Echo(const std::vector<uint8_t>& request, const std::vector<uint8_t>& answer = {}) {
        station_.Answer(request, Join(request, answer));
    }
    void OpenAndStart(TLoconet& driver) {
        StationConnection connection = TestConnection(0, station_.DevicePath(), FAMILY_LOCONET, 1);
        connection.BaudRate = 57600;
        ASSERT_EQ(driver.Open(connection), 0);
        ASSERT_EQ(driver.Init(FeedbackBusSetup{}), 0);
    }
    bool Received(const std::vector<uint8_t>& bytes) const {
        return CountOf(station_.Received(), bytes) > 0;
    }

    SimulatedStation station_{SimulatedStation::Transport::Pty};
    RecordingStationReports reports_;
};

TEST_F(LoconetOnPty, TwoCommandsForOneLocoAskForItsSlotOnce) {
    // The slot is found but not in use (0x03), so the driver claims it by moving slot 5 onto
    // itself and gets it back as 0x33. The second command has to reuse that slot. Steps 9 and 11
    // of 28 go out as speeds 38 and 47.
    Echo(SlotRequest(3), SlotData(5, 0x03, 3));
    Echo(NullMove(5), SlotData(5, 0x33, 3));
    Echo(SpeedMessage(5, 38));
    Echo(SpeedMessage(5, 47));
    TLoconet driver(reports_);
    OpenAndStart(driver);
    EXPECT_EQ(driver.SendLocoCommand(3, Dcc28, 9, true, false, 0, 28, SpeedChanged), 0);
    EXPECT_EQ(driver.SendLocoCommand(3, Dcc28, 11, true, false, 0, 28, SpeedChanged), 0);
    const std::vector<uint8_t> sent = station_.Received();
    EXPECT_EQ(CountOf(sent, SlotRequest(3)), 1u);
    EXPECT_EQ(HexText(sent), HexText(Join(Join(SlotRequest(3), NullMove(5)),
                                          Join(SpeedMessage(5, 38), SpeedMessage(5, 47)))));
    // The own speeds come back as echoes and are not reported.
    EXPECT_TRUE(reports_.Locos().empty());
}

TEST_F(LoconetOnPty, ASlotInUseIsTakenWithoutANullMove) {
    Echo(SlotRequest(300), SlotData(7, 0x33, 300));
    // The mask 0x80000000 asks for the direction alone, but LocoNet sends direction in one message
    // with F0 to F4, so the current state of F0 and F1 goes along.
    Echo(DirfMessage(7, false, true, 0x01));
    TLoconet driver(reports_);
    OpenAndStart(driver);
    int slot = 0;
    EXPECT_EQ(driver.GetSlot(300, slot), 0);
    EXPECT_EQ(slot, 7);
    EXPECT_EQ(driver.SendLocoCommand(300, Dcc28, 0, false, true, 0x01, 28, 0x80000000u), 0);
    EXPECT_FALSE(Received(NullMove(7)));
}

TEST_F(LoconetOnPty, ARefusedSlotSendsNothingAndSaysSo) {
    // The acknowledgement names the refused opcode without its top bit, because data bytes stay
    // below 0x80. The 0 behind it is the refusal.
    Echo(SlotRequest(4), Message({OPC_LONG_ACK, OPC_LOCO_ADR & 0x7F, 0}));
    TLoconet driver(reports_);
    OpenAndStart(driver);
    EXPECT_EQ(driver.SendLocoCommand(4, Dcc28, 9, true, false, 0, 28, SpeedChanged),
              TLoconet::ResultNoSlot);
    EXPECT_EQ(HexText(station_.Received()), HexText(SlotRequest(4)));
}

TEST_F(LoconetOnPty, TheOwnSwitchEchoIsNoReportButAThrottlesIs) {
    Echo(SwitchMessage(7, 1, true));
    Echo(SwitchMessage(7, 1, false));
    TLoconet driver(reports_);
    OpenAndStart(driver);
    EXPECT_EQ(driver.SendTurnoutCommand(7, 1), 0);
    // The off command takes no address, so the driver has to remember the switch it turned on
    // last, here 7 with flag 1.
    EXPECT_EQ(driver.SendTurnoutOff(), 0);
    EXPECT_TRUE(reports_.Turnouts().empty());
    // Flag 0 sets the bit that a report shows as 1, hence the 1 after the -1 in the expected line.
    ASSERT_TRUE(station_.Push(SwitchMessage(7, 0, true)));
    ASSERT_TRUE(Eventually([&] { return !reports_.Turnouts().empty(); }));
    EXPECT_EQ(reports_.Lines(), std::vector<std::string>{"turnout 7 -1 1 1"});
}

TEST_F(LoconetOnPty, ALongAcknowledgementOfTheSwitchEndsItsWait) {
    // The station refuses the switch: it answers a long acknowledgement instead of an echo.
    station_.Answer(SwitchMessage(9, 1, true), Message({OPC_LONG_ACK, OPC_SW_REQ & 0x7F, 0}));
    Echo(SlotRequest(3), SlotData(5, 0x33, 3));
    Echo(SpeedMessage(5, 38));
    TLoconet driver(reports_);
    OpenAndStart(driver);
    // The result is 0 although the station refused: the acknowledgement ends the wait for the echo
    // without making the command fail.
    EXPECT_EQ(driver.SendTurnoutCommand(9, 1), 0);
    // ...and it is no slot reply: the next slot request still finds its slot.
    EXPECT_EQ(driver.SendLocoCommand(3, Dcc28, 9, true, false, 0, 28, SpeedChanged), 0);
}

TEST_F(LoconetOnPty, AMissingAnswerTimesOutAfter200MsOfTheClock) {
    ManualClock clock;
    TLoconet driver(reports_, clock);
    StationConnection connection = TestConnection(0, station_.DevicePath(), FAMILY_LOCONET, 1);
    connection.BaudRate = 57600;
    ASSERT_EQ(driver.Open(connection), 0);
    // Init waits on the clock as well, and this clock moves when the test moves it, so Init needs
    // a thread of its own while the test advances the 100 ms.
    auto init = std::async(std::launch::async, [&] { return driver.Init(FeedbackBusSetup{}); });
    // The driver must already be waiting when time moves. A wait begun after the advance would end
    // later than the test counts on.
    ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() > 0; }));
    clock.Advance(100);
    ASSERT_EQ(init.get(), 0);

    auto command = std::async(std::launch::async, [&] {
        return driver.SendLocoCommand(3, Dcc28, 9, true, false, 0, 28, SpeedChanged);
    });
    ASSERT_TRUE(Eventually([&] { return Received(SlotRequest(3)) && clock.WaitingCount() > 0; }));
    clock.Advance(199);
    // The advance may have woken the driver, so it gets time to see that 199 ms is too short and
    // to wait again before the last millisecond completes 200.
    ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() > 0; }));
    // Waiting zero seconds just asks whether the command has finished; it must not have.
    EXPECT_EQ(command.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    clock.Advance(1);
    EXPECT_EQ(command.get(), ResultReadTimedOut);
}

TEST_F(LoconetOnPty, ClosingEndsTheReaderAndLaterCommandsFail) {
    TLoconet driver(reports_);
    OpenAndStart(driver);
    driver.Close();
    EXPECT_NE(driver.SendGo(), 0);
    // Closing a second time has to be harmless, since the driver is already closed here.
    driver.Close();
}

// A LocoNet station in slot 0 of the program: the station's thread with its driver from the
// family, the sensor store with a LocoNet bus whose query switch is accessory 5.
class LoconetStation : public LoconetOnPty {
  protected:
    void SetUp() override {
        Options = OPTIES();
        Options.SensorDebounce = 0;
        Options.SensorReadAtGo = 0;
        SensorBus bus;
        bus.Source = 0;
        bus.DecoderType = 3;
        // Two bytes hold the inputs 0 to 15, enough for the highest one used here, 12.
        bus.ByteCount = 2;
        bus.HsiLeft = 5;
        ASSERT_TRUE(sensors_.SetBus(0, bus));
        sensors_.UpdateSensorByteCount();
        StoresOfStations.sensors = &sensors_;
    }
    void TearDown() override {
        // The store belongs to the fixture and is destroyed after this, so the global pointer may
        // not keep its address.
        StoresOfStations.sensors = nullptr;
        Options = OPTIES();
    }
    std::unique_ptr<TInterface> Connect() {
        StationConnection connection = TestConnection(0, station_.DevicePath(), FAMILY_LOCONET, 1);
        connection.BaudRate = 57600;
        return std::make_unique<TInterface>(connection, CreateStationDriver);
    }

    MELD sensors_;
};

TEST_F(LoconetStation, TheQuerySwitchBeforeGoReportsInputsThatCountAtGo) {
    // The query switch makes the LocoNet detectors tell their inputs 3 and 12.
    Echo(SwitchMessage(5, 0, true),
         Join(Message({OPC_INPUT_REP, 0x01, 0x30}), Message({OPC_INPUT_REP, 0x06, 0x10})));
    Echo(Message({OPC_GPON}));
    auto station = Connect();
    ASSERT_EQ(station->LastError(), 0);
    ASSERT_EQ(station->InitInterface(), 0);
    EXPECT_TRUE(Received(SwitchMessage(5, 0, true)));
    // The query went out during InitInterface, but its answer does not count as occupied until GO.
    EXPECT_FALSE(sensors_.IsOccupied(3));
    ASSERT_EQ(station->RequestGo(), 0);
    EXPECT_TRUE(sensors_.IsOccupied(3));
    EXPECT_TRUE(sensors_.IsOccupied(12));
    EXPECT_FALSE(sensors_.IsOccupied(4));
    station->Shutdown();
}

TEST_F(LoconetStation, ALocoAnAccessoryAndAnInputPassThroughTheStation) {
    Echo(SlotRequest(3), SlotData(5, 0x33, 3));
    Echo(SpeedMessage(5, 38));
    Echo(SwitchMessage(12, 1, true));
    Echo(Message({OPC_GPON}));
    // The option stays at 0 in the test above, where the query switch is sent; no reply to that
    // switch is scripted here.
    Options.SensorReadAtGo = 2;
    auto station = Connect();
    ASSERT_EQ(station->InitInterface(), 0);
    ASSERT_EQ(station->RequestGo(), 0);

    LocoCommand loco;
    loco.Address = 3;
    loco.DecoderType = Dcc28;
    loco.SpeedStep = 9;
    loco.Direction = 1;
    loco.SpeedSteps = 28;
    // The mask limits the command to its speed, so the script needs no more than the slot lookup
    // and one speed message.
    loco.ChangedMask = SpeedChanged;
    EXPECT_EQ(station->SendLocoCommand(loco), 0);
    EXPECT_TRUE(Received(SpeedMessage(5, 38)));
    EXPECT_EQ(station->SendTurnoutCommand(12, 1, true, 0, 100, 1), 0);
    EXPECT_TRUE(Received(SwitchMessage(12, 1, true)));

    ASSERT_TRUE(station_.Push(Message({OPC_INPUT_REP, 0x02, 0x10})));  // input 4 on
    EXPECT_TRUE(Eventually([&] { return sensors_.IsOccupied(4); }));
    station->Shutdown();
}

TEST_F(LoconetStation, StartRunAndStopEndWithoutHanging) {
    Echo(Message({OPC_GPON}));
    Echo(Message({OPC_GPOFF}));
    Options.SensorReadAtGo = 2;
    auto station = Connect();
    ASSERT_EQ(station->InitInterface(), 0);
    ASSERT_EQ(station->RequestGo(), 0);
    EXPECT_TRUE(station->GoActive());
    // The station echoes GO; once that has come back, STOP is not undone by it.
    ASSERT_TRUE(Eventually([&] { return Received(Message({OPC_GPON})); }));
    ASSERT_EQ(station->RequestStop(), 0);
    EXPECT_TRUE(Eventually([&] { return !station->GoActive(); }));
    EXPECT_TRUE(station->Shutdown());
    // Destroying the station must not hang either. The poll after it allows for bytes still on
    // their way through the pseudo-terminal.
    station.reset();
    EXPECT_TRUE(Eventually([&] { return Received(Message({OPC_GPOFF})); }));
}

}  // namespace
