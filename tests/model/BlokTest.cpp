/*
 * Checks the block store's record defaults, its rule for route status, its lookups and what Reset
 * derives. BlockQueries uses a bare store with fake turnouts: a test writes record fields directly
 * and then asks the store about them. BlockReset adds a small track plan, fake routes and fake
 * automatic trains, because Reset reads or informs them. There the fields have to be filled before
 * Reset is called, since it builds the sensor index and the exit route lists from them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/Blok.h"
#include "model/BlokFakes.h"
#include "model/Opties.h"
#include "model/PlanFixtures.h"
#include "support/CaseNames.h"
#include "support/RecordingMainWindow.h"
#include "support/SavedGlobals.h"

namespace {

TEST(BlockDefaults, ClearAllGivesEveryRecordItsDefaults) {
    auto store = std::make_unique<TBLOKKEN>();
    // Block 7 is changed first, so that the values below have to come from ClearAll and not merely
    // from the constructor.
    BlockRecord& dirty = *store->GetBlock(7);
    dirty.Name = "x";
    dirty.TrainNumber = 3;
    AppendBlockAction(dirty.Actions, 0, 0, 0, 0, 0);
    store->SetHighlightBlock(7);
    store->ClearAll();

    const BlockRecord& b = *store->GetBlock(7);
    EXPECT_EQ(b.Number, 7);
    EXPECT_EQ(b.RouteStatus, 0);
    // -1 stands for no sensor, signal, train or turnout.
    EXPECT_EQ(b.OccupancySensor, (DirectionPair{-1, -1}));
    EXPECT_EQ(b.Type, BLOCK_STATION);
    EXPECT_EQ(b.Name, "");
    EXPECT_EQ(b.TrainNumber, -1);
    EXPECT_EQ(b.PreviousTrainNumber, -1);
    EXPECT_EQ(b.ReleaseSensor, (DirectionPair{-1, -1}));
    EXPECT_EQ(b.SensorPolarity, 0x0FFF);
    EXPECT_EQ(b.RunFlags, 0);
    EXPECT_EQ(b.IlluminationTurnout, -1);
    EXPECT_EQ(b.EntrySignal, (DirectionPair{-1, -1}));
    EXPECT_EQ(b.ExitSignal, (DirectionPair{-1, -1}));
    EXPECT_EQ(b.StopPoint, (DirectionPair{-1, -1}));
    EXPECT_EQ(b.BrakePoint, (DirectionPair{-1, -1}));
    EXPECT_EQ(b.State, AST_IDLE);
    EXPECT_EQ(b.ContactType, CONTACTS_SECTION);
    EXPECT_EQ(b.ConfiguredDirection, DIR_UNKNOWN);
    EXPECT_EQ(b.DefaultDirection, DIR_UNKNOWN);
    EXPECT_EQ(b.CurrentDirection, DIR_UNKNOWN);
    EXPECT_EQ(b.SignalDropsAfterLeaving, 1);
    EXPECT_EQ(b.ReleasePause, 1350);
    EXPECT_EQ(b.LegacySounds,
              (std::array<int16_t, 8>{32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767}));
    EXPECT_TRUE(b.Actions.empty());
    EXPECT_EQ(b.ShowDirectionSymbol, 1);
    EXPECT_EQ(b.MayRequestRoutes, 1);
    EXPECT_EQ(b.Detector, 0xFFFF);
    EXPECT_EQ(b.Automatic, 1);
    EXPECT_EQ(b.Length, -1);
    EXPECT_EQ(b.MaximumSpeed, (DirectionPair{120, 120}));
    EXPECT_EQ(b.MinimumDwell, (DirectionPair{15, 15}));
    EXPECT_EQ(b.MaximumDwell, (DirectionPair{60, 60}));
    // The two sides are the directions left and right, and the train categories run from 0 to 16;
    // GetAutomaticRules gives 0 for category 17.
    for (int side = 0; side < 2; ++side) {
        for (int category = 0; category < 17; ++category) {
            EXPECT_EQ(b.RuleFlags[side][category], RULE_MAY_ENTER);
            EXPECT_EQ(b.RuleProbability[side][category], 100);
        }
        for (int16_t route : b.ExitRoutes[side])
            EXPECT_EQ(route, -1);
    }
    EXPECT_EQ(b.TrackFault, 0);
    EXPECT_EQ(store->GetHighlightBlock(), -1);
    EXPECT_EQ(store->GetSavedTrainNumber(7), -1);
    // The signal margin holds until Reset, which sets it to 2600 / Options.Scale.
    EXPECT_EQ(store->GetSignalMargin(), 30);
    EXPECT_EQ(store->GetTrainMargin(), 10);
}

struct RouteStatusCase {
    int before;
    int requested;
    int after;
};

void PrintTo(const RouteStatusCase& c, std::ostream* out) {
    *out << "before " << c.before << " requested " << c.requested;
}

class BlockRouteStatusRule : public testing::TestWithParam<RouteStatusCase> {};

TEST_P(BlockRouteStatusRule, StoresWhatTheRuleAccepts) {
    const RouteStatusCase c = GetParam();
    RecordingMainWindow window;
    auto store = std::make_unique<TBLOKKEN>();
    store->GetBlock(4)->RouteStatus = static_cast<uint8_t>(c.before);
    store->SetRouteStatus(4, c.requested);
    EXPECT_EQ(store->GetRouteStatus(4), c.after);
    // The window is told in each case, also when the status did not change, as with 5 and a
    // request of 1.
    EXPECT_EQ(window.posted, (std::vector<RecordingMainWindow::Posted>{{WM_BLOCK_CHANGED, 4, 0}}));
}

// A request of 1 is not stored: it clears 3 and 4 to 0 and leaves 5 and 6 alone. Request 2 is
// taken from 0 but not over 4, and request 3 from 0 but not over 2. Requests 0, 4, 5 and 7 are
// stored as given in these cases.
INSTANTIATE_TEST_SUITE_P(Table, BlockRouteStatusRule,
                         testing::Values(RouteStatusCase{6, 0, 0}, RouteStatusCase{6, 4, 4},
                                         RouteStatusCase{3, 1, 0}, RouteStatusCase{4, 1, 0},
                                         RouteStatusCase{5, 1, 5}, RouteStatusCase{6, 1, 6},
                                         RouteStatusCase{0, 2, 2}, RouteStatusCase{4, 2, 4},
                                         RouteStatusCase{2, 3, 2}, RouteStatusCase{0, 3, 3},
                                         RouteStatusCase{0, 5, 5}, RouteStatusCase{2, 7, 7}),
                         PrintedCaseName());

// Works on records alone: there is no track plan and no Reset, so derived data such as the sensor
// index is not built, and each test fills the fields it asks about.
class BlockQueries : public testing::Test {
  protected:
    void SetUp() override { store->SetNeighbours({.turnouts = &turnouts}); }
    BlockRecord& Block(int n) { return *store->GetBlock(n); }

    std::unique_ptr<TBLOKKEN> store = std::make_unique<TBLOKKEN>();
    FakeBlockTurnouts turnouts;
};

TEST_F(BlockQueries, NumbersOutsideTheStoreGiveTheFallbacks) {
    // The store holds blocks 0 to 999, so these are the nearest numbers outside it. Callers have
    // to be ready for the null pointers from GetBlock and GetExitRoutes.
    for (int n : {-1, 1000}) {
        EXPECT_FALSE(store->IsOccupied(n));
        EXPECT_EQ(store->GetBlockName(n), "Block");
        EXPECT_EQ(store->GetDirection(n), 2);
        EXPECT_EQ(store->GetRouteStatus(n), 0);
        EXPECT_EQ(store->GetExitSignal(n), -1);
        EXPECT_EQ(store->GetExitRoutes(n), nullptr);
        EXPECT_TRUE(store->ShowsDirectionSymbol(n));
        EXPECT_EQ(store->GetMinDwellTime(n), -1);
        EXPECT_EQ(store->GetLoco(n), 255);
        EXPECT_EQ(store->GetBlock(n), nullptr);
        EXPECT_FALSE(store->SetTrackLock(n, 1));
    }
}

TEST_F(BlockQueries, OccupancyWithTheIlluminationCondition) {
    Block(3).RunFlags = RUN_OCCUPIED;
    Block(3).IlluminationTurnout = 12;
    Block(3).IlluminationPosition = 1;
    turnouts.shown[12] = 0;
    EXPECT_TRUE(store->IsOccupied(3));
    // With true, this occupancy counts only while turnout 12 shows the position in
    // IlluminationPosition, here 1.
    EXPECT_FALSE(store->IsOccupied(3, true));
    turnouts.shown[12] = 1;
    EXPECT_TRUE(store->IsOccupied(3, true));
    Block(4).TrackFault = 1;  // occupied whatever the sensors say
    EXPECT_TRUE(store->IsOccupied(4));
}

TEST_F(BlockQueries, ExitSignalAndRoutesFollowTheRightDirection) {
    BlockRecord& oneWay = Block(1);
    oneWay.ConfiguredDirection = DIR_RIGHT;
    oneWay.ExitSignal = {-1, 21};
    // A one-way block answers by its configured direction, so the current direction left is
    // ignored and element 1 gives 21.
    oneWay.CurrentDirection = DIR_LEFT;
    EXPECT_EQ(store->GetExitSignal(1), 21);
    EXPECT_EQ(store->GetExitRoutes(1), &oneWay.ExitRoutes[1]);

    BlockRecord& twoWay = Block(2);
    twoWay.ExitSignal = {30, 31};
    // A two-way block has no answer while its current direction is unknown.
    EXPECT_EQ(store->GetExitSignal(2), -1);
    EXPECT_EQ(store->GetExitRoutes(2), nullptr);
    twoWay.CurrentDirection = DIR_LEFT;
    EXPECT_EQ(store->GetExitSignal(2), 30);
    EXPECT_EQ(store->GetExitRoutes(2), &twoWay.ExitRoutes[0]);

    // A stub follows its current direction.
    oneWay.Stub = 1;
    EXPECT_EQ(store->GetExitRoutes(1), &oneWay.ExitRoutes[0]);

    EXPECT_EQ(store->GetConfiguredDirection(1), DIR_RIGHT);
    Block(5).ConfiguredDirection = DIR_LEFT;  // no exit signal at all
    EXPECT_EQ(store->GetConfiguredDirection(5), DIR_UNKNOWN);
}

TEST_F(BlockQueries, AutomaticRules) {
    BlockRecord& b = Block(6);
    b.RuleFlags[0][3] = RULE_MAY_STOP;
    b.RuleFlags[1][3] = RULE_MUST_STOP;
    EXPECT_EQ(store->GetAutomaticRules(1, 6, 3), RULE_MUST_STOP);
    // Direction 2 leaves the choice to the block. While it is two-way it cannot settle the side
    // and gives RULE_MAY_ENTER; once it is configured left, element 0 applies.
    EXPECT_EQ(store->GetAutomaticRules(2, 6, 3), RULE_MAY_ENTER);  // two-way, direction unknown
    b.ConfiguredDirection = DIR_LEFT;
    EXPECT_EQ(store->GetAutomaticRules(2, 6, 3), RULE_MAY_STOP);
    b.Stub = 1;
    // In this stub configured left the rules come from element 0 even for direction 1, and
    // RULE_MUST_REVERSE is added because a train has to leave the way it came.
    EXPECT_EQ(store->GetAutomaticRules(1, 6, 3), RULE_MAY_STOP | RULE_MUST_REVERSE);
    EXPECT_EQ(store->GetAutomaticRules(1, 6, 17), 0);
    EXPECT_EQ(store->GetRuleProbability(2, 6, 3), 0);
}

TEST_F(BlockQueries, FindsBlocksBySignalAndSensor) {
    Block(8).ExitSignal = {-1, 40};
    Block(9).EntrySignal = {41, -1};
    Block(9).StopPoint = {500, 77};
    Block(9).StopByDistance = {1, 0};
    turnouts.standsAt[45] = 40;  // a shunting signal at signal 40
    // The search covers exit signals: 45 is first traced to 40 through standsAt, while 41, being
    // an entry signal, is not found.
    EXPECT_EQ(store->FindBlockOfSignal(40), 8);
    EXPECT_EQ(store->FindBlockOfSignal(45), 8);
    EXPECT_EQ(store->FindBlockOfSignal(41), -1);
    EXPECT_EQ(store->FindBlockOfEntrySignal(41), 9);
    EXPECT_EQ(store->FindBlockOfSensor(77), 9);
    EXPECT_EQ(store->FindBlockOfSensor(500), -1);  // a distance is no sensor
    // A field without a sensor holds -1, so asking for -1 must not match it.
    EXPECT_EQ(store->FindBlockOfSensor(-1), -1);
}

TEST_F(BlockQueries, FreeNumbersAndTurnoutReferences) {
    EXPECT_EQ(store->FindFreeBlockNumber(0), 0);
    // An occupancy sensor is enough to make a block count as used. With all 1000 in use the result
    // is 1000, one past the last number.
    for (int n = 0; n < 1000; ++n)
        Block(n).OccupancySensor[0] = 1;
    EXPECT_EQ(store->FindFreeBlockNumber(0), 1000);
    Block(998).OccupancySensor[0] = -1;
    EXPECT_EQ(store->FindFreeBlockNumber(5), 998);

    EXPECT_EQ(store->ListBlocksUsingTurnout(17, false), "Blöcke: ");
    Block(2).IlluminationTurnout = 17;
    Block(11).ExitSignal[1] = 17;
    // The text shows the block number plus one, so blocks 2 and 11 appear as 3 and 12. With true
    // the references are removed as well, which leaves the next listing empty.
    EXPECT_EQ(store->ListBlocksUsingTurnout(17, true), "Blöcke: 3, 12");
    EXPECT_EQ(Block(11).ExitSignal[1], -1);
    EXPECT_EQ(store->ListBlocksUsingTurnout(17, false), "Blöcke: ");
}

TEST_F(BlockQueries, RenumberingSensorsLeavesDistancesAndMeasuringAlone) {
    BlockRecord& b = Block(0);
    b.OccupancySensor = {9, 10};
    b.ReleaseSensor = {-1, 30};
    b.StopPoint = {120, 31};
    b.StopByDistance = {1, 0};
    b.MeasuringStartSensor = 40;
    // Moves sensor numbers above 10 up by 5, so 10 stays and 30 becomes 35; with false they move
    // back down. StopPoint[0] is 120 and stays, since StopByDistance marks it as a distance.
    store->RenumberSensors(10, 5, true);
    EXPECT_EQ(b.OccupancySensor, (DirectionPair{9, 10}));
    EXPECT_EQ(b.ReleaseSensor, (DirectionPair{-1, 35}));
    EXPECT_EQ(b.StopPoint, (DirectionPair{120, 36}));
    EXPECT_EQ(b.MeasuringStartSensor, 40);
    store->RenumberSensors(10, 5, false);
    EXPECT_EQ(b.ReleaseSensor, (DirectionPair{-1, 30}));
    EXPECT_EQ(b.StopPoint, (DirectionPair{120, 31}));
}

TEST_F(BlockQueries, MeasuredSpeedTakesScaleZeroAs87) {
    Block(1).MeasuredSpeed = 100;  // cm/s
    const SavedValue savedScale(Options.Scale);
    Options.Scale = 0;
    // 100 cm/s are 3.6 km/h; times 87 this gives 313.2, and times 160 it gives 576. A scale of 0
    // used as it stands would make the speed 0.
    EXPECT_EQ(store->GetMeasuredSpeedKmh(1), 313);
    Options.Scale = 160;
    EXPECT_EQ(store->GetMeasuredSpeedKmh(1), 576);
}

TEST_F(BlockQueries, DetectorAddressesAreMarkedForTheBus) {
    store->SetDetector(3, 0x205, true);
    int number = 0;
    bool alsoOccupancy = false;
    ASSERT_TRUE(store->GetDetector(3, number, alsoOccupancy));
    EXPECT_EQ(number, 0x205);
    EXPECT_TRUE(alsoOccupancy);
    store->SetDetector(4, 0x1FE, false);  // its second address lies outside the table
    // Address 0x205 is 517, and without the 0x200 it is 5: it marks entries 6 and 7 with 4 and 5.
    // Address 0x1FE is 510 and marks 511; 512 would lie past the table. Three of the 512 entries
    // change, so 509 stay 0.
    std::vector<uint8_t> kinds(512, 0);
    store->MarkDetectorAddresses(kinds);
    EXPECT_EQ(kinds[6], 4);
    EXPECT_EQ(kinds[7], 5);
    EXPECT_EQ(kinds[511], 4);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 0), 509);
}

TEST_F(BlockQueries, FollowingTargetsAreBlocksWhereTheTrainStops) {
    // With a sensor in the block, a main signal at the exit, a shunting route or a stub is each
    // enough to make it a target.
    Block(1).OccupancySensor[0] = 5;
    Block(1).ExitSignal[1] = 60;
    turnouts.mainSignals.insert(60);
    EXPECT_TRUE(store->IsFollowingTarget(1, DIR_RIGHT, 0));
    Block(1).ExitSignal[1] = 61;  // not a main signal: the train runs on
    EXPECT_FALSE(store->IsFollowingTarget(1, DIR_RIGHT, 0));
    Block(1).RouteStatus = BRS_SHUNTING;
    EXPECT_TRUE(store->IsFollowingTarget(1, DIR_RIGHT, 0));
    Block(1).RouteStatus = BRS_NONE;
    Block(1).Stub = 1;
    EXPECT_TRUE(store->IsFollowingTarget(1, DIR_LEFT, 0));

    // Without sensors only a signal at stop holds the train.
    Block(2).ExitSignal[0] = 62;
    turnouts.shown[62] = 1;
    EXPECT_FALSE(store->IsFollowingTarget(2, DIR_LEFT, 0));
    turnouts.shown[62] = 0;
    EXPECT_TRUE(store->IsFollowingTarget(2, DIR_LEFT, 0));
    EXPECT_FALSE(store->IsFollowingTarget(2, DIR_RIGHT, 0));
}

TEST_F(BlockQueries, PlacingATrainNumber) {
    RecordingMainWindow window;
    BlockRecord& twoWay = Block(3);
    EXPECT_TRUE(store->PlaatsTrein(twoWay, 1502, DIR_LEFT));
    EXPECT_EQ(twoWay.TrainNumber, 1502);
    EXPECT_EQ(twoWay.CurrentDirection, DIR_LEFT);
    twoWay.RunFlags = RUN_OCCUPIED;
    // A refused call changes neither the number nor the list of posted messages, which is why two
    // and not three appear below.
    EXPECT_FALSE(store->PlaatsTrein(twoWay, 7, DIR_RIGHT));  // occupied with a number
    EXPECT_EQ(twoWay.TrainNumber, 1502);

    BlockRecord& oneWay = Block(4);
    oneWay.ConfiguredDirection = DIR_RIGHT;
    EXPECT_TRUE(store->PlaatsTrein(oneWay, 7, DIR_LEFT));
    EXPECT_EQ(oneWay.CurrentDirection, DIR_RIGHT);
    EXPECT_EQ(window.posted,
              (std::vector<RecordingMainWindow::Posted>{{WM_TRAIN_NUMBER_CHANGED, 3, 0},
                                                        {WM_TRAIN_NUMBER_CHANGED, 4, 0}}));
}

// Three blocks on one row: station 0, line 1, central 2; a label of block 0 in the middle.
class BlockReset : public testing::Test {
  protected:
    void SetUp() override {
        LayRow(*plan, 2, 0, 4, 0);
        LayRow(*plan, 2, 5, 9, 1);
        LayRow(*plan, 2, 10, 14, 2);
        Lay(*plan, 2, 2, {.glyph = 4, .block = 0, .kind = 11, .element = 1});
        store->SetTrackPlan(plan.get());
        store->SetNeighbours({.turnouts = &turnouts, .routes = &routes, .autoTrains = &autoTrains});
        for (int n = 0; n < 3; ++n) {
            Block(n).Type = static_cast<uint8_t>(n == 0   ? BLOCK_STATION
                                                 : n == 1 ? BLOCK_LINE
                                                          : BLOCK_CENTRAL);
            Block(n).EntrySignal = {int16_t(10 * n + 1), int16_t(10 * n + 2)};
        }
    }
    BlockRecord& Block(int n) { return *store->GetBlock(n); }

    std::unique_ptr<RAILPLAN> plan = NewPlan();
    std::unique_ptr<TBLOKKEN> store = std::make_unique<TBLOKKEN>();
    FakeBlockTurnouts turnouts;
    FakeBlockRoutes routes;
    FakeAutoTrains autoTrains;
};

TEST_F(BlockReset, ColdStartSetsTheEntrySignalsOfLineAndCentralBlocks) {
    Block(1).RunFlags = RUN_OCCUPIED;
    Block(1).TrainNumber = 5;
    Block(1).State = AST_WACHT_GROEN;
    Block(1).ConfiguredDirection = DIR_RIGHT;
    Block(2).DefaultDirection = DIR_LEFT;
    store->Reset(false);

    using Command = FakeBlockTurnouts::Command;
    // The line block's entry signals clear and the central block's stop; signals 1 and 2 of the
    // station get no command.
    EXPECT_EQ(turnouts.commands,
              (std::vector<Command>{{11, 1, true}, {12, 1, true}, {21, 0, true}, {22, 0, true}}));
    EXPECT_EQ(turnouts.markings, (std::vector<FakeBlockTurnouts::Marking>{{21, 0}, {22, 0}}));
    EXPECT_EQ(Block(1).RunFlags, 0);
    EXPECT_EQ(Block(1).TrainNumber, -1);
    EXPECT_EQ(Block(1).PreviousTrainNumber, -1);
    EXPECT_EQ(Block(1).State, AST_IDLE);
    // Block 1 takes its configured direction; block 2 has none configured and falls back to its
    // default direction.
    EXPECT_EQ(Block(1).CurrentDirection, DIR_RIGHT);
    EXPECT_EQ(Block(2).CurrentDirection, DIR_LEFT);
    EXPECT_EQ(Block(1).MeasurementArmed, 1);
    // There is one release for each of the 1000 blocks, whether it is in use or not.
    EXPECT_EQ(autoTrains.released.size(), 1000u);
    EXPECT_EQ(plan->At(2, 2).Element, 0);  // horizontal: the east end lies after the west end
    EXPECT_EQ(store->GetSignalMargin(), 2600 / Options.Scale);
}

TEST_F(BlockReset, WarmStartKeepsTheRunStateAndTheSignals) {
    Block(1).RunFlags = RUN_OCCUPIED;
    Block(1).TrainNumber = 5;
    Block(1).ConfiguredDirection = DIR_RIGHT;
    Block(1).CurrentDirection = DIR_LEFT;
    Block(1).TrackFault = 1;
    Block(2).TrackFault = 1;
    Block(2).Stub = 1;
    Block(2).ConfiguredDirection = DIR_RIGHT;
    Block(2).CurrentDirection = DIR_LEFT;
    // A warm start copies the train number to PreviousTrainNumber, where a cold start leaves -1 in
    // both. A one-way block is still turned back to its configured direction.
    store->Reset(true, true);
    EXPECT_TRUE(turnouts.commands.empty());
    EXPECT_TRUE(autoTrains.released.empty());
    EXPECT_EQ(Block(1).TrainNumber, 5);
    EXPECT_EQ(Block(1).PreviousTrainNumber, 5);
    EXPECT_EQ(Block(1).CurrentDirection, DIR_RIGHT);
    EXPECT_EQ(Block(2).CurrentDirection, DIR_LEFT);  // a stub keeps its direction
    EXPECT_EQ(Block(1).TrackFault, 1);               // started with "-T"
    store->Reset(true, false);
    EXPECT_EQ(Block(1).TrackFault, 0);
}

TEST_F(BlockReset, BuildsTheSensorIndex) {
    Block(0).OccupancySensor = {100, 101};
    Block(0).StopPoint = {101, 300};  // one sensor twice, and a distance
    Block(0).StopByDistance = {0, 1};
    Block(0).BrakePoint = {2080, -1};  // out of range
    Block(0).MeasuringStartSensor = 102;
    // Eleven blocks share sensor 200, but an index entry has ten slots, so block 11 finds no
    // place.
    for (int n = 1; n <= 11; ++n)
        Block(n).ReleaseSensor[1] = 200;
    store->Reset(false);

    using Slots = std::array<int16_t, 10>;
    // Unused slots hold -1. A sensor used in two fields of one block, like 101, enters that block
    // twice.
    EXPECT_EQ(*store->GetSensorBlocks(100), (Slots{0, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(*store->GetSensorBlocks(101), (Slots{0, 0, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ((*store->GetSensorBlocks(300))[0], -1);
    EXPECT_EQ((*store->GetSensorBlocks(102))[0], -1);
    EXPECT_EQ(*store->GetSensorBlocks(200), (Slots{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(store->GetSensorBlocks(2080), nullptr);
}

TEST_F(BlockReset, FillsTheExitRoutesInRouteOrder) {
    Block(0).ExitSignal = {50, 51};
    // Routes 1, 3, 5 and so on up to 49 start at 50, the left exit signal. The list takes 20 of
    // them, so 1 to 39 stay and 41 to 49 are dropped.
    for (int r = 0; r < 25; ++r)
        routes.routes[2 * r + 1] = {50, -1};
    routes.routes[0] = {51, -1};
    routes.routes[100] = {-1, 1};  // no start signal: by the start block's configured direction
    routes.routes[101] = {-1, 2};
    // Route 100 starts at block 1, which needs this configured direction to choose the side. Block
    // 2 has none, so route 101 enters no list.
    Block(1).ConfiguredDirection = DIR_RIGHT;
    store->Reset(false);

    ExitRouteList left{};
    for (int i = 0; i < 20; ++i)
        left[i] = int16_t(2 * i + 1);
    EXPECT_EQ(Block(0).ExitRoutes[0], left);
    EXPECT_EQ(Block(0).ExitRoutes[1][0], 0);
    EXPECT_EQ(Block(0).ExitRoutes[1][1], -1);
    EXPECT_EQ(Block(1).ExitRoutes[1][0], 100);
    EXPECT_EQ(Block(1).ExitRoutes[0][0], -1);
    EXPECT_EQ(Block(2).ExitRoutes, BlockRecord::EmptyExitRoutes());  // two-way takes none
}

TEST_F(BlockReset, ResetBlockStateResetsOneBlockAndTellsTheWindows) {
    RecordingMainWindow window;
    Block(1).RunFlags = RUN_OCCUPIED;
    Block(2).RunFlags = RUN_OCCUPIED;
    // Block 2 has the same flag set and must keep it, which shows that the reset does not spread.
    store->ResetBlockState(1);
    EXPECT_EQ(Block(1).RunFlags, 0);
    EXPECT_EQ(Block(2).RunFlags, RUN_OCCUPIED);
    EXPECT_EQ(window.posted.back(), (RecordingMainWindow::Posted{WM_BLOCK_CHANGED, 1, 0}));
}

}  // namespace
