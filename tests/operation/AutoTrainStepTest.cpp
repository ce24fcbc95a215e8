/*
 * Drives the automatic trains through fake neighbours, a clock that the tests move by hand and
 * scripted draws. The first group calls KiesRijweg directly and checks its result code, the
 * weighted draw and the plan kept per block. The second group activates a block and steps it
 * through arriving, halting, dwelling and departing. Effects are read from the routes set, the
 * block counters, the loco commands, the train status, the messages and the log. The last test
 * resets the store from a second thread while blocks are being stepped.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "model/BlokFakes.h"
#include "model/Log.h"
#include "model/Opties.h"
#include "model/WorkerTrace.h"
#include "operation/AutoTrainFakes.h"
#include "operation/Autotrein.h"
#include "operation/Treinen.h"
#include "support/RecordingMainWindow.h"
#include "support/SavedGlobals.h"
#include "support/ScratchFolder.h"

namespace {

// Counts from zero; messages and log lines show the same block as 21.
constexpr int Block = 20;
constexpr int Train = 0;
// Blocks and StepBlock use this number, whereas the train records and KiesRijweg use the plain
// index.
constexpr int TrainNumber = FirstListedTrain + Train;
constexpr int Loco = 3;

// Logs the automatic trains' lines into a file of its own while it lives.
class LogCapture {
  public:
    // Members are initialised before the body runs, so the path exists by the time logging is
    // switched on.
    LogCapture() { Logger.On(LOG_AUTO | LOG_MGN, {}, path_); }
    ~LogCapture() { Logger.Off(); }
    // Reads the whole file afresh on each call and counts substring matches, so a test can pass
    // just the part of a line it cares about.
    int Count(const std::string& line) const {
        std::ifstream in(path_);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        int count = 0;
        for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1))
            ++count;
        return count;
    }

  private:
    ScratchFolder folder_{"auto-trains"};
    std::string path_ = (folder_ / "Quorailix.log").string();
};

// Train 0 with loco 3 stands in block 20, whose exit signal 40 leads to blocks 30 and 31.
class AutoTrains : public testing::Test {
  protected:
    AutoTrains() {
        auto random = std::make_unique<ScriptedRandom>();
        // The store takes ownership of the random source, and this plain pointer keeps it
        // reachable for scripting. It is valid as long as that store lives: a test that replaces
        // store_ must not use random_ afterwards.
        random_ = random.get();
        // The clock is read anew on each call, so adding to now_ is all a test does to let time
        // pass.
        store_ = std::make_unique<TAutoTrein>([this] { return now_.load(); }, std::move(random));
        store_->SetNeighbours({&blocks_, &routes_, &trains_, &locos_, &kinds_});
        trains_.SetAutoTrains(store_.get());
        store_->AutomaticMode = 1;
        // The saved-value members are initialised before this body runs, so they see the options
        // as they were before the change.
        Options.DynamicRoutes = 0;

        TrainRecord& train = *trains_.GetRecord(Train);
        train.Name = "Rheingold";
        train.Loco = Loco;
        train.Length = 200;
        train.Category = 1;
        train.MaxSpeed = 160;
        train.Automatic = 1;

        blocks_[Block].exitSignal = 40;
        blocks_[Block].trainNumber = TrainNumber;
        // The numbers are keys of the route table. -1 names no route; lists with and without it
        // are used in these tests.
        blocks_[Block].exitRoutes = {0, 1, -1};
        routes_.table[0] = AutoRoute(Block, 30);
        routes_.table[1] = AutoRoute(Block, 31);
    }

    const AutoTrainBlockRecord& Record(int block = Block) const {
        return *store_->GetBlockRecord(block);
    }
    // True means that the automatic trains have dealt with the block, false that the train is left
    // to the ordinary block logic.
    bool Step(int block = Block, int trainNumber = TrainNumber) {
        return store_->StepBlock(block, trainNumber);
    }
    // The train has arrived: the block is in state 1.
    void Arrive() { store_->ActivateBlock(Block); }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& line : window_.messages)
            texts.push_back(line.text);
        return texts;
    }

    SavedValue<uint8_t> dynamicRoutes_{Options.DynamicRoutes};
    SavedValue<int16_t> reverseChance_{Options.ReversingProbability};
    RecordingMainWindow window_;
    // Atomic because the reset thread of the last test reads the clock while the test moves it on.
    std::atomic<int64_t> now_{100000};
    FakeAutoTrainBlocks blocks_;
    FakeAutoTrainRoutes routes_;
    TTreinen trains_;
    RecordingLocos locos_;
    FakeLocoKinds kinds_;
    ScriptedRandom* random_ = nullptr;
    // Declared last and so destroyed first, while the fakes it points to still exist.
    std::unique_ptr<TAutoTrein> store_;
};

// --- The route choice ---

struct ChoiceCase {
    const char* name;
    // Runs in the test body, after the fixture has laid out its two usable routes, so a case
    // states only what differs from that layout.
    std::function<void(FakeAutoTrainBlocks&, FakeAutoTrainRoutes&, FakeLocoKinds&)> describe;
    int result;
};

class RouteChoice : public AutoTrains, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(RouteChoice, GivesTheFirstFailureOrChooses) {
    GetParam().describe(blocks_, routes_, kinds_);
    // The third argument asks for the route to be set and not merely judged; the fourth reaches
    // SetRoute as mayStore.
    EXPECT_EQ(store_->KiesRijweg(Block, Train, true, true), GetParam().result);
    if (GetParam().result != 0) {
        // A failed choice must not have reached the interlocking with a request to set a route.
        EXPECT_TRUE(routes_.sets.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tests, RouteChoice,
    testing::Values(
        ChoiceCase{"NoExitSignal",
                   [](auto& blocks, auto&, auto&) { blocks[Block].exitSignal = -1; }, -2},
        ChoiceCase{"NoExitRoutes",
                   [](auto& blocks, auto&, auto&) { blocks[Block].exitRoutes = {-1}; }, -2},
        ChoiceCase{"OnlyAShuntingRoute",
                   [](auto& blocks, auto& routes, auto&) {
                       // Route 1 is taken off the list because it would fit and turn the result
                       // into 0.
                       blocks[Block].exitRoutes = {0};
                       routes.table[0] = AutoRoute(Block, 30, {}, true);
                   },
                   -3},
        ChoiceCase{"APassedBlockForbidsTheCategory",
                   [](auto& blocks, auto& routes, auto&) {
                       blocks[Block].exitRoutes = {0};
                       routes.table[0] = AutoRoute(Block, 30, {25});
                       // The goal still admits the train; one forbidding block on the way is
                       // enough to reject the route.
                       blocks[25].rules = 0;
                   },
                   -6},
        ChoiceCase{"TheGoalForbidsTheCategory",
                   [](auto& blocks, auto&, auto&) {
                       // Permission to stop does not include permission to enter. Block 31 is
                       // closed too, so no fitting route is left.
                       blocks[30].rules = RULE_MAY_STOP;
                       blocks[31].rules = 0;
                   },
                   -6},
        ChoiceCase{"ElectricLocoWithoutCatenary",
                   [](auto&, auto& routes, auto& kinds) {
                       kinds.electric[Loco] = true;
                       routes.withoutCatenary = {30, 31};
                   },
                   -4},
        ChoiceCase{"GoalTooShort",
                   [](auto& blocks, auto&, auto&) {
                       blocks[Block].exitRoutes = {0};
                       // The train is 200 long and the goal 150. The untouched blocks have length
                       // 0, which the choice does not treat as too short.
                       blocks[30].length = 150;
                   },
                   -5},
        ChoiceCase{"GoalDemandsReversing",
                   [](auto& blocks, auto&, auto&) {
                       blocks[Block].exitRoutes = {0};
                       // The fixture does not make the train reversible, so the demand cannot be
                       // met.
                       blocks[30].rules = RULE_MAY_ENTER | RULE_MUST_REVERSE;
                   },
                   -7},
        ChoiceCase{"FitsButTheInterlockingRefuses",
                   [](auto&, auto& routes, auto&) {
                       // Both kinds of refusal give -1, which differs from the other errors in
                       // that a route does fit and may become free later.
                       routes.checkByGoal = {{30, ROUTE_BLOCK_OCCUPIED}, {31, -1}};
                   },
                   -1},
        ChoiceCase{"TheLastErrorCounts",
                   [](auto& blocks, auto& routes, auto&) {
                       // Route 0 alone would give -3 and route 1 gives -6; the later one in the
                       // list decides.
                       routes.table[0] = AutoRoute(Block, 30, {}, true);
                       blocks[31].rules = 0;
                   },
                   -6},
        ChoiceCase{"AFittingRouteBeatsErrors",
                   [](auto& blocks, auto& routes, auto&) {
                       routes.table[0] = AutoRoute(Block, 30, {}, true);
                       // A check result other than 0 can still be acceptable: a route without
                       // overlap counts as free here, and it outweighs the error of route 0.
                       routes.checkByGoal = {{31, ROUTE_WITHOUT_OVERLAP}};
                       blocks[30].length = 0;
                   },
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoTrains, TheTrainFitsATrackAsLongAsItselfOrOneThatAllowsOverlongTrains) {
    blocks_[Block].exitRoutes = {0};
    blocks_[30].length = 250;
    trains_.GetRecord(Train)->Length = 300;
    // 300 against a track of 250 fails. The third argument is false throughout this test, so
    // routes are judged and none is set, as the last line confirms.
    EXPECT_EQ(store_->KiesRijweg(Block, Train, false, true), TRAIN_TOO_LONG);
    blocks_[30].overlong = true;
    EXPECT_EQ(store_->KiesRijweg(Block, Train, false, true), TRAIN_RUNNING);
    blocks_[30].overlong = false;
    // Equal lengths fit, so the limit is inclusive.
    blocks_[30].length = 300;
    EXPECT_EQ(store_->KiesRijweg(Block, Train, false, true), TRAIN_RUNNING);
    // A goal that demands reversing takes a train that can.
    blocks_[30].rules = RULE_MAY_ENTER | RULE_MUST_REVERSE;
    trains_.GetRecord(Train)->CanReverse = 1;
    EXPECT_EQ(store_->KiesRijweg(Block, Train, false, true), TRAIN_RUNNING);
    EXPECT_TRUE(routes_.sets.empty());
}

TEST_F(AutoTrains, TwoRoutesToOneGoalMakeOneCandidate) {
    routes_.table[1] = AutoRoute(Block, 30, {26});
    // Folded into the range of 100 this draw becomes 50. Had both routes counted, the range would
    // have been 200.
    random_->values = {150};
    EXPECT_EQ(store_->KiesRijweg(Block, Train, true, false), 0);
    // One candidate of weight 100: the draw is below 100, the first route is set.
    EXPECT_EQ(random_->ranges, std::vector<int>{100});
    ASSERT_EQ(routes_.sets.size(), 1u);
    EXPECT_EQ(routes_.sets[0].goal, 30);
    // Follows the fourth argument of the call, which is false here.
    EXPECT_FALSE(routes_.sets[0].mayStore);
    EXPECT_EQ(routes_.sets[0].tag, "TAutoTrein::KiesRijweg");
    // Once a route is set the block's plan is dropped.
    EXPECT_EQ(store_->PlannedRouteCount(Block), 0u);
}

TEST_F(AutoTrains, AtMostTenCandidatesAreWeighed) {
    blocks_[Block].exitRoutes.clear();
    for (int r = 0; r < 12; ++r) {
        routes_.table[r] = AutoRoute(Block, 100 + r);
        // The twelve weights run from 10 to 21, all different, so the draw shows which candidates
        // were added up.
        blocks_[100 + r].probability = 10 + r;
        blocks_[Block].exitRoutes.push_back(static_cast<int16_t>(r));
    }
    // The first three weights are 10, 11 and 12 and cover 0 to 9, 10 to 20 and 21 to 32. A draw of
    // 32 therefore still picks the third route, with goal 102, and 33 would pick the fourth.
    random_->values = {10 + 11 + 11};  // the last value that the third weight covers
    EXPECT_EQ(store_->KiesRijweg(Block, Train, true, true), 0);
    // The two surplus routes are not even checked, and the range of 145 is the sum of the weights
    // 10 to 19.
    EXPECT_EQ(routes_.checks, 10);
    EXPECT_EQ(random_->ranges, std::vector<int>{10 * 10 + 45});
    ASSERT_EQ(routes_.sets.size(), 1u);
    EXPECT_EQ(routes_.sets[0].goal, 102);
    EXPECT_TRUE(routes_.sets[0].mayStore);
}

TEST_F(AutoTrains, ARouteOfWeightZeroIsNeverChosen) {
    blocks_[31].probability = 0;
    // A real generator spreads the draws over the whole range, and the fixed seed makes every run
    // draw the same values.
    auto random = std::make_unique<SeededRandom>(11);
    store_ = std::make_unique<TAutoTrein>([this] { return now_.load(); }, std::move(random));
    store_->SetNeighbours({&blocks_, &routes_, &trains_, &locos_, &kinds_});
    for (int draw = 0; draw < 1000; ++draw)
        ASSERT_EQ(store_->KiesRijweg(Block, Train, true, true), 0);
    // Each choice sets a route, so every draw left its goal in the list for the loop below to
    // inspect.
    ASSERT_EQ(routes_.sets.size(), 1000u);
    for (const auto& set : routes_.sets)
        ASSERT_EQ(set.goal, 30);
}

TEST_F(AutoTrains, ARefusedSetKeepsThePlanForTheNextChoice) {
    routes_.setSucceeds = false;
    // A refusal while setting gives the same -1 as a refused check, and both candidates stay
    // planned.
    EXPECT_EQ(store_->KiesRijweg(Block, Train, true, true), -1);
    EXPECT_EQ(store_->PlannedRouteCount(Block), 2u);
    // With the table empty, the second choice can succeed only from what the plan itself holds.
    routes_.table.clear();  // the plan holds copies
    routes_.setSucceeds = true;
    EXPECT_EQ(store_->KiesRijweg(Block, Train, true, true), 0);
    EXPECT_EQ(store_->PlannedRouteCount(Block), 0u);
}

TEST_F(AutoTrains, DynamicRoutesJoinThePlannedOnes) {
    routes_.generated = {AutoRoute(Block, 32)};
    // Both listed goals are closed, so the generated route to block 32 is the only one that can
    // make the choice succeed.
    blocks_[30].rules = 0;
    blocks_[31].rules = 0;
    EXPECT_EQ(store_->KiesRijweg(Block, Train, false, true), TRAIN_NO_ENTRY);
    EXPECT_TRUE(routes_.generatedFrom.empty());
    // The first choice has been made for this block already; releasing it lets the second one
    // start over.
    store_->ReleaseBlock(Block);
    Options.DynamicRoutes = 1;
    EXPECT_EQ(store_->KiesRijweg(Block, Train, false, true), 0);
    EXPECT_EQ(routes_.generatedFrom, std::vector<int>{40});
    // Two listed routes and one generated one. The plan includes the routes that the rules reject,
    // and it stays because nothing was set.
    EXPECT_EQ(store_->PlannedRouteCount(Block), 3u);
}

// --- The block step ---

TEST_F(AutoTrains, RulesThatOnlyAllowEnteringChooseInTheArrivingStep) {
    Arrive();
    EXPECT_EQ(Record().State, AUTO_ARRIVED);
    EXPECT_TRUE(Step());
    EXPECT_EQ(Record().State, AUTO_DEPARTING);
    // Rules without a stop let the train run through, so it is not held and one permission to
    // depart, from setting the route, is enough.
    EXPECT_EQ(blocks_[Block].holds, 0);
    EXPECT_EQ(blocks_[Block].departures, 1);
    EXPECT_EQ(routes_.sets.size(), 1u);
    EXPECT_EQ(trains_.GetTrainBlock(Train), Block);
    // The loco number followed by the train's maximum speed.
    EXPECT_EQ(locos_.Commands(), std::vector<std::string>{"requested 3 160"});
    EXPECT_EQ(WorkerTraceStep, 27);
    // Departing, the block is in automatic hands until it is released.
    EXPECT_TRUE(Step());
    // The count is still one: a further step in the departing state must not set a second route.
    EXPECT_EQ(routes_.sets.size(), 1u);
}

TEST_F(AutoTrains, AHaltDwellsAndTurnsAtHalfTime) {
    LogCapture log;
    // With the demand to reverse the halt is certain and no stop chance is drawn, which is why the
    // dwell range is later the only one recorded.
    blocks_[Block].rules = RULE_MAY_ENTER | RULE_MAY_STOP | RULE_MUST_REVERSE;
    trains_.GetRecord(Train)->CanReverse = 1;
    // Meant for the dwell: a minimum of 15 plus 5 gives 20 seconds, or 20000 in clock units.
    random_->values = {5};
    Arrive();
    EXPECT_TRUE(Step());
    EXPECT_EQ(Record().State, AUTO_HALTING);
    EXPECT_EQ(Record().ReverseAtHalfTime, 1);
    EXPECT_EQ(blocks_[Block].holds, 1);
    EXPECT_EQ(log.Count("AutoZug Zug   1 hält in Block  21"), 1);

    // Until the train stands at the signal nothing is drawn.
    EXPECT_TRUE(Step());
    EXPECT_EQ(Record().State, AUTO_HALTING);
    blocks_[Block].waiting = true;
    EXPECT_TRUE(Step());
    // The range is the maximum of 60 less the minimum of 15.
    EXPECT_EQ(random_->ranges, std::vector<int>{45});
    EXPECT_EQ(Record().State, AUTO_DWELLING);
    EXPECT_EQ(Record().DwellLength, 20000);
    EXPECT_EQ(Record().DueTime, now_ + 20000);

    // Exactly half of the dwell has passed, and that is not yet enough. One unit later the train
    // turns.
    now_ += 10000;
    EXPECT_TRUE(Step());
    EXPECT_TRUE(locos_.Commands().empty());
    now_ += 1;
    EXPECT_TRUE(Step());
    EXPECT_EQ(locos_.Commands(), std::vector<std::string>{"reverse 3 99"});
    EXPECT_EQ(log.Count("AutoZug Zug   1 wendet in Block  21"), 1);
    // Clearing the mark keeps the next step from turning the train back again.
    EXPECT_EQ(Record().ReverseAtHalfTime, 0);
    EXPECT_EQ(Record().State, AUTO_DWELLING);

    // Now one unit past the due time, so this single step ends the dwell, chooses a route and sets
    // it.
    now_ += 10000;
    EXPECT_TRUE(Step());
    EXPECT_EQ(Record().State, AUTO_DEPARTING);
    EXPECT_EQ(blocks_[Block].departures, 2);  // the end of the dwell, and the route set
    EXPECT_EQ(log.Count("AutoZug Zug   1 Fahrstrasse gewählt aus Block  21"), 1);
}

TEST_F(AutoTrains, AStopChanceDrawDecidesAMayStopBlock) {
    blocks_[Block].rules = RULE_MAY_ENTER | RULE_MAY_STOP;
    // The stop chance is 50 by default. A draw of 10 lies below it and halts the train, while 50
    // itself does not.
    random_->values = {10};
    Arrive();
    EXPECT_TRUE(Step());
    EXPECT_EQ(Record().State, AUTO_HALTING);
    EXPECT_EQ(Record().ReverseAtHalfTime, 0);

    store_->ReleaseBlock(Block);
    random_->values = {50};
    Arrive();
    EXPECT_TRUE(Step());
    EXPECT_EQ(Record().State, AUTO_DEPARTING);
    // A block shorter than the train lets it run on whatever the rules say.
    store_->ReleaseBlock(Block);
    blocks_[Block].rules = RULE_MAY_ENTER | RULE_MUST_STOP;
    // The train is 200 long, so it cannot stand inside this block and even the demand to stop
    // gives way.
    blocks_[Block].length = 100;
    Arrive();
    EXPECT_TRUE(Step());
    EXPECT_EQ(Record().State, AUTO_DEPARTING);
}

TEST_F(AutoTrains, AboutHalfOfTheArrivalsHaltAtAStopChanceOf50) {
    auto random = std::make_unique<SeededRandom>(2024);
    store_ = std::make_unique<TAutoTrein>([this] { return now_.load(); }, std::move(random));
    store_->SetNeighbours({&blocks_, &routes_, &trains_, &locos_, &kinds_});
    // The replacement store starts with automatic mode off, and steps would do nothing without
    // this.
    store_->AutomaticMode = 1;
    blocks_[Block].rules = RULE_MAY_ENTER | RULE_MAY_STOP;
    int halted = 0;
    for (int arrival = 0; arrival < 1000; ++arrival) {
        // Each arrival has to begin with a block that holds nothing from the previous round.
        store_->ReleaseBlock(Block);
        Arrive();
        Step();
        if (Record().State == AUTO_HALTING) ++halted;
    }
    // Around 500 halts are expected with a spread of about 16, so the bounds are wide enough for
    // any reasonable generator yet catch a chance that is ignored.
    EXPECT_GT(halted, 400);
    EXPECT_LT(halted, 600);
}

TEST_F(AutoTrains, AMaximumBelowTheMinimumDwellsTheMinimum) {
    blocks_[Block].minDwell = 30;
    blocks_[Block].maxDwell = 10;
    blocks_[Block].rules = RULE_MAY_ENTER | RULE_MUST_STOP;
    // The train is already at the signal, so the first step halts and the second goes straight on
    // to the dwell.
    blocks_[Block].waiting = true;
    Arrive();
    Step();
    Step();
    // The span from 30 down to 10 is negative and adds nothing, nor does it shorten the minimum.
    EXPECT_EQ(Record().DwellLength, 30000);
}

TEST_F(AutoTrains, ARefusedRouteIsTriedAgainFiveSecondsLater) {
    routes_.checkByGoal = {{30, -1}, {31, -1}};
    Arrive();
    EXPECT_TRUE(Step());
    EXPECT_EQ(Record().State, AUTO_DWELLING);
    // A step acts only once the clock is past the due time, so 4999 makes the fifth second the
    // first moment to try again.
    EXPECT_EQ(Record().DueTime, now_ + 4999);
    EXPECT_EQ(trains_.GetStatus(Train), TRAIN_WAITING_FOR_ROUTE);
    const int checks = routes_.checks;
    now_ += 4999;
    EXPECT_TRUE(Step());
    // At the due time itself the step waits without asking the interlocking.
    EXPECT_EQ(routes_.checks, checks);
    routes_.checkByGoal.clear();
    now_ += 1;
    EXPECT_TRUE(Step());
    EXPECT_EQ(Record().State, AUTO_DEPARTING);
    EXPECT_EQ(trains_.GetStatus(Train), TRAIN_RUNNING);
}

TEST_F(AutoTrains, NoRouteAtAllLeavesTheTrainToTheBlockLogic) {
    blocks_[Block].exitRoutes.clear();
    // Set beforehand so that the return to running is visible as the work of the step.
    trains_.SetStatus(Train, TRAIN_WAITING_FOR_ROUTE);
    Arrive();
    EXPECT_FALSE(Step());
    // The state is not moved on to AUTO_NO_ROUTE, and no message is given: a block without exit
    // routes is not treated as an error.
    EXPECT_EQ(Record().State, AUTO_CHOOSE_ROUTE);
    EXPECT_EQ(trains_.GetStatus(Train), TRAIN_RUNNING);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AutoTrains, NoPossibleRouteIsToldOnceAndStays) {
    kinds_.electric[Loco] = true;
    routes_.withoutCatenary = {30, 31};
    Arrive();
    EXPECT_FALSE(Step());
    EXPECT_EQ(Record().State, AUTO_NO_ROUTE);
    EXPECT_EQ(trains_.GetStatus(Train), TRAIN_NO_CATENARY);
    // The second step gives the same answer without a second message, since the state already
    // records that no route is possible.
    EXPECT_FALSE(Step());
    ASSERT_EQ(Messages(),
              std::vector<std::string>{"Autozug: keine Fahrstrasse möglich aus Block 21 für Zug Rheingold"});
    EXPECT_EQ(window_.messages[0].level, 2);
}

TEST_F(AutoTrains, StepsThatAreNotTheirsAnswerEarly) {
    Arrive();
    store_->AutomaticMode = 0;
    EXPECT_FALSE(Step());
    store_->AutomaticMode = 1;
    // Neither this number nor 7 below belongs to a train that may be stepped here, so the answer
    // is false in both cases.
    EXPECT_FALSE(Step(Block, FirstListedTrain + 64));
    EXPECT_FALSE(Step(Block, 7));
    trains_.GetRecord(Train)->Automatic = 0;
    EXPECT_FALSE(Step());
    trains_.GetRecord(Train)->Automatic = 1;
    blocks_[Block].departureAllowed = false;
    // True although nothing moves: the train remains in automatic hands and simply waits in the
    // arrived state for permission.
    EXPECT_TRUE(Step());
    EXPECT_EQ(Record().State, AUTO_ARRIVED);
    // An idle block is left alone but counts as handled.
    EXPECT_TRUE(Step(Block + 1));
    EXPECT_EQ(Record(Block + 1).State, AUTO_IDLE);
    EXPECT_TRUE(routes_.sets.empty());
}

TEST_F(AutoTrains, ABlockWithoutDirectionIsToldOnce) {
    LogCapture log;
    blocks_[Block].direction = DIR_UNKNOWN;
    Arrive();
    // Many passes over the same condition must not flood the message window or the log.
    for (int pass = 0; pass < 1000; ++pass)
        ASSERT_FALSE(Step());
    const std::string text = "Autozug: keine Fahrtrichtung eingestellt in Block 21 für Zug Rheingold";
    EXPECT_EQ(Messages(), std::vector<std::string>{text});
    EXPECT_EQ(log.Count(text), 1);
    EXPECT_EQ(trains_.GetStatus(Train), TRAIN_NO_DIRECTION);
    // The block keeps its arrived state and is not written off as having no route.
    EXPECT_EQ(Record().State, AUTO_ARRIVED);
}

TEST_F(AutoTrains, StartTrainPreparesEveryBlockTheTrainStandsIn) {
    // The same train now stands in two blocks. From its start at 0 the fake finds 7 first and then
    // 20, which agrees with 20 being the train's block afterwards.
    blocks_[7].trainNumber = TrainNumber;
    blocks_[7].exitSignal = 41;
    trains_.SetStatus(Train, TRAIN_NO_CATENARY);
    store_->StartTrain(Train);
    for (int block : {7, Block}) {
        EXPECT_EQ(Record(block).State, AUTO_DWELLING) << block;
        // A due time of 0 lies in the past for any clock used here, so the dwell is over at once.
        EXPECT_EQ(Record(block).DueTime, 0) << block;
        EXPECT_TRUE(blocks_[block].waiting) << block;
    }
    EXPECT_EQ(trains_.GetStatus(Train), TRAIN_RUNNING);
    EXPECT_EQ(trains_.GetTrainBlock(Train), Block);
    EXPECT_EQ(Record(8).State, AUTO_IDLE);
    // The next step chooses at once.
    EXPECT_TRUE(Step());
    EXPECT_EQ(Record().State, AUTO_DEPARTING);
}

TEST_F(AutoTrains, ToggleStartsANamedTrainAndStopsItAgain) {
    trains_.GetRecord(Train)->Automatic = 0;
    trains_.ToggleAutomatic(Train);
    EXPECT_TRUE(trains_.IsAutomatic(Train));
    EXPECT_EQ(Record().State, AUTO_DWELLING);
    trains_.ToggleAutomatic(Train);
    EXPECT_FALSE(trains_.IsAutomatic(Train));

    // Train 1 has been given no name, so the toggle leaves it off and its block idle.
    // StartAutoTrains below passes over it as well.
    blocks_[5].trainNumber = FirstListedTrain + 1;
    trains_.ToggleAutomatic(1);
    EXPECT_FALSE(trains_.IsAutomatic(1));
    EXPECT_EQ(Record(5).State, AUTO_IDLE);
    trains_.StartAutoTrains();
    EXPECT_EQ(Record(5).State, AUTO_IDLE);
}

TEST_F(AutoTrains, TheRemainingWaitCountsWholeSeconds) {
    blocks_[Block].rules = RULE_MAY_ENTER | RULE_MUST_STOP;
    blocks_[Block].waiting = true;
    // Equal limits leave nothing to draw and fix the dwell at 20 seconds.
    blocks_[Block].minDwell = blocks_[Block].maxDwell = 20;
    Arrive();
    Step();
    Step();
    now_ += 500;
    // 19.5 seconds remain and the fraction is dropped.
    EXPECT_EQ(store_->GetRemainingWait(Block), 19);
    now_ += 30000;
    // The rest is now -10.5 seconds. Dropping the fraction moves towards zero and gives -10, so an
    // overdue wait shows as negative.
    EXPECT_EQ(store_->GetRemainingWait(Block), -10);
    // Block numbers end at 999; one beyond them gives 0.
    EXPECT_EQ(store_->GetRemainingWait(1000), 0);
}

// The reset frees planned lists that the worker walks: the lock keeps them apart. Run in the
// sanitizer builds, a walk of a freed list is a fault.
TEST_F(AutoTrains, AResetWhileSixtyFourBlocksChooseEndsWithoutAFault) {
    constexpr int Trains = 64;
    for (int t = 0; t < Trains; ++t) {
        TrainRecord& train = *trains_.GetRecord(t);
        std::string name = "T";
        name += std::to_string(t);
        train.Name = name;
        train.Loco = static_cast<int16_t>(t);
        train.Automatic = 1;
        // This creates all block records before the second thread starts, as the fake requires.
        FakeAutoTrainBlocks::Block& block = blocks_[t];
        block.exitSignal = 100 + t;
        block.minDwell = block.maxDwell = 0;
        block.exitRoutes = {0, 1, 2, 3, -1};
    }
    for (int r = 0; r < 4; ++r) {
        routes_.table[r] = AutoRoute(0, 500 + r);
        // With all four goals occupied no choice succeeds, so each block keeps choosing and the
        // planned lists stay in use for the whole test.
        routes_.checkByGoal[500 + r] = ROUTE_BLOCK_OCCUPIED;
    }
    for (int t = 0; t < Trains; ++t)
        store_->ActivateBlock(t);

    std::atomic<bool> stop = false;
    std::thread resetter([&] {
        while (!stop) store_->ResetBlocks(true);
    });
    for (int pass = 0; pass < 50; ++pass) {
        // One more than the 4999 that a refusal waits.
        now_ += 5000;  // every refused choice is due again
        for (int t = 0; t < Trains; ++t)
            store_->StepBlock(t, FirstListedTrain + t);
    }
    stop = true;
    // The thread uses the store, so it has to end before the fixture is taken down.
    resetter.join();
    // One full pass makes 64 times 4, or 256, checks. A higher number shows that blocks went on
    // choosing while the resets ran.
    EXPECT_GT(routes_.checks, Trains * 4);
    EXPECT_TRUE(routes_.sets.empty());
}

}  // namespace
