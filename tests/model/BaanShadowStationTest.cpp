// A shadow station taking a train in, with the stores as the layout owner wires them and a
// command station at the far end that records what reaches it. The layout time is a manual
// clock: each step runs one pass of the layout owner and, once a second, the route step that
// the main window's clock timer runs in GO.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/PlanFixtures.h"
#include "model/Rijweg.h"
#include "model/TurnoutKinds.h"
#include "model/Wissel.h"
#include "operation/Lok.h"
#include "operation/Station.h"
#include "operation/Treinen.h"
#include "support/Eventually.h"
#include "support/FakeStationDriver.h"
#include "support/RecordingMainWindow.h"

namespace {

// Station 1 behind entry block 4 (index 3): turnout 8 (index 7) leads straight into track 0,
// block 5 (400 cm), and diverging into track 1, block 6 (350 cm). Every block runs to the right
// and ends at a block signal; the tracks leave by table routes to signal 15 of exit block 7.
//
//                        /--[ block 6, 350 cm ]--|S13 ==> S15
//   ==[ block 4 ]--|S11--T8---[ block 5, 400 cm ]--|S12 ==> S15
constexpr int EntryBlock = 3, StraightTrack = 4, DivergingTrack = 5, ExitBlock = 6;
constexpr int Turnout = 7;
constexpr int EntrySignal = 10, StraightSignal = 11, DivergingSignal = 12, ExitSignal = 14;
constexpr int IntoStraight = 0, IntoDiverging = 1, OutOfStraight = 2, OutOfDiverging = 3;
constexpr int Station = 0;
constexpr int LocoAddress = 3;
constexpr int StepMs = 100;

// Occupancy and stop sensor of a block: 30 and 31 for block index 3, and so on.
int OccupancySensor(int block) {
    return block * 10;
}
int StopSensor(int block) {
    return block * 10 + 1;
}

// Decoder address of an accessory, outputs 0 for position 0 and 1 for position 1.
int AddressOf(int accessory) {
    return accessory + 1;
}
std::string Command(int accessory, int position) {
    return "accessory " + std::to_string(AddressOf(accessory)) + " " + std::to_string(position);
}

void DefineAccessory(int n, int type) {
    WISSELGEGEVENS record;
    record.Defined = 1;
    record.Type = static_cast<uint8_t>(type);
    record.PositionCount = static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(type));
    record.Addresses[0] = record.Addresses[1] = static_cast<int16_t>(AddressOf(n));
    record.Outputs[0] = 0;
    record.Outputs[1] = 1;
    record.Protocol = 1;
    Turnouts->SetRecord(n, record);
}

void DefineBlock(int n, int exitSignal, int length) {
    BlockRecord& block = *Blocks->GetBlock(n);
    block.ConfiguredDirection = DIR_RIGHT;
    block.OccupancySensor = {static_cast<int16_t>(OccupancySensor(n)),
                             static_cast<int16_t>(OccupancySensor(n))};
    block.StopPoint[DIR_RIGHT] = static_cast<int16_t>(StopSensor(n));
    block.StopByDistance[DIR_RIGHT] = 0;
    block.ExitSignal[DIR_RIGHT] = static_cast<int16_t>(exitSignal);
    block.Length = static_cast<int16_t>(length);
    for (int sensor : {OccupancySensor(n), StopSensor(n)})
        Sensors->SetFilter(sensor, 0);  // free at once, without the debounce time
}

void DefineRoute(int n, int start, int goal, int fromBlock, int toBlock, int turnoutPosition) {
    RouteRecord& route = *Routes->GetRoute(n);
    route.InUse = 1;
    route.Start = route.StartSignal = static_cast<int16_t>(start);
    route.Goal = static_cast<int16_t>(goal);
    route.Aspect = 1;
    if (turnoutPosition >= 0)
        route.Turnouts[0] = {Turnout, 1, 0, 1, static_cast<uint8_t>(turnoutPosition)};
    route.Blocks[0] = {static_cast<int16_t>(fromBlock), RULE_NOT_TESTED, 1, 2};
    route.Blocks[1] = {static_cast<int16_t>(toBlock), RULE_MUST_BE_FREE, 1, DIR_RIGHT};
    Routes->DeriveGoalBlock(route);
}

void LayTrackPlan(RAILPLAN& plan) {
    Lay(plan, 5, 0, {.glyph = 53});
    LayRow(plan, 5, 1, 4, EntryBlock);
    Lay(plan, 5, 5, {.glyph = 21, .kind = KindTurnoutElement, .element = Turnout});
    LayRow(plan, 5, 6, 9, StraightTrack);
    Lay(plan, 5, 10, {.glyph = 51});
    Lay(plan, 4, 6, {.glyph = 14});
    LayRow(plan, 4, 7, 9, DivergingTrack);
    Lay(plan, 4, 10, {.glyph = 51});
    plan.BuildIndexes(true, IndexReport::Dialog);
}

// A command station reports a sensor.
void Report(int sensor, bool on) {
    Sensors->ProcessSensorChange(sensor, on, false);
}

bool RouteActive(int start, int goal) {
    const std::vector<RouteRecord> active = Routes->ActiveRoutesSnapshot();
    return std::any_of(active.begin(), active.end(), [&](const RouteRecord& route) {
        return route.Start == start && route.Goal == goal;
    });
}

class ShadowStationIntake : public testing::Test {
  protected:
    void SetUp() override {
        Options.SetDefaults();
        Options.TrainFollowing = 1;
        Options.Slots[0].TurnoutPulseMs = 5;
        layout_ = std::make_unique<WINBAAN>();
        // The blocks time their sensor reports by the layout time; the loco store keeps the
        // real clock, by which the station's thread sends.
        Blocks->SetClock([this] { return now_; });

        LayTrackPlan(*TrackPlan);
        DefineAccessory(Turnout, TURNOUT_SIMPLE);
        for (int signal : {EntrySignal, StraightSignal, DivergingSignal, ExitSignal})
            DefineAccessory(signal, TURNOUT_BLOCK_SIGNAL);
        DefineBlock(EntryBlock, EntrySignal, 300);
        DefineBlock(StraightTrack, StraightSignal, 400);
        DefineBlock(DivergingTrack, DivergingSignal, 350);
        DefineBlock(ExitBlock, ExitSignal, 300);
        DefineRoute(IntoStraight, EntrySignal, StraightSignal, EntryBlock, StraightTrack, 0);
        DefineRoute(IntoDiverging, EntrySignal, DivergingSignal, EntryBlock, DivergingTrack, 1);
        DefineRoute(OutOfStraight, StraightSignal, ExitSignal, StraightTrack, ExitBlock, -1);
        DefineRoute(OutOfDiverging, DivergingSignal, ExitSignal, DivergingTrack, ExitBlock, -1);

        STATION& station = *ShadowStations->GetStation(Station);
        station.EntryBlock = EntryBlock;
        station.ExitBlock = ExitBlock;
        station.MinimumWait = station.MaximumWait = 5;
        station.Tracks[0] = {StraightTrack, IntoStraight, StraightTrack, OutOfStraight};
        station.Tracks[1] = {DivergingTrack, IntoDiverging, DivergingTrack, OutOfDiverging};

        loco_ = Locos->AddLoco("BR 218", LocoAddress, STEPS_DCC28);
        Locos->GetRecord(loco_)->Station = 0;
        Locos->GetRecord(loco_)->Mass = 0;  // no ramp: one command per change
        TrainRecord& train = *Trains->GetRecord(0);
        train.Name = "IC 601";
        train.Loco = static_cast<int16_t>(loco_);
        train.Length = 300;

        // As the main window goes to GO: the station is connected, operation starts (which
        // switches the shadow station on), then the station is told GO.
        station_ =
            std::make_unique<TInterface>(TestConnection(0, "/dev/ttyUSB0", FAMILY_XPRESSNET, 1),
                                         FakeStationDriver::Maker(driver_));
        Interface[0] = station_.get();
        Turnouts->SetCommandStation(0, station_.get());
        ASSERT_EQ(station_->InitInterface(), 0);
        layout_->Reset(false);
        window_.mode = OperatingMode::GO;
        ASSERT_EQ(station_->RequestGo(), 0);
    }
    void TearDown() override {
        Interface[0] = nullptr;
        Turnouts->SetCommandStation(0, nullptr);
        station_->Shutdown();
        station_.reset();
        layout_.reset();
        Options = savedOptions_;
    }

    // One pass at the next step of the layout time; the route step once a second.
    void Step() {
        now_ += StepMs;
        layout_->RunPass(now_);
        if (now_ % 1000 == 0) Routes->Tick(now_);
    }
    // Steps the layout time until `condition` holds, at most `ms` of it. Before each step the
    // station's thread has sent the accessory commands the last one queued, so the layout time
    // never runs ahead of a slow station.
    bool StepUntil(const std::function<bool()>& condition, int ms) {
        for (int elapsed = 0; elapsed < ms; elapsed += StepMs) {
            if (!Eventually([&] { return Drained(); })) return false;
            if (condition()) return true;
            Step();
        }
        return Eventually([&] { return Drained(); }) && condition();
    }
    // Steps the layout time by `ms`, the station keeping up as above.
    void StepFor(int ms) {
        StepUntil([] { return false; }, ms);
    }
    std::string LastLocoCommand() const {
        const std::vector<std::string> journal = driver_->Journal();
        const auto last =
            std::find_if(journal.rbegin(), journal.rend(),
                         [](const std::string& line) { return line.rfind("loco", 0) == 0; });
        return last == journal.rend() ? std::string() : *last;
    }
    // The commands sent since the train arrived, or, before it, since the start.
    std::vector<std::string> SentSinceArrival() const {
        std::vector<std::string> journal = driver_->Journal();
        journal.erase(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(arrival_));
        return journal;
    }
    bool Sent(const std::string& line) const {
        const std::vector<std::string> journal = SentSinceArrival();
        return std::find(journal.begin(), journal.end(), line) != journal.end();
    }
    // The accessory commands queued so far have reached the station.
    bool Drained() const { return station_->PendingTurnouts() == 0; }

    // The train of the trains list, its loco running at step 10, arrives in the entry block.
    void TrainArrivesAtTheEntry() {
        Locos->SetLocoSpeed(loco_, 10, true, false);
        // The start of operation put every accessory into its basic position; what it sent
        // lies before this mark.
        ASSERT_TRUE(Eventually([&] { return Sent("loco 3 10") && Drained(); }));
        arrival_ = driver_->Journal().size();
        Report(OccupancySensor(EntryBlock), true);
        Blocks->ZetTreinNummer(EntryBlock, FirstListedTrain, "test");
    }
    const STATION& TheStation() const { return *ShadowStations->GetStation(Station); }

    const OPTIES savedOptions_ = Options;
    int64_t now_ = 100000;
    RecordingMainWindow window_;
    std::unique_ptr<WINBAAN> layout_;
    std::unique_ptr<TInterface> station_;
    FakeStationDriver* driver_ = nullptr;
    int loco_ = -1;
    size_t arrival_ = 0;
};

TEST_F(ShadowStationIntake, TakesTheTrainIntoTheShortestFittingTrackAndSendsItOutAfterTheWait) {
    TrainArrivesAtTheEntry();

    // 300 cm with a margin of 29 cm: both tracks fit, the 350 cm one with the least room.
    ASSERT_TRUE(StepUntil([&] { return TheStation().EntryState == ENTRY_ENTERING; }, 3000));
    EXPECT_EQ(TheStation().EntryTrack, 1);
    EXPECT_TRUE(RouteActive(EntrySignal, DivergingSignal));
    EXPECT_FALSE(RouteActive(EntrySignal, StraightSignal));

    // The turnout goes through the station's queue; once it lies, the entry signal clears.
    ASSERT_TRUE(Eventually([&] { return Sent(Command(Turnout, 1)); }));
    ASSERT_TRUE(StepUntil(
        [&] {
            return Turnouts->GetRecord(EntrySignal).ActualPosition == 1 &&
                   Blocks->GetTrainNumber(DivergingTrack) == FirstListedTrain;
        },
        5000));
    EXPECT_TRUE(Eventually([&] { return Sent(Command(EntrySignal, 1)); }));
    EXPECT_FALSE(Sent(Command(Turnout, 0)));

    // The train leaves the entry block for the track.
    Report(OccupancySensor(DivergingTrack), true);
    Report(OccupancySensor(EntryBlock), false);
    ASSERT_TRUE(StepUntil([&] { return TheStation().ExitState == EXIT_WAITING; }, 3000));
    EXPECT_EQ(TheStation().EntryState, ENTRY_IDLE);
    EXPECT_EQ(Blocks->GetTrainNumber(DivergingTrack), FirstListedTrain);
    const int64_t exitRequested = now_;

    // Its stop sensor halts the loco.
    Report(StopSensor(DivergingTrack), true);
    EXPECT_TRUE(StepUntil([&] { return (Locos->GetLocoTargetSpeed(loco_) & 0x7F) == 0; }, 1000));
    EXPECT_TRUE(Eventually([&] { return LastLocoCommand() == "loco 3 0"; }));

    // Five seconds after the departure was requested the train is chosen.
    ASSERT_TRUE(StepUntil([&] { return TheStation().ExitState == EXIT_LEAVING; }, 8000));
    EXPECT_GE(now_ - exitRequested, 5000);
    // The route follows at the station's next step.
    EXPECT_LE(now_ - exitRequested, 5000 + STATIONS::StepIntervalMs);
    EXPECT_EQ(TheStation().ExitTrack, 1);
    EXPECT_TRUE(RouteActive(DivergingSignal, ExitSignal));
}

TEST_F(ShadowStationIntake, HoldsTheTrainAtTheEntryWhileNoTrackIsFree) {
    Report(OccupancySensor(StraightTrack), true);
    Report(OccupancySensor(DivergingTrack), true);
    TrainArrivesAtTheEntry();

    StepFor(5000);
    EXPECT_EQ(TheStation().EntryState, ENTRY_WAITING);
    EXPECT_EQ(Routes->ActiveCount(), 0u);
    EXPECT_EQ(Turnouts->GetPosition(EntrySignal), 0);

    // The entry block stops the train at its stop sensor, in front of the signal at stop.
    Report(StopSensor(EntryBlock), true);
    EXPECT_TRUE(StepUntil([&] { return (Locos->GetLocoTargetSpeed(loco_) & 0x7F) == 0; }, 1000));
    EXPECT_TRUE(Eventually([&] { return LastLocoCommand() == "loco 3 0"; }));
    EXPECT_TRUE(Eventually([&] { return Drained(); }));
    const std::vector<std::string> journal = SentSinceArrival();
    EXPECT_EQ(
        std::count_if(journal.begin(), journal.end(),
                      [](const std::string& line) { return line.rfind("accessory", 0) == 0; }),
        0);
}

}  // namespace
