/*
 * Drives a TInterface from its constructor to Shutdown() against a UDP socket that plays the
 * station, and checks both directions. Bytes pushed by the station must reach the sensor store
 * and, after RequestGo(), its listener; loco and turnout commands must leave as exact 13-byte CAN
 * frames. The network addresses, the options and the sensor store are globals, so they are set
 * before the interface is built and put back afterwards.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "interfaces/Cs2Interface.h"
#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/SavedGlobals.h"
#include "support/SensorRecorder.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

namespace {

// A Central Station on loopback UDP in slot 1, its L88 bus 1 from sensor 64, the feedback
// asked for before GO; the station made as the program makes it.
TEST(CanThroughInterface, LocoAccessoryAndAFeedbackReportBeforeGoTravelEndToEnd) {
    SavedValue<OPTIES> savedOptions(Options);
    SavedValue<CanNetworkSettings> savedNetwork(CanStationNetwork);
    SimulatedStation station(SimulatedStation::Transport::Udp);
    CanStationNetwork.station = {"127.0.0.1", station.Port()};
    CanStationNetwork.listen = {"127.0.0.1", 0};
    Options.SensorReadAtGo = 0;

    MELD sensors;
    SensorBus bus;
    bus.Source = 0;
    bus.DecoderType = 4;
    bus.ByteCount = 16;
    bus.HsiLeft = 64;
    bus.Identifier = 1;
    ASSERT_TRUE(sensors.SetBus(0, bus));
    sensors.UpdateSensorByteCount();
    SensorRecorder recorder;
    sensors.SetListeners({&recorder});
    // exchange() hands back the store that was active before; the last line reinstates it once the
    // interface is gone.
    MELD* previousSensors = StoresOfStations.sensors.exchange(&sensors);

    const std::vector<uint8_t> go = Hex("00 00 47 11 05 00 00 00 00 01 00 00 00");
    station.Answer(go, Hex("00 01 47 11 05 00 00 00 00 01 00 00 00"));
    // DCC address 3 travels as C0 03, and 00 4E is 78, the speed expected for step 2 of 14.
    const std::vector<uint8_t> speed = Hex("00 08 47 11 06 00 00 C0 03 00 4E 00 00");
    station.Answer(speed, Hex("00 09 47 11 06 00 00 C0 03 00 4E 00 00"));
    // Turnout 5 counts from zero in the frame, giving 38 04, and the 200 of the call below becomes
    // 00 14, which is 20, a tenth of it.
    const std::vector<uint8_t> accessory = Hex("00 16 47 11 08 00 00 38 04 01 01 00 14");
    station.Answer(accessory, Hex("00 17 47 11 08 00 00 38 04 01 01 00 14"));
    {
        StationConnection connection = TestConnection(0, "none", FAMILY_MAERKLIN_CAN, 1);
        connection.Host = "127.0.0.1";
        TInterface interface(connection, CreateStationDriver);
        ASSERT_EQ(interface.LastError(), 0);
        ASSERT_EQ(interface.InitInterface(), 0);
        ASSERT_TRUE(Eventually([&] { return station.Received().size() == 4 * 13u; }));  // the L88 ranges

        // Contact 03 E9 is 1001, the first one of L88 bus 1, which starts at sensor 64.
        ASSERT_TRUE(station.Push(Hex("00 23 47 11 08 00 01 03 E9 00 01 00 00")));
        // Sensor 64 is the top bit of the bus's byte 8.
        ASSERT_TRUE(Eventually([&] { return (sensors.GetBusBytes(0)[8].load() & 0x80) != 0; }));
        EXPECT_TRUE(recorder.Changes().empty());  // kept until GO

        EXPECT_EQ(interface.RequestGo(), 0);
        ASSERT_TRUE(Eventually([&] { return !recorder.Changes().empty(); }));
        EXPECT_EQ(recorder.Changes().front(), std::make_pair(64, true));

        LocoCommand loco;
        loco.Address = 3;
        loco.DecoderType = DECODER_DCC14;
        loco.SpeedStep = 2;
        loco.SpeedSteps = 14;
        loco.ProtocolClass = PROTOCOL_DCC;
        loco.ChangedMask = 0x40000000u;
        EXPECT_EQ(interface.SendLocoCommand(loco), 0);
        EXPECT_EQ(interface.SendTurnoutCommand(5, 1, false, 0, 200, 1), 0);
        interface.Shutdown();
    }
    // The whole traffic is searched, since the L88 frames and the GO come before these two.
    const std::string received = HexText(station.Received());
    EXPECT_NE(received.find(HexText(speed)), std::string::npos);
    EXPECT_NE(received.find(HexText(accessory)), std::string::npos);
    StoresOfStations.sensors = previousSensors;
}

}  // namespace
