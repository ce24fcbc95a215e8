// The feedback inputs made as the program makes them: a TInterface with CreateStationDriver in
// slot 0, its feedback bus in the sensor store, started, switched to GO and STOP and shut down.

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "interfaces/UconDriver.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/SavedGlobals.h"
#include "support/SensorRecorder.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

namespace {

// Slot 0's bus of 8 bytes: two modules on the left strand and one on the right.
class FeedbackThroughInterface : public testing::Test {
  protected:
    // A module takes two bytes, so the left strand fills bytes 0 to 3, the right one bytes 4 and
    // 5, and bytes 6 and 7 stay without a module. The store is published last, when its bus is
    // complete.
    void SetUp() override {
        Options.SensorReadAtGo = 1;
        SensorBus bus;
        bus.Source = 0;
        bus.ByteCount = 8;
        bus.HsiLeft = 4;
        bus.HsiRight = 2;
        ASSERT_TRUE(sensors_.SetBus(0, bus));
        sensors_.UpdateSensorByteCount();
        sensors_.SetListeners({&recorder_});
        previousSensors_ = StoresOfStations.sensors.exchange(&sensors_);
    }
    // Takes the store out of the global while sensors_ still exists; the station of a test body
    // has been destroyed by then.
    void TearDown() override {
        StoresOfStations.sensors = previousSensors_;
        UconStationPort = savedUconPort_;
    }
    uint8_t BusByte(int n) { return sensors_.GetBusBytes(0)[n].load(); }

    SavedValue<OPTIES> savedOptions_{Options};
    const uint16_t savedUconPort_ = UconStationPort.load();
    MELD sensors_;
    SensorRecorder recorder_;
    MELD* previousSensors_ = nullptr;
};

TEST_F(FeedbackThroughInterface, AnHsi88ReportReachesTheSensorStoreBetweenGoAndStop) {
    SimulatedStation unit(SimulatedStation::Transport::Pty);
    // The set-up command carries the module counts of the three strands, 2, 0 and 1, and the unit
    // answers with their total, 3.
    unit.Answer(Hex("73 02 00 01 0D"), Hex("73 03 0D"));
    {
        // The inner block destroys the station before the last check, which looks for bytes sent
        // on closing.
        TInterface station(TestConnection(0, unit.DevicePath(), FAMILY_HSI88, 1),
                           CreateStationDriver);
        ASSERT_EQ(station.LastError(), 0);
        ASSERT_EQ(station.InitInterface(), 0);
        EXPECT_EQ(station.RequestGo(), 0);
        EXPECT_TRUE(Eventually([&] { return station.GoActive(); }));
        ASSERT_TRUE(Eventually([&] {
            return HexText(unit.Received()).find("73 02 00 01 0D") != std::string::npos;
        }));

        ASSERT_TRUE(unit.Push(Hex("69 01 03 80 01 0D")));  // module 3: bytes 4 and 5
        // The two data bytes swap places and each is mirrored: the second, 01, becomes 80 in byte
        // 4, and the first, 80, becomes 01 in byte 5.
        ASSERT_TRUE(Eventually([&] { return BusByte(4) == 0x80 && BusByte(5) == 0x01; }));
        ASSERT_TRUE(Eventually([&] { return !recorder_.Changes().empty(); }));
        // The wait ends at the first change, so the loop judges whichever changes have arrived by
        // then: sensor 32 for the top bit of byte 4, sensor 47 for the lowest bit of byte 5.
        for (const auto& [sensor, on] : recorder_.Changes()) {
            EXPECT_TRUE(on) << sensor;
            EXPECT_TRUE(sensor / 8 == 4 || sensor / 8 == 5) << sensor;
        }

        // STOP leaves the inputs reading; the interface stops them as it closes.
        EXPECT_EQ(station.RequestStop(), 0);
        EXPECT_TRUE(Eventually([&] { return !station.GoActive(); }));
        EXPECT_TRUE(station.Shutdown());
    }
    // A set-up with zero modules on every strand is the stop command.
    EXPECT_TRUE(Eventually([&] {
        return HexText(unit.Received()).find("73 00 00 00 0D") != std::string::npos;
    })) << HexText(unit.Received());
}

TEST_F(FeedbackThroughInterface, AUconS88MastersInputReachesTheSensorStoreBetweenGoAndStop) {
    SimulatedStation unit(SimulatedStation::Transport::Udp);
    // Must be set before the TInterface is created, as the connection below names a host but no
    // port.
    UconStationPort = unit.Port();
    unit.Answer(Hex("0F"), Hex("21 0F 06 01 02"));
    unit.Answer(Hex("34 AA 55 04 00 02 00 00 00 00 00"), Hex("21 00"));
    unit.Answer(Hex("30"), Hex("21 30 01 01 00 00"));
    // These two differ in the last byte alone: 00 01 is awaited after GO and 00 00 after STOP.
    unit.Answer(Hex("00 01"), Hex("21 00"));
    unit.Answer(Hex("00 00"), Hex("21 00"));
    {
        StationConnection connection = TestConnection(0, "none", FAMILY_UCON, 1);
        connection.Host = "127.0.0.1";
        TInterface station(connection, CreateStationDriver);
        ASSERT_EQ(station.LastError(), 0);
        ASSERT_EQ(station.InitInterface(), 0);
        EXPECT_EQ(station.RequestGo(), 0);
        EXPECT_TRUE(Eventually([&] { return station.GoActive(); }));
        ASSERT_TRUE(Eventually([&] {
            return HexText(unit.Received()).find("00 01") != std::string::npos;
        })) << HexText(unit.Received());

        ASSERT_TRUE(unit.Push(Hex("21 31 01 02 05 01")));  // module 2 input 5 on
        ASSERT_TRUE(Eventually([&] { return !recorder_.Changes().empty(); }));
        // Modules have 16 inputs and sensors count from 0, so module 2 input 5 is 16 + 4 = 20.
        EXPECT_EQ(recorder_.Changes().front(), std::make_pair(20, true));

        EXPECT_EQ(station.RequestStop(), 0);
        EXPECT_TRUE(Eventually([&] { return !station.GoActive(); }));
        // The longer set-up message also contains 00 00, so a plain search would succeed too
        // early; the bytes have to be the last two received. Waiting here, ahead of Shutdown, ties
        // them to STOP and not to the closing.
        ASSERT_TRUE(Eventually([&] {
            const std::vector<uint8_t> got = unit.Received();
            return got.size() >= 2 && std::vector<uint8_t>(got.end() - 2, got.end()) ==
                                          Hex("00 00");
        }));
        EXPECT_TRUE(station.Shutdown());
    }
}

}  // namespace
