/*
 * Steps a block through its states as sensors and the clock change, from the entry of a train to
 * the release of the block behind it. Sensor passes a change to the store, Tick runs a step, and
 * Pass notes the states so that a test can compare the whole path. Locos, turnouts, routes and
 * stations are fakes whose recorded commands are compared too. Blocks and trains count from 0
 * here, while log lines and message boxes show them one higher.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "model/Blok.h"
#include "model/BlokFakes.h"
#include "model/Log.h"
#include "model/MessageTable.h"
#include "support/CaseNames.h"
#include "support/RecordingMainWindow.h"
#include "support/SavedGlobals.h"
#include "support/ScratchFolder.h"

namespace {

// The global log switched on into a fresh folder; Texts() are the block lines without time.
class TempLog {
  public:
    // folder_ is a member, so it exists before this body runs and is destroyed only after the
    // destructor body has switched the logger off.
    TempLog() { Logger.On(LOG_BLK, {}, (folder_ / "Quorailix.log").string()); }
    ~TempLog() { Logger.Off(); }
    // Reads the file again on each call, so lines logged since the last call are found too. Lines
    // without the label are skipped, and a file that cannot be opened gives an empty list.
    std::vector<std::string> Texts() const {
        std::ifstream in(folder_ / "Quorailix.log");
        std::vector<std::string> texts;
        const std::string label = "  BLK  ";
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find(label);
            // The text starts behind the label and its trailing blanks: "...  BLK  [MeldAf]: x"
            // gives "[MeldAf]: x".
            if (at != std::string::npos) texts.push_back(line.substr(at + label.size()));
        }
        return texts;
    }
    bool Has(const std::string& text) const {
        const std::vector<std::string> texts = Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

  private:
    ScratchFolder folder_{"blocklog"};
};

// Block 1 leads into block 2. Block 1 has sensors 10 (occupancy), 11 (stop) and 12 (brake) and
// signal 51; block 2 has sensors 20 and 21 and signal 52. Block 0 is left without ConfigureBlock,
// so tests that use it set what they need.
class BlockMachine : public testing::Test, protected BlockTestLayout {
  protected:
    BlockMachine() {
        ConfigureBlock(1);
        ConfigureBlock(2);
        Start();
        Block(1).TrainNumber = Loco;  // handed on by the block before
        // Sets the speed the fake holds without recording a command: 80 does not turn up in the
        // Commands() list of the first test.
        locos.SetSpeed(Loco, 80);
    }
    // Ticks, noting every state block 1 passes through.
    void Pass(int ticks = 1, int64_t ms = 10) {
        for (int i = 0; i < ticks; ++i) {
            Tick(ms);
            const int state = Block(1).State;
            // Looks only after a whole tick and notes only changes. A state that a sensor report
            // sets and the next tick leaves is missed unless the caller adds it.
            if (states.empty() || states.back() != state) states.push_back(state);
        }
    }
    // The sensor report itself moves the block to AST_BEZET, before any tick, so states starts
    // again from there. With a known train, the four ticks then advance one state each, up to
    // AST_WACHT_REM.
    void Enter() {
        Sensor(10, true);
        states = {Block(1).State};
        Pass(4);
    }
    // Frees all sensors of block 1, including those a test never set. The next tick then finds the
    // block free and starts the release.
    void Leave() {
        for (int sensor : {10, 11, 12})
            Sensor(sensor, false);
    }

    static constexpr int Loco = 7;
    RecordingMainWindow window;
    std::vector<int> states;
};

TEST_F(BlockMachine, TrainBrakesStopsWaitsDepartsAndHandsItsNumberOn) {
    // Created before Enter so that the lines about the entry reach the file.
    TempLog log;
    Enter();
    EXPECT_EQ(states, (std::vector<int>{AST_BEZET, AST_WACHT_RICHTING, AST_WACHT_TREIN,
                                        AST_VERWERK_SEIN, AST_WACHT_REM}));
    Sensor(12, true);  // brake point
    Pass();
    Sensor(11, true);  // stop point
    Pass();
    EXPECT_EQ(Block(1).State, AST_WACHT_GROEN);
    EXPECT_EQ(routes.releases.back(), (FakeBlockRoutes::Release{1, ROUTE_RELEASE_BLOCK_REACHED}));

    // Standstill and Hp1 are both in place before the tick that moves the block on to
    // AST_WACHT_RIJDEN.
    locos.SetSpeed(Loco, 0);
    turnouts.shown[51] = 1;  // Hp1
    Pass();
    EXPECT_EQ(Block(1).State, AST_WACHT_RIJDEN);
    // The departure pause counts in whole seconds, so now is cut to its second first. With now at
    // 1250 ms and a pause of 5 s this gives 6000 ms, which is 475 ticks of 10 ms away. At that
    // very moment the train still waits; the 100 ticks after it cover one more second.
    const int64_t departure = (now / 1000 + Options.DeparturePause) * 1000;
    store->AllowDeparture(1);  // a station block's train leaves on an order only
    Pass(int((departure - now) / 10));
    EXPECT_EQ(Block(1).State, AST_WACHT_RIJDEN);
    Pass(100);
    EXPECT_EQ(Block(1).State, AST_WACHT_VRIJ);
    // The number is handed on at departure, while block 1 keeps its own copy until its release
    // sets it to -1.
    EXPECT_EQ(Block(2).TrainNumber, Loco);
    EXPECT_EQ(stations.told, (std::vector<int>{1, 2}));

    Leave();
    Pass();
    // ReleasePause is in milliseconds, unlike DeparturePause. The block is still held when the
    // deadline is reached exactly, and the first tick past it gives AST_IDLE.
    const int64_t deadline = now + Block(1).ReleasePause;
    Pass(int((deadline - now) / 10));
    EXPECT_EQ(Block(1).State, AST_MELD_AF);  // the release pause
    Pass();
    EXPECT_EQ(states,
              (std::vector<int>{AST_BEZET, AST_WACHT_RICHTING, AST_WACHT_TREIN, AST_VERWERK_SEIN,
                                AST_WACHT_REM, AST_WACHT_STOP, AST_WACHT_GROEN, AST_WACHT_RIJDEN,
                                AST_WACHT_VRIJ, AST_MELD_AF, AST_IDLE}));
    EXPECT_EQ(Block(1).TrainNumber, -1);
    EXPECT_FALSE(Block(1).IsLogicallyOccupied());
    EXPECT_EQ(turnouts.shown[51], 0);  // the signal drops after the train
    EXPECT_EQ(autoTrains.released, std::vector<int>{1});

    // Stop distance: the block's 200 cm less the signal margin. Start at the approach speed
    // into block 2, which stops a train within its 171 cm at 1:87.
    EXPECT_EQ(locos.Commands(),
              (std::vector<std::string>{"block 7 1", "brake 7 to -2 at 171/0", "speed 7 -2 mode 1",
                                        "speed 7 0 mode 2", "speed 7 107 mode 0"}));
    // Block 1 and loco 7 appear in the log as block 2 and train 8.
    for (const char* line : {
             "[VerhoogMeld]: Block   2 besetzt, State AST_IDLE",
             "[VerhoogMeld]: Block   2 State Machine gestartet",
             "[Verwerk STD] Block   2 State AST_WACHT_REM, HaltMelder[0,0], BremsMelder[0,1] "
             "index=1)",
             "[Verwerk STD] Block   2 Zug    8 bremst vor Hp0",
             "[Verwerk STD] Block   2 Zug    8 angehalten",
             "[Verwerk STD] Block   2 Zug    8 pause",
             "[VolgTrein]: Block 2 Zug   8 nach Block   3 (Fahrtrichtung 1)",
             "[Verwerk STD] Block   2 Zug    8 startet",
             "[MeldAf]: Block 2 logisch abgemeldet",
         })
        EXPECT_TRUE(log.Has(line)) << line;
}

TEST_F(BlockMachine, TrainRunsThroughAtHp1) {
    turnouts.shown[51] = 1;
    // The margin is 200 - 171 = 29 cm, so 100 cm leave 71 cm. Both expected speeds fit a braking
    // distance that grows with the square of the speed: 107 * sqrt(71 / 171) is about 69.
    Block(2).Length = 100;  // 71 cm to stop in: 69 km/h
    Enter();
    Pass();
    EXPECT_EQ(Block(1).State, AST_WACHT_ROOD);  // 80 km/h is too fast for block 2
    EXPECT_EQ(locos.Commands().back(), "brake 7 to 69 at 171/0");
    // With the signal already at Hp1, the stop sensor leads straight to AST_WACHT_VRIJ, without
    // the standstill and departure states.
    Sensor(11, true);
    Pass();
    EXPECT_EQ(Block(1).State, AST_WACHT_VRIJ);
    EXPECT_EQ(Block(2).TrainNumber, Loco);
}

// Sensors going free for less than the release pause.
struct FlickerCase {
    int aspect;
    int resumed;
};

void PrintTo(const FlickerCase& c, std::ostream* out) {
    *out << "aspect " << c.aspect;
}

class BlockSensorFlicker : public BlockMachine, public testing::WithParamInterface<FlickerCase> {};

// A single 10 ms tick passes between Leave and the new occupancy, so the release pause is still
// running when the aspect decides how the block goes on.
TEST_P(BlockSensorFlicker, Hp1KeepsTheReleaseAnyOtherAspectResumes) {
    Enter();
    ASSERT_EQ(Block(1).State, AST_WACHT_REM);
    Leave();
    Pass();
    ASSERT_EQ(Block(1).State, AST_MELD_AF);
    turnouts.shown[51] = GetParam().aspect;
    Sensor(10, true);
    Pass();
    EXPECT_EQ(Block(1).State, GetParam().resumed);
}

INSTANTIATE_TEST_SUITE_P(Aspects, BlockSensorFlicker,
                         testing::Values(FlickerCase{1, AST_MELD_AF}, FlickerCase{0, AST_WACHT_REM},
                                         FlickerCase{2, AST_WACHT_REM}),
                         PrintedCaseName());

class BlockForcedOrder : public BlockMachine, public testing::WithParamInterface<bool> {};

TEST_P(BlockForcedOrder, ABlockWhoseStopSensorWasNeverReachedStaysWithTheOption) {
    Options.ForcedBlockReleaseOrder = GetParam();
    Enter();
    Leave();
    // 200 ticks are 2 s, enough for the release when the option is off. With the option on the
    // block stays in AST_MELD_AF, because only sensor 10 ever reported the train.
    Pass(200);
    EXPECT_EQ(Block(1).State, GetParam() ? AST_MELD_AF : AST_IDLE);
}

INSTANTIATE_TEST_SUITE_P(Option, BlockForcedOrder, testing::Bool(), PrintedCaseName());

TEST_F(BlockMachine, GhostTrainHaltsTheLayoutOnceAndWaitsUntilFree) {
    const SavedValue savedLanguage(MessageLanguage);
    MessageLanguage = 49;
    Options.GhostTrainDetection = 1;
    // Without a number the block gets no further than AST_WACHT_TREIN. Reaching the stop sensor in
    // that state is what makes the train a ghost.
    Block(1).TrainNumber = -1;
    Enter();
    EXPECT_EQ(Block(1).State, AST_WACHT_TREIN);
    Sensor(11, true);
    Pass();
    EXPECT_EQ(Block(1).State, AST_WACHT_VRIJ);
    EXPECT_TRUE(window.halted);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Geisterzug in Block 2");

    // A second ghost train keeps the layout halted.
    Sensor(20, true);
    Pass(3);
    Sensor(21, true);
    Pass();
    EXPECT_EQ(Block(2).State, AST_WACHT_VRIJ);
    EXPECT_TRUE(window.halted);
    // Each block's ghost train brings its own box, although the layout was already halted.
    EXPECT_EQ(window.boxes.size(), 2u);

    Leave();
    Pass(200);
    EXPECT_EQ(Block(1).State, AST_IDLE);
}

// Reverses the order of the ghost train test: sensor 11 comes first, so the occupancy and the stop
// point arrive together and no alarm follows.
TEST_F(BlockMachine, AStopSensorOccupiedAtEntryIsNoGhostTrain) {
    Options.GhostTrainDetection = 1;
    Block(1).TrainNumber = -1;
    Sensor(11, true);  // the stop sensor raises the occupancy itself
    Pass(5);
    EXPECT_EQ(Block(1).State, AST_WACHT_TREIN);
    EXPECT_FALSE(window.halted);
}

TEST_F(BlockMachine, WithoutFollowingTheBlockRequestsItsRouteOnceAndIsReleasedLater) {
    Options.TrainFollowing = 0;
    Enter();
    EXPECT_EQ(states, (std::vector<int>{AST_BEZET, AST_IDLE}));
    EXPECT_EQ(turnouts.routeRequests, (std::vector<FakeBlockTurnouts::RouteRequest>{{51, false}}));
    Sensor(11, true);
    Leave();
    EXPECT_EQ(Block(1).State, AST_BEZET);
    // Added by hand because Pass looks only after a tick, and the first tick already moves the
    // block on to AST_MELD_AF.
    states.push_back(AST_BEZET);
    Pass(200);
    EXPECT_EQ(states, (std::vector<int>{AST_BEZET, AST_IDLE, AST_BEZET, AST_MELD_AF, AST_IDLE}));
    // The second occupancy must not request the route again.
    EXPECT_EQ(turnouts.routeRequests.size(), 1u);
}

TEST_F(BlockMachine, ForcedLoweringReleasesAFreeBlockAtTheNextStep) {
    Block(0).RunFlags = RUN_OCCUPIED;
    EXPECT_FALSE(store->VerlaagMeld(Block(0), false));
    // Forcing skips the release pause: the block goes to AST_MELD_AF at once and is idle after one
    // tick.
    store->VerlaagMeld(0, true);
    EXPECT_EQ(Block(0).State, AST_MELD_AF);
    Tick();
    EXPECT_EQ(Block(0).State, AST_IDLE);
    EXPECT_FALSE(Block(0).IsLogicallyOccupied());
}

TEST_F(BlockMachine, DetectorOccupancyAndTrackFaults) {
    store->ReportDetectorOccupancy(1, 3);  // the detector does not report occupancy
    EXPECT_FALSE(Block(1).IsSensorOccupied());
    store->SetDetector(1, 4, true);
    store->ReportDetectorOccupancy(1, 3);
    EXPECT_TRUE(Block(1).IsSensorOccupied());
    // Sets the fake sensor only. The store has to read it when the detector reports free, and
    // keeps the occupancy as long as the sensor is on.
    sensors.Set(10, true);
    store->ReportDetectorOccupancy(1, -1);  // the occupancy sensor still reports the train
    EXPECT_TRUE(Block(1).IsSensorOccupied());
    sensors.Set(10, false);
    store->ReportDetectorOccupancy(1, -1);
    EXPECT_FALSE(Block(1).IsSensorOccupied());

    Block(1).EntrySignal = {60, 61};
    store->SetTrackFault(1, true);
    // The fault alone makes the block count as occupied, since its sensors were free just before.
    // It also sets both entry signals to 0 and releases the route.
    EXPECT_TRUE(store->IsOccupied(1));
    EXPECT_EQ(routes.releases.back(), (FakeBlockRoutes::Release{1, ROUTE_RELEASE_START_SIGNAL}));
    EXPECT_EQ(turnouts.commands,
              (std::vector<FakeBlockTurnouts::Command>{{60, 0, true}, {61, 0, true}}));
    store->SetTrackFault(1, false);
    // A block number out of range is ignored and must not touch block 1.
    store->SetTrackFault(1000, true);
    EXPECT_FALSE(store->HasTrackFault(1));
}

TEST_F(BlockMachine, SingleContactsLearnTheDirectionFromTheReleaseSensor) {
    BlockRecord& b = Block(0);
    b.ContactType = CONTACTS_SINGLE;
    b.OccupancySensor = {30, 30};
    b.ReleaseSensor = {31, 32};
    b.ExitSignal = {40, 41};
    // Started again because the record was changed after the fixture's own Start.
    Start();
    Sensor(30, true);
    EXPECT_TRUE(b.IsSensorOccupied());
    // 32 is the second release sensor, and its index gives the direction DIR_RIGHT.
    Sensor(32, true);
    EXPECT_EQ(b.CurrentDirection, DIR_RIGHT);
    EXPECT_FALSE(b.IsSensorOccupied());  // the release sensor lowered the occupancy
}

TEST_F(BlockMachine, SensorsFedFromTwoThreadsWhileTheWorkerSteps) {
    std::atomic<bool> done{false};
    // Each feeder ends by reporting its sensor free, so both blocks must end up free however the
    // threads interleave.
    const auto feed = [this](int sensor) {
        for (int i = 0; i < 200; ++i) {
            store->SensorChanged(sensor, true);
            store->SensorChanged(sensor, false);
        }
    };
    std::thread worker([&] {
        // Counts its own time in t and only reads now, so the threads share no fixture clock that
        // changes. It runs until both feeders have been joined, and the blocks are read only after
        // its own join.
        for (int64_t t = 0; !done; t += 10)
            store->Tick(now + t);
    });
    std::thread first(feed, 10);
    std::thread second(feed, 20);
    first.join();
    second.join();
    done = true;
    worker.join();
    for (int n : {1, 2})
        EXPECT_FALSE(Block(n).IsSensorOccupied());
}

}  // namespace
