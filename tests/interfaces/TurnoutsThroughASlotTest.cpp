/*
 * Drives a turnout store through a TInterface and checks which accessory commands reach the driver
 * below it and where the turnout ends up. SwitchThrough links store and station, asks for position
 * 1 and then runs the station's queue with made-up times. The driver only records, so the same run
 * can be compared for a station with hardware and one of FAMILY_NONE.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Opties.h"
#include "model/TurnoutKinds.h"
#include "model/Wissel.h"
#include "support/TestStations.h"

namespace {

// Records the accessory commands and switch-offs that reach it.
class AccessoryDriver : public TestDriver {
  public:
    explicit AccessoryDriver(std::vector<AccessoryCommand>& sent, std::vector<int>& offs)
        : sent_(sent), offs_(offs) {}
    int SendLoco(const LocoCommand&) override { return 0; }
    int SendAccessory(const AccessoryCommand& command) override {
        sent_.push_back(command);
        return 0;
    }
    int SwitchAccessoryOff(int address) override {
        offs_.push_back(address);
        return 0;
    }

  private:
    // References to the fixture's vectors, because the station owns the driver and the tests read
    // the records from outside it.
    std::vector<AccessoryCommand>& sent_;
    std::vector<int>& offs_;
};

// A turnout store whose accessory 1 (address 5, DCC) is driven by a slot object, as the
// station's thread will drive it.
class TurnoutsThroughASlot : public testing::Test {
  protected:
    // Options is global, so it is set back to its defaults before and after each test.
    TurnoutsThroughASlot() { Options = OPTIES(); }
    ~TurnoutsThroughASlot() override { Options = OPTIES(); }

    void SwitchThrough(TInterface& station) {
        turnouts_.SetCommandStation(0, &station);
        WISSELGEGEVENS record;
        record.Defined = 1;
        record.Type = TURNOUT_SIMPLE;
        record.PositionCount =
            static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(TURNOUT_SIMPLE));
        record.Addresses[0] = record.Addresses[1] = 5;
        record.Protocol = 1;
        turnouts_.SetRecord(0, record);
        Options.TurnoutInitialisation = 2;
        turnouts_.Reset(true, false);
        ASSERT_TRUE(turnouts_.SetTurnoutPosition(0, 1, false, true));
        // Steps a second apart, so that every pulse has ended at the next.
        for (int step = 1; step < 10; ++step)
            station.ProcessTurnoutQueue(turnouts_, step * 1000);
        // The station is a local of the test and dies before turnouts_, so the store has to let go
        // of it here.
        turnouts_.SetCommandStation(0, nullptr);
    }

    WISSELS turnouts_;
    std::vector<AccessoryCommand> sent_;
    std::vector<int> offs_;
};

TEST_F(TurnoutsThroughASlot, TheCommandAndItsSwitchOffReachTheDriver) {
    TInterface station(TestConnection(0, "COM 1", FAMILY_XPRESSNET, 1),
                       std::make_unique<AccessoryDriver>(sent_, offs_));
    SwitchThrough(station);
    const AccessoryCommand expected{5, 0, 1, 0, 200, 1};
    EXPECT_EQ(sent_, std::vector<AccessoryCommand>{expected});
    // One switch-off for one command, although the queue is processed nine times.
    EXPECT_EQ(offs_, std::vector<int>{5});
    EXPECT_EQ(station.PendingTurnouts(), 0);
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 1);
}

TEST_F(TurnoutsThroughASlot, WithoutHardwareTheTurnoutStillTakesItsPosition) {
    TInterface station(TestConnection(0, "none", FAMILY_NONE, 1), std::make_unique<AccessoryDriver>(sent_, offs_));
    SwitchThrough(station);
    // Nothing may be sent without hardware, yet the queue must still empty and the position be
    // taken over.
    EXPECT_TRUE(sent_.empty());
    EXPECT_TRUE(offs_.empty());
    EXPECT_EQ(station.PendingTurnouts(), 0);
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, 1);
    EXPECT_TRUE(turnouts_.IsInEndPosition(0));
}

}  // namespace
