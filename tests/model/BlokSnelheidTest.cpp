/*
 * Checks how a TBLOKKEN store turns limits, signals, departure rules and measurements into speeds
 * and orders for one train. The fixture puts train 3 with loco 9 into block 1, with block 2 ahead
 * of it; the tests then change the block, the train or a signal and call the store. The fake loco
 * store records orders as text, so the expectations show both their values and their sequence.
 * Timed results rest on the counter now, which the measuring test advances itself.
 */
#include <gtest/gtest.h>

#include "model/Blok.h"
#include "model/BlokFakes.h"
#include "support/CaseNames.h"
#include "support/RecordingMainWindow.h"

namespace {

constexpr int Train = 1503;  // train 3 of the train list, with loco 9

class BlockSpeed : public testing::Test, protected BlockTestLayout {
  protected:
    BlockSpeed() {
        ConfigureBlock(1);
        ConfigureBlock(2);
        Start();
        trains.trains[3].loco = 9;
        // Length 100 in a block of 300, and category 2 as a passenger category, are what the stop
        // point cases below build on.
        trains.trains[3].length = 100;
        trains.trains[3].category = 2;
        trains.passengerCategories.insert(2);
        b.TrainNumber = Train;
        b.RunFlags = RUN_SENSOR_OCCUPIED | RUN_OCCUPIED;
        b.Length = 300;
    }
    BlockRecord& b = Block(1);
    RecordingMainWindow window;
};

TEST_F(BlockSpeed, TheLowestOfRequestTrainAndBlockLimit) {
    trains.trains[3].maxSpeed = 80;
    EXPECT_EQ(store->BlockSpeedLimit(b, -1), 80);
    EXPECT_EQ(store->BlockSpeedLimit(b, 40), 40);
    b.MaximumSpeed[1] = 60;
    // A request of 0, like -1, sets no limit, so the 60 of the block wins over the 80 of the
    // train.
    EXPECT_EQ(store->BlockSpeedLimit(b, 0), 60);
    b.MaximumSpeed[1] = 0;  // no block limit
    trains.trains[3].maxSpeed = -1;
    EXPECT_EQ(store->BlockSpeedLimit(b, -1), -1);
    b.CurrentDirection = DIR_UNKNOWN;
    EXPECT_EQ(store->BlockSpeedLimit(b, 40), -1);
}

struct StopPointCase {
    int alignment;
    int direction;
    int trainLength;
    bool passenger;
    int expected;
};

// Google Test finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of StopPointCase.
void PrintTo(const StopPointCase& c, std::ostream* out) {
    *out << "alignment " << c.alignment << " direction " << c.direction << " length "
         << c.trainLength << (c.passenger ? " passenger" : " goods");
}

// WithParamInterface adds just the parameter, since BlockSpeed already brings in testing::Test.
class BlockStopPoint : public BlockSpeed, public testing::WithParamInterface<StopPointCase> {};

TEST_P(BlockStopPoint, FromTheAlignmentForPassengerTrains) {
    const StopPointCase c = GetParam();
    b.StopAlignment = static_cast<uint8_t>(c.alignment);
    b.CurrentDirection = static_cast<uint8_t>(c.direction);
    trains.trains[3].length = c.trainLength;
    if (!c.passenger) trains.passengerCategories.clear();
    EXPECT_EQ(store->StopPoint(b), c.expected);
}

// In the block of 300 a train of 100 is centred with its stop at (300 + 100) / 2 = 200; for 290
// that would be 295, but the result is 300. Alignment 1 running right gives 100 + 10 = 110,
// alignment 3 running left 50 + 10 = 60. A result of -1 means that the alignment sets no stop
// point.
INSTANTIATE_TEST_SUITE_P(
    Table, BlockStopPoint,
    testing::Values(StopPointCase{2, 1, 100, true, 200}, StopPointCase{2, 1, 290, true, 300},
                    StopPointCase{2, 1, 100, false, -1}, StopPointCase{1, 1, 100, true, 110},
                    StopPointCase{1, 0, 100, true, -1}, StopPointCase{3, 0, 50, true, 60},
                    StopPointCase{0, 1, 100, true, -1}),
    PrintedCaseName());

struct DepartureRuleCase {
    const char* name;
    int rule;
    bool allows;
};

void PrintTo(const DepartureRuleCase& c, std::ostream* out) {
    *out << c.name << " rule " << c.rule;
}

class BlockDepartureRule : public BlockSpeed,
                           public testing::WithParamInterface<DepartureRuleCase> {};

TEST_P(BlockDepartureRule, ByTheTrainNumberInTheName) {
    trains.trains[3].name = GetParam().name;
    b.DepartureRule[1] = static_cast<int16_t>(GetParam().rule);
    EXPECT_EQ(store->DepartureRuleAllows(b), GetParam().allows);
}

// Rule 1 lets even numbers go and rule 2 odd ones. A name without a number passes rule 1; IC 2025
// passes rule 0 but not rule 3.
INSTANTIATE_TEST_SUITE_P(
    Table, BlockDepartureRule,
    testing::Values(DepartureRuleCase{"IC 2024", 1, true}, DepartureRuleCase{"IC 2025", 1, false},
                    DepartureRuleCase{"IC 2025", 2, true}, DepartureRuleCase{"Güterzug", 1, true},
                    DepartureRuleCase{"IC 2025", 0, true}, DepartureRuleCase{"IC 2025", 3, false}),
    PrintedCaseName());

TEST_F(BlockSpeed, ASignalGivesItsAspectsSpeedWithinTheLimits) {
    turnouts.shown[51] = 2;  // restricted, 40 km/h
    store->ApplySignalSpeed(b, 51, Train, -1, SPEED_BRAKE);
    store->ApplySignalSpeed(b, 51, Train, 30, SPEED_BRAKE);
    turnouts.shown[51] = 0;
    store->ApplySignalSpeed(b, 51, Train, 30, SPEED_BRAKE);  // stop gives nothing
    EXPECT_EQ(locos.Commands(),
              (std::vector<std::string>{"speed 9 40 mode 1", "speed 9 30 mode 1"}));

    // A standing train that the departure rule holds gets nothing.
    locos.ClearCommands();
    turnouts.shown[51] = 1;
    trains.trains[3].name = "RE 3";
    b.DepartureRule[1] = 1;
    store->ApplySignalSpeed(b, 51, Train, -1, SPEED_ACCELERATE);
    EXPECT_TRUE(locos.Commands().empty());
    // The rule holds back a standing train alone: at speed 20 the same call gives the order.
    locos.SetSpeed(9, 20);
    store->ApplySignalSpeed(b, 51, Train, -1, SPEED_ACCELERATE);
    EXPECT_EQ(locos.Commands(), std::vector<std::string>{"speed 9 120 mode 0"});
}

TEST_F(BlockSpeed, PassTimeFromLengthAndSpeed) {
    // At speed 0 no time can be worked out, and the present time is returned. At 50 cm/s the
    // train's own 100 cm take 2 s, so 2000 ms are added; the block's 300 would take 6000.
    EXPECT_EQ(store->PassTime(b), now);
    locos.SetSpeed(9, 50);  // cm/s
    EXPECT_EQ(store->PassTime(b), now + 2000);
}

TEST_F(BlockSpeed, ApproachSpeedIntoTheNextBlock) {
    // Block 1 hands the train to block 2, whose exit signal shows stop.
    Block(2).Length = 100 + store->GetSignalMargin();
    EXPECT_EQ(store->Voorblokken(b, DIR_RIGHT), 82);
    EXPECT_EQ(Block(2).TrainNumber, Train);
    Block(2).TrainNumber = -1;
    Block(2).Length = store->GetSignalMargin();  // nowhere to stop in
    EXPECT_EQ(store->Voorblokken(b, DIR_RIGHT), 0);
    turnouts.shown[52] = 1;
    Block(2).TrainNumber = -1;
    EXPECT_EQ(store->Voorblokken(b, DIR_RIGHT), -1);
}

TEST_F(BlockSpeed, RestrictedAspectWithAStopDistanceRunsOnAtTheApproachSpeed) {
    b.StopPoint[1] = 250;
    b.StopByDistance[1] = 1;
    b.State = AST_WACHT_STOP;
    turnouts.shown[51] = 2;
    turnouts.restrictedSpeed = 40;
    locos.SetSpeed(9, 60);
    Tick();
    EXPECT_EQ(b.State, AST_WACHT_ROOD);
    EXPECT_EQ(b.ApproachSpeed, 40);  // block 2 would allow 107 km/h
    EXPECT_EQ(locos.Commands(), std::vector<std::string>{"speed 9 40 mode 1"});
}

TEST_F(BlockSpeed, DepartureOrdersAtASignal) {
    store->StartTrainAtSignal(1, 70, false);  // neither an exit signal nor standing at one
    EXPECT_TRUE(locos.Commands().empty());

    turnouts.standsAt[71] = 51;  // a shunting signal at the exit signal
    turnouts.shown[51] = 1;
    store->StartTrainAtSignal(1, 71, true);
    EXPECT_EQ(locos.Commands(), (std::vector<std::string>{"requested 9 40", "speed 9 120 mode 0"}));
    EXPECT_TRUE(b.DepartureAllowed);

    // An unknown direction is set; the train starts only with the option.
    for (bool departs : {false, true}) {
        Options.DepartAfterReversing = departs;
        locos.ClearCommands();
        b.CurrentDirection = DIR_UNKNOWN;
        store->StartTrainAtSignal(1, 51, false);
        EXPECT_EQ(b.CurrentDirection, DIR_RIGHT);
        EXPECT_EQ(locos.Commands().size(), departs ? 2u : 0u);
    }

    // The other direction: reversed by the loco store with the option.
    Block(1).ExitSignal[0] = 49;
    locos.ClearCommands();
    store->StartTrainAtSignal(1, 49, false);
    EXPECT_EQ(locos.Commands().front(), "reverse 9 99");
}

TEST_F(BlockSpeed, HoldingAndAllowingDeparture) {
    store->HoldTrain(1);
    EXPECT_TRUE(b.StopRequest);
    b.State = AST_WACHT_GROEN;  // the machine starts the train itself
    turnouts.shown[51] = 1;
    store->AllowDeparture(1);
    EXPECT_FALSE(b.StopRequest);
    EXPECT_TRUE(b.DepartureAllowed);
    EXPECT_TRUE(locos.Commands().empty());

    // An unknown direction is settled by which exit signal is clear.
    b.ExitSignal[0] = 49;
    b.CurrentDirection = DIR_UNKNOWN;
    store->AllowDeparture(1);
    EXPECT_EQ(b.CurrentDirection, DIR_RIGHT);
    // With both exit signals clear the choice is open, so the direction stays unknown.
    turnouts.shown[49] = 1;
    b.CurrentDirection = DIR_UNKNOWN;
    store->AllowDeparture(1);
    EXPECT_EQ(b.CurrentDirection, DIR_UNKNOWN);
}

TEST_F(BlockSpeed, ASignalClearingInABlockWithoutStopPointHandsTheTrainOn) {
    b.StopPoint[1] = -1;
    store->VerwerkSeinStand(51, 1);
    EXPECT_EQ(Block(2).TrainNumber, Train);
    Block(0).ExitSignal[0] = 48;
    store->VerwerkSeinStand(48, 1);  // a station block learns its direction
    EXPECT_EQ(Block(0).CurrentDirection, DIR_LEFT);
}

TEST_F(BlockSpeed, MeasuringBetweenTwoSensors) {
    b.SpeedometerType = 1;
    b.MeasuringStartSensor = 10;
    b.MeasuringEndSensor = 11;
    b.MeasuringDistance = 100;
    Sensor(10, true);
    now += 100;
    Sensor(11, true);  // too soon: ignored
    EXPECT_EQ(b.MeasuredSpeed, 0);
    EXPECT_TRUE(b.MeasurementArmed);
    // The start time survives the early pulse: 100 cm in 100 + 400 ms make 200 cm/s. Sensor 11
    // goes off first so that it can report again.
    now += 400;
    Sensor(11, false);
    Sensor(11, true);
    EXPECT_EQ(b.MeasuredSpeed, 200);
    EXPECT_FALSE(b.MeasurementArmed);
    EXPECT_EQ(locos.Commands(), std::vector<std::string>{"measured 9 200"});

    Block(2).SpeedometerType = 2;
    Block(2).MeasuringStartSensor = 4;
    // Number 5 reaches the block whose start sensor is 4, and 1234 is stored as a tenth of that,
    // 123.
    store->Einmessen(5, 1234);
    EXPECT_EQ(Block(2).MeasuredSpeed, 123);
}

TEST_F(BlockSpeed, StoppedByComputedBraking) {
    store->SetTrainStopped(1);
    EXPECT_TRUE(b.StopReached);
    // 1000 lies just past the last block, and the call merely has to return.
    store->SetTrainStopped(1000);
}

}  // namespace
