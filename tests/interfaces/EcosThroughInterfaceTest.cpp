/*
 * Drives ECoS stations from the program's side: each test creates a TInterface with
 * CreateStationDriver, whose driver talks over loopback TCP to a simulated station with scripted
 * replies. Commands are checked in the text that station received. Feedback takes the opposite
 * way, from a pushed event into the bus bytes of the sensor store and from there, once GO is on,
 * to the recording listener. The start-up answers must be scripted and the stores published in the
 * globals before a TInterface is created.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/Ecos.h"
#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/Eventually.h"
#include "support/SavedGlobals.h"
#include "support/SensorRecorder.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// An ECoS on loopback TCP with one loco of the loco list and one S88 module, and the stations
// of slots 0 and 1 made as the program makes them; the feedback is asked for before GO, the
// sensor bus of slot 0 starts at sensor 16.
class EcosThroughInterface : public testing::Test {
  protected:
    // The port travels through the global EcosStationPort because Connection() fills in just the
    // host. SetBus is checked with EXPECT_TRUE since googletest's fatal ASSERT macros cannot be
    // used in a constructor.
    EcosThroughInterface() {
        EcosStationPort = station_.Port();
        Options.SensorReadAtGo = 0;
        locos_.AddLoco("Lok A", 3, STEPS_DCC128);
        SensorBus bus;
        bus.Source = 0;
        bus.DecoderType = 0;
        bus.ByteCount = 4;
        bus.FirstByte = 2;
        EXPECT_TRUE(sensors_.SetBus(0, bus));
        sensors_.UpdateSensorByteCount();
        sensors_.SetListeners({&recorder_});
        // exchange publishes the fixture's store and hands back the former pointer in one step,
        // for the destructor to restore.
        previousLocos_ = StoresOfStations.locos.exchange(&locos_);
        previousSensors_ = StoresOfStations.sensors.exchange(&sensors_);
        for (const char* id : {"1", "1000", "100"}) AnswerOk(std::string("request(") + id + ", view)");
        AnswerOk("get(10, size)", "10 size[1]\r\n");
        AnswerOk("queryObjects(10, nr[0, 0], addr, protocol, name)",
                 "1000 addr[3] protocol[DCC128] name[\"Lok A\"]\r\n");
        AnswerOk("get(26, size)", "26 size[1]\r\n");
        AnswerOk("queryObjects(26, ports)", "100 ports[16]\r\n");
        AnswerOk("get(100, state)", "100 state[0x0000]\r\n");
        AnswerOk("set(1, go)");
    }
    // Runs after the interfaces of the test body are gone and before locos_ and sensors_ are
    // destroyed, so the globals stop pointing at them in time. Options is left to savedOptions_.
    ~EcosThroughInterface() override {
        StoresOfStations.sensors = previousSensors_;
        StoresOfStations.locos = previousLocos_;
        EcosStationPort = savedPort_;
    }

    // Scripts a complete reply block: a header repeating the command, the optional body and an end
    // line with code 0. The command is given without the line feed that ends it on the wire.
    void AnswerOk(const std::string& command, const std::string& body = "") {
        station_.Answer(Bytes(command), Bytes("<REPLY " + command + ">\r\n" + body + "<END 0 (OK)>\r\n"));
    }
    std::string Received() const {
        const std::vector<uint8_t> bytes = station_.Received();
        return {bytes.begin(), bytes.end()};
    }
    static StationConnection Connection(int slot) {
        StationConnection connection = TestConnection(slot, "none", FAMILY_ECOS, 1);
        connection.Host = "127.0.0.1";
        return connection;
    }
    static LocoCommand LocoAtStep(int step) {
        LocoCommand loco;
        loco.Address = 3;
        loco.DecoderType = DECODER_DCC128;
        loco.StationHandle = 0;
        loco.SpeedStep = static_cast<int16_t>(step);
        // With this single bit set, the tests see a speed command and nothing for direction or
        // functions.
        loco.ChangedMask = 0x40000000u;
        return loco;
    }

    SavedValue<OPTIES> savedOptions_{Options};
    // Its initializer reads the global before the constructor body overwrites it.
    const uint16_t savedPort_ = EcosStationPort.load();
    SimulatedStation station_{SimulatedStation::Transport::Tcp};
    TLoks locos_;
    MELD sensors_;
    SensorRecorder recorder_;
    TLoks* previousLocos_ = nullptr;
    MELD* previousSensors_ = nullptr;
};

TEST_F(EcosThroughInterface, LocoAccessoryAndAFeedbackEventBeforeAndAfterGoTravelEndToEnd) {
    TInterface interface(Connection(0), CreateStationDriver);
    ASSERT_EQ(interface.LastError(), 0);
    ASSERT_EQ(interface.InitInterface(), 0);
    EXPECT_NE(Received().find("get(100, state)"), std::string::npos);

    // Contact 2 of the module: the second bit of the bus's first byte, sensor 17.
    ASSERT_TRUE(station_.Push(Bytes("<EVENT 100>\r\n100 state[0x0002]\r\n<END 0 (OK)>\r\n")));
    // Contacts fill a byte from the top bit down, so state 0x0002 becomes 0x40. Index 0 is the
    // bus's own first byte, although its sensors start at 2 * 8 = 16.
    ASSERT_TRUE(Eventually([&] { return (sensors_.GetBusBytes(0)[0].load() & 0x40) != 0; }));
    EXPECT_TRUE(recorder_.Changes().empty());  // kept until GO

    ASSERT_EQ(interface.RequestGo(), 0);
    ASSERT_TRUE(Eventually([&] { return !recorder_.Changes().empty(); }));
    EXPECT_EQ(recorder_.Changes(), (std::vector<std::pair<int, bool>>{{17, true}}));

    // State 0x0003 keeps contact 2 and adds contact 1, so sensor 16 is the one new change.
    ASSERT_TRUE(station_.Push(Bytes("<EVENT 100>\r\n100 state[0x0003]\r\n<END 0 (OK)>\r\n")));
    ASSERT_TRUE(Eventually([&] { return recorder_.Changes().size() == 2; }));
    EXPECT_EQ(recorder_.Changes().back(), std::make_pair(16, true));

    AnswerOk("request(1000, control, force)");
    AnswerOk("set(1000, speed[64])");
    EXPECT_EQ(interface.SendLocoCommand(LocoAtStep(64)), 0);
    AnswerOk("set(11, switch[MOT5r])");
    EXPECT_EQ(interface.SendTurnoutCommand(5, 0, true, 0, 200, 0), 0);
    interface.Shutdown();
    // One search string spanning both lines proves that control is requested directly before the
    // speed, with no other command between them.
    EXPECT_NE(Received().find("request(1000, control, force)\nset(1000, speed[64])\n"), std::string::npos);
    EXPECT_NE(Received().find("set(11, switch[MOT5r])"), std::string::npos);
}

TEST_F(EcosThroughInterface, ASecondStationSendsThroughTheFirstStationsConnection) {
    // Held by pointer so that the owner can be destroyed while the second station lives on.
    auto owner = std::make_unique<TInterface>(Connection(0), CreateStationDriver);
    ASSERT_EQ(owner->InitInterface(), 0);
    // InitInterface is not called on this one: its loco command relies on the connection the owner
    // has set up.
    TInterface second(Connection(1), CreateStationDriver);
    EXPECT_EQ(second.LastError(), 0);
    ASSERT_NE(second.GetDriver(), nullptr);
    EXPECT_NE(second.GetDriver(), owner->GetDriver());
    EXPECT_EQ(EcosDriver.load(), owner->GetDriver());  // the owner keeps the connection

    AnswerOk("request(1000, control, force)");
    AnswerOk("set(1000, speed[30])");
    EXPECT_EQ(second.SendLocoCommand(LocoAtStep(30)), 0);
    EXPECT_NE(Received().find("set(1000, speed[30])"), std::string::npos);

    // Without its owner the station has no connection left.
    owner->Shutdown();
    owner.reset();
    EXPECT_EQ(EcosDriver.load(), nullptr);
    EXPECT_EQ(second.SendLocoCommand(LocoAtStep(31)), TEcos::ResultNotActive);
    EXPECT_EQ(second.GetErrorText(), "Nicht Aktiv");
}

}  // namespace
