/*
 * Runs the Selectrix driver inside a whole TInterface and follows commands and reports through the
 * real loco list and sensor store. Connect() builds the station, enters it in Interface[0],
 * initialises it and requests GO; the loco list then finds it through its slots. Bytes pushed by
 * the simulated station come back through the driver and change the stores, as far as the follow
 * options of the slot allow.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "interfaces/SxInterface.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingMainWindow.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A Müt in slot 0 as the program connects it: the family's driver from CreateStationDriver,
// the loco list marking through the slots, a feedback bus of two bytes from linear address 20.
class SelectrixThroughAStation : public testing::Test {
  protected:
    // The slot's follow options must be on for reports from the station to move locos and turnouts
    // in the program; a test that wants the opposite clears one before Connect(). The byte count
    // is updated after the bus is set, since it is derived from the buses.
    void SetUp() override {
        Options = OPTIES();
        Options.Slots[0].FollowStationLocoControl = 1;
        Options.Slots[0].FollowStationTurnoutControl = 1;
        SensorBus bus;
        bus.Source = 0;
        bus.ByteCount = 2;
        bus.StartAddress = 20;
        ASSERT_TRUE(sensors_.SetBus(0, bus));
        sensors_.UpdateSensorByteCount();
        loco_ = locos_.AddLoco("Sx 5", 5, STEPS_SELECTRIX);
        locos_.GetRecord(loco_)->Station = 0;
        locos_.GetRecord(loco_)->Mass = 0;
        locos_.SetStationSlots(&LocoSlotsOfInterfaces);
        StoresOfStations.locos = &locos_;
        StoresOfStations.sensors = &sensors_;
    }
    // The global slot is cleared first, so nothing can reach the station through it during
    // shutdown. The stores stay in place until the station is gone. A test may already have
    // destroyed the station itself, hence the check.
    void TearDown() override {
        Interface[0] = nullptr;
        if (station_) {
            station_->Shutdown();
            station_.reset();
        }
        StoresOfStations.locos = nullptr;
        StoresOfStations.sensors = nullptr;
        Options = OPTIES();
    }
    void Connect() {
        StationConnection connection =
            TestConnection(0, simulated_.DevicePath(), FAMILY_SELECTRIX, sx::SUBTYPE_MUET);
        connection.BaudRate = 19200;
        station_ = std::make_unique<TInterface>(connection, CreateStationDriver);
        ASSERT_EQ(station_->LastError(), 0);
        ASSERT_NE(dynamic_cast<SxInterface*>(station_->GetDriver()), nullptr);
        // The slot has to be filled before the start of operation, because the loco list reaches
        // its station through Interface.
        Interface[0] = station_.get();
        ASSERT_EQ(station_->InitInterface(), 0);
        ASSERT_EQ(station_->RequestGo(), 0);
        ASSERT_TRUE(station_->GoActive());
    }
    std::string Received() const { return HexText(simulated_.Received()); }
    // The loco's byte at `speed` with F0, in the direction the loco runs now.
    uint8_t ReportedLocoByte(int speed) const {
        // A set bit 7 of the loco's speed means a clear bit 5 on the bus, so speed 3 gives 0x43 or
        // 0x63. Keeping the current direction makes speed and F0 the only possible changes. The
        // speed must stay below 32 or it would run into the direction bit.
        const bool directionBit = (locos_.GetLocoSpeed(loco_) & 0x80) != 0;
        return static_cast<uint8_t>(0x40 | speed | (directionBit ? 0 : 0x20));
    }

    RecordingMainWindow window_;
    SimulatedStation simulated_{SimulatedStation::Transport::Pty};
    TLoks locos_;
    MELD sensors_;
    int loco_ = 0;
    std::unique_ptr<TInterface> station_;
};

TEST_F(SelectrixThroughAStation, LocoAccessoryAndFeedbackEndToEnd) {
    Connect();
    EXPECT_TRUE(Eventually([&] { return EndsWith(Received(), "FF 80"); })) << Received();

    locos_.SetLocoSpeed(loco_, 10, true, true);
    EXPECT_TRUE(Eventually([&] { return Received().find("FE 00 85") != std::string::npos; }))
        << Received();
    // Accessory 81 is bit 1 of address 10, so the station receives 0x8A and 0x02.
    EXPECT_EQ(station_->SendTurnoutCommand(81, 1, false, 0, 100, 0), 0);
    EXPECT_TRUE(Eventually([&] { return EndsWith(Received(), "8A 02"); })) << Received();

    // The station reports sensor 0 (bit 0 of the first feedback byte, reversed into the
    // highest bit) and a loco byte that the loco list takes over: speed 3 and F0.
    simulated_.Push({0x80, 0x14, 0x01, 0x80, 0x05, ReportedLocoByte(3)});
    EXPECT_TRUE(Eventually([&] { return sensors_.IsOccupied(0); }));
    // Bit 7 of the loco speed is the direction and is masked off before comparing.
    EXPECT_TRUE(Eventually([&] { return (locos_.GetLocoSpeed(loco_) & 0x7F) == 3; }))
        << locos_.GetLocoSpeed(loco_);
}

TEST_F(SelectrixThroughAStation, WithTheFollowOptionsOffReportsAreNotApplied) {
    Options.Slots[0].FollowStationLocoControl = 0;
    Connect();
    locos_.SetLocoSpeed(loco_, 10, true, true);
    // The loco's own command must be out before its speed is noted, so that a later difference
    // could only come from the report.
    ASSERT_TRUE(Eventually([&] { return Received().find("FE 00 85") != std::string::npos; }));
    const int before = locos_.GetLocoSpeed(loco_);
    simulated_.Push({0x80, 0x05, ReportedLocoByte(3), 0x80, 0x14, 0x01});
    // The feedback behind the loco byte shows that both came in.
    ASSERT_TRUE(Eventually([&] { return sensors_.IsOccupied(0); }));
    EXPECT_EQ(locos_.GetLocoSpeed(loco_), before);
}

TEST_F(SelectrixThroughAStation, StartRunAndStopWithoutHanging) {
    Connect();
    // The answer stays in place for every status request, as the running station repeats its poll
    // for as long as it lives.
    simulated_.Answer({0x7F}, {0x7F, 0x80});
    EXPECT_TRUE(Eventually([&] { return Received().find("7F") != std::string::npos; }))
        << "the status poll runs";
    EXPECT_EQ(station_->RequestStop(), 0);
    EXPECT_TRUE(Eventually([&] { return EndsWith(Received(), "FF 00"); })) << Received();
    // Shutdown has to return by itself while the poll is active. Resetting the pointer here makes
    // TearDown skip its own shutdown.
    station_->Shutdown();
    station_.reset();
}

}  // namespace
