// Automatic trains as the layout owner wires them: a real WINBAAN whose worker runs the blocks
// in GO, the automatic trains choosing and setting real routes.

#include <gtest/gtest.h>

#include <memory>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/TurnoutKinds.h"
#include "model/Wissel.h"
#include "operation/Autotrein.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"
#include "support/Eventually.h"
#include "support/RecordingMainWindow.h"
#include "model/WorkerTrace.h"

namespace {

//   block 0 --[S10]--+-- block 1 --[S11]
//                    |
//                    +-- block 2 --[S12]
//
// Routes 0 and 1 leave block 0 at S10 for blocks 1 and 2, without turnouts. Train 0 stands in
// block 0, reported by sensor 20.
constexpr int S10 = 10, S11 = 11, S12 = 12;
constexpr int StartSensor = 20;

class WiredAutoTrains : public testing::Test {
  protected:
    // The order matters: the options come first, then WINBAAN, through whose objects the records
    // are filled, and Reset last, when the layout is complete.
    void SetUp() override {
        Options.SetDefaults();
        Options.TrainFollowing = 1;
        Options.DynamicRoutes = 0;
        layout_ = std::make_unique<WINBAAN>();
        // Addresses are set one above the signal's index, so signals 10 to 12 get 11 to 13.
        for (int signal : {S10, S11, S12}) {
            WISSELGEGEVENS record;
            record.Defined = 1;
            record.Type = TURNOUT_BLOCK_SIGNAL;
            record.PositionCount =
                static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(TURNOUT_BLOCK_SIGNAL));
            record.Addresses[0] = static_cast<int16_t>(signal + 1);
            Turnouts->SetRecord(signal, record);
        }
        for (int block = 0; block < 3; ++block) {
            BlockRecord& record = *Blocks->GetBlock(block);
            record.ConfiguredDirection = DIR_RIGHT;
            record.ExitSignal[DIR_RIGHT] = static_cast<int16_t>(S10 + block);
        }
        Blocks->GetBlock(0)->OccupancySensor[DIR_RIGHT] = StartSensor;
        Sensors->SetFilter(StartSensor, 0);
        // Goal 1 fills route 0 to signal 11 and goal 2 fills route 1 to signal 12; both start at
        // S10, which makes them alternatives for the same train.
        for (int goal : {1, 2}) {
            RouteRecord& route = *Routes->GetRoute(goal - 1);
            route.InUse = 1;
            route.Start = route.StartSignal = S10;
            route.Goal = static_cast<int16_t>(S10 + goal);
            route.Aspect = 1;
            // The start block holds the departing train itself, so it is not tested for being
            // free; only the goal block must be.
            route.Blocks[0] = {0, RULE_NOT_TESTED, 1, 2};
            route.Blocks[1] = {static_cast<int16_t>(goal), RULE_MUST_BE_FREE, 1, DIR_RIGHT};
            Routes->DeriveGoalBlock(route);
        }
        loco_ = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
        TrainRecord& train = *Trains->GetRecord(0);
        train.Name = "Rheingold";
        train.Loco = static_cast<int16_t>(loco_);
        train.MaxSpeed = 140;
        train.Automatic = 1;
        layout_->Reset(false);
    }
    void TearDown() override {
        // The layout with its worker goes first, so that nothing is still running on the options
        // when they are put back.
        layout_.reset();
        Options = savedOptions_;
        WorkerTraceStep = savedTrace_;
    }

    // What "Autozug starten" does when it is put down.
    void AutomaticOn() {
        AutoTrains->AutomaticMode = 1;
        AutoTrains->ResetBlocks(true);
        Trains->StartAutoTrains();
    }
    void TrainArrives() {
        // The block gets its train before the sensor reports it occupied, so the occupancy already
        // belongs to a known train.
        Blocks->GetBlock(0)->TrainNumber = FirstListedTrain;
        Sensors->ProcessSensorChange(StartSensor, true, false);
    }
    void Go() {
        // The mode is set before the worker resumes, so its first pass already finds GO.
        window_.mode = OperatingMode::GO;
        layout_->Resume();
    }
    void Pause() {
        // Suspend only asks for the pause. After the wait the worker stands still and the tests
        // can read routes, trains and locos without it changing them.
        layout_->Suspend();
        ASSERT_TRUE(layout_->WaitUntilPaused(PatienceMs));
    }

    // Copied when the fixture is built, before SetUp changes the options, and put back in TearDown
    // because they are global.
    const OPTIES savedOptions_ = Options;
    const int16_t savedTrace_ = WorkerTraceStep;
    RecordingMainWindow window_;
    std::unique_ptr<WINBAAN> layout_;
    int loco_ = -1;
};

TEST_F(WiredAutoTrains, ATrainDepartsOnOneOfItsBlocksExitRoutes) {
    TrainArrives();
    AutomaticOn();
    EXPECT_EQ(AutoTrains->GetBlockRecord(0)->State, AUTO_DWELLING);
    Go();
    // The worker makes the choice in its own time, so the state is polled instead of being read
    // once.
    ASSERT_TRUE(Eventually([] { return AutoTrains->GetBlockRecord(0)->State == AUTO_DEPARTING; }));
    Pause();
    const std::vector<RouteRecord> active = Routes->ActiveRoutesSnapshot();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].Start, S10);
    // Both goal blocks are free, so either route is right and the test must not count on one of
    // them.
    EXPECT_TRUE(active[0].Goal == S11 || active[0].Goal == S12) << active[0].Goal;
    EXPECT_EQ(Trains->GetStatus(0), TRAIN_RUNNING);
    // No sensor beyond the start has reported, so the running train still counts as standing in
    // block 0.
    EXPECT_EQ(Trains->GetTrainBlock(0), 0);
    // The mask leaves just the speed step, so other bits in the requested speed cannot make a
    // standing loco look driven.
    EXPECT_GT(Locos->GetRecord(loco_)->RequestedSpeed & SpeedStepBits, 0);
}

TEST_F(WiredAutoTrains, WithTheButtonUpNoRouteIsChosen) {
    TrainArrives();
    AutomaticOn();
    // Switched off only after AutomaticOn, so the train is already dwelling and would depart if
    // the mode were not looked at.
    AutoTrains->AutomaticMode = 0;
    Go();
    const int64_t passes = layout_->PassCount();
    // Waiting for more than 50 further passes gives the worker real chances to choose a route;
    // without it the count of 0 below would prove nothing.
    ASSERT_TRUE(Eventually([&] { return layout_->PassCount() > passes + 50; }));
    Pause();
    EXPECT_EQ(Routes->ActiveCount(), 0u);
    EXPECT_EQ(AutoTrains->GetBlockRecord(0)->State, AUTO_DWELLING);
}

}  // namespace
