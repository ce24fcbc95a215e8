/*
 * Exercises the station store and its stations through fakes for blocks, routes, trains and random
 * numbers, so that no track or clock is needed. One group of tests checks configuration data:
 * defaults, resetting, the layout section in current and older versions, and the run state, mostly
 * by writing bytes and reading them into a second store. The other group steps station 0 by hand
 * with a test time and follows its entry and exit machines. There a test sets block occupancy and
 * machine states, calls Tick, then compares the states and the route requests the fake recorded.
 * The fakes are shared by pointer with the store, so a change made to them between two steps is
 * what the next step sees.
 */
#include "operation/Station.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/BinaryFile.h"
#include "model/Opties.h"
#include "support/SavedGlobals.h"

namespace {

// Blocks whose occupancy, trains, lengths and exit signals a test sets. Block b's exit signal
// is 500 + b unless the test names another.
class FakeStationBlocks : public StationBlocksInterface {
  public:
    std::set<int> occupied;
    std::set<int> locked;
    std::map<int, int> trainNumbers;
    std::map<int, int> lengths;
    std::map<int, int> exitSignals;
    int margin = 30;

    bool IsOccupied(int block) const override { return occupied.count(block) > 0; }
    bool IsTrackLocked(int block) const override { return locked.count(block) > 0; }
    int GetExitSignal(int block) const override {
        const auto found = exitSignals.find(block);
        // A signal named by the test wins; otherwise a negative block gives -1 and block 20 gives
        // 520. Expected route strings such as "signals 520-590" rest on this rule.
        return found != exitSignals.end() ? found->second : block < 0 ? -1 : 500 + block;
    }
    // Derived from `occupied`, so a test that occupies a block need not set a loco as well.
    int GetLoco(int block) const override { return IsOccupied(block) ? 7 : 255; }
    int GetTrainNumber(int block) const override {
        const auto found = trainNumbers.find(block);
        // -1 is the answer for a block without a train number, which is how most tests leave their
        // blocks.
        return found != trainNumbers.end() ? found->second : -1;
    }
    int GetBlockLength(int block) const override {
        const auto found = lengths.find(block);
        return found != lengths.end() ? found->second : 0;
    }
    int GetLengthMargin() const override { return margin; }
};

// Records every route asked for, as "route n" or "signals a-b" with its tag; refuses all while
// `refuse` is set.
class RecordingStationRoutes : public StationRoutesInterface {
  public:
    std::vector<std::string> asked;
    std::set<int> activeFrom;
    bool refuse = false;

    bool IsActiveFromStart(int signal) const override { return activeFrom.count(signal) > 0; }
    // The request is recorded before the answer is given, so a refused route still appears in
    // `asked`.
    bool SetRouteByIndex(int route, const char* tag) override {
        asked.push_back("route " + std::to_string(route) + " " + tag);
        return !refuse;
    }
    bool SetRouteBetweenSignals(int start, int goal, const char* tag) override {
        asked.push_back("signals " + std::to_string(start) + "-" + std::to_string(goal) + " " +
                        tag);
        return !refuse;
    }
};

// A train list in which only the length varies; the other answers are constants. A train without
// an entry has length 0.
class TrainLengths : public TrainListInterface {
  public:
    std::map<int, int> lengths;
    int GetCategory(int) const override { return 0; }
    int GetLoco(int) const override { return 255; }
    int GetMaxSpeed(int) const override { return -1; }
    int GetLength(int train) const override {
        const auto found = lengths.find(train);
        return found != lengths.end() ? found->second : 0;
    }
    bool IsTrainAvailable(int) const override { return true; }
    bool IsPassengerCategory(int) const override { return false; }
    const char* GetName(int) const override { return ""; }
    int FindTrainByName(const char*) const override { return -1; }
};

// Hands out the numbers it was given, in turn, each taken modulo the bound asked for.
class ScriptedRandom : public RandomSource {
  public:
    explicit ScriptedRandom(std::vector<int> script) : script_(std::move(script)) {}
    // The bound is noted before the draw, so `bounds` also counts the draws. The script starts
    // over at its end, an empty one gives 0, and so does a bound of 0 or less. With the script
    // {3}, a bound of 5 gives 3 and a bound of 2 gives 1.
    int Below(int n) override {
        bounds.push_back(n);
        const int value = script_.empty() ? 0 : script_[next_++ % script_.size()];
        return n > 0 ? value % n : 0;
    }
    std::vector<int> bounds;

  private:
    std::vector<int> script_;
    size_t next_ = 0;
};

StationTrack Track(int16_t first, int16_t entryRoute, int16_t last, int16_t exitRoute) {
    return {first, entryRoute, last, exitRoute, 0};
}

// A station as the dialog defines it; the run fields stay at their defaults.
STATION Defined() {
    // TrackCount is left alone although two rows are filled: counting the rows is up to the store,
    // and the tests check that it does so. ThroughTrack 1 is an index and means the second row.
    STATION station;
    station.OperatingMode = STATION_PASS_THROUGH;
    station.DepartureMode = DEPART_TIMED;
    station.TooLongHandling = TOO_LONG_RUN_THROUGH;
    station.EntryBlock = 12;
    station.ExitBlock = 300;
    station.ThroughTrack = 1;
    station.MinimumWait = 5;
    station.MaximumWait = 20;
    station.Tracks[0] = Track(40, 7, 41, -1);
    station.Tracks[1] = Track(42, -1, 42, 511);
    return station;
}

// The fields of one station in an older layout version: no maximum wait, departure mode,
// too-long handling or through track, a spare word after the exit block.
void WriteOldStation(BinaryWriter& out, int16_t mode, int16_t entry, int16_t exit,
                     int16_t minimumWait, const std::vector<std::vector<int16_t>>& tracks) {
    out.Write(mode);
    out.Write(entry);
    out.Write(exit);
    out.Write(int16_t{0});
    out.Write(minimumWait);
    out.Write(static_cast<int16_t>(tracks.size()));
    // A row is written with as many fields as the caller lists, because some older versions store
    // three per track and others four.
    for (const auto& track : tracks) {
        for (int16_t field : track)
            out.Write(field);
    }
}

// The fakes are declared before `stations_`, so they are destroyed after it and the pointers
// handed over in SetUp stay valid for the store's whole life.
class ShadowStations : public testing::Test {
  protected:
    void SetUp() override { stations_.SetNeighbours({&blocks_, &routes_, &trains_}); }

    std::vector<uint8_t> Layout() {
        BinaryWriter out;
        stations_.WriteLayoutSection(out);
        return out.Bytes();
    }

    FakeStationBlocks blocks_;
    RecordingStationRoutes routes_;
    TrainLengths trains_;
    STATIONS stations_;
};

TEST_F(ShadowStations, ClearedStationsHaveTheirDefaults) {
    const STATION& station = *stations_.GetStation(15);
    EXPECT_EQ(station.SwitchedOn, 0);
    EXPECT_EQ(station.OperatingMode, STATION_IN_ORDER);
    EXPECT_EQ(station.EntryBlock, -1);
    EXPECT_EQ(station.ExitBlock, -1);
    EXPECT_EQ(station.ThroughTrack, -1);
    EXPECT_EQ(station.MinimumWait, 0);
    EXPECT_EQ(station.MaximumWait, 10);
    EXPECT_EQ(station.ExitTrack, 0);
    EXPECT_EQ(station.TrackCount, 0);
    EXPECT_EQ(station.EntryTrack, -1);
    EXPECT_EQ(station.Tracks[49], Track(-1, -1, -1, -1));
    // Valid station numbers run from 0 to 15; the first number past the end gives a null pointer.
    EXPECT_EQ(stations_.GetStation(16), nullptr);
}

TEST_F(ShadowStations, TheTrackWindowReadsAndSetsTheFirstTwoBytes) {
    stations_.SetSwitchedOn(3, true);
    stations_.SetExitMode(3, STATION_NO_EXIT);
    EXPECT_TRUE(stations_.IsEnabled(3));
    EXPECT_TRUE(stations_.HasMode(3, STATION_NO_EXIT));
    EXPECT_FALSE(stations_.HasMode(3, STATION_ANY));
    stations_.SetSwitchedOn(3, false);
    EXPECT_FALSE(stations_.IsEnabled(3));

    // Numbers just below and just above the range must be ignored when setting and give false when
    // asked.
    for (int outside : {-1, 16}) {
        stations_.SetSwitchedOn(outside, true);
        stations_.SetExitMode(outside, 1);
        EXPECT_FALSE(stations_.IsEnabled(outside));
        EXPECT_FALSE(stations_.HasMode(outside, 0));
    }
}

TEST_F(ShadowStations, DepartNowEndsTheWaitOfASwitchedOnStationOnly) {
    // Both stations start with the same deadline and exit state, so the only difference between
    // them is that station 3 gets switched on. Station 16 does not exist and the call for it must
    // do nothing.
    for (int s : {3, 4}) {
        STATION& station = *stations_.GetStation(s);
        station.DepartureDeadline = 90000;
        station.ExitState = 1;
    }
    stations_.SetSwitchedOn(3, true);
    stations_.DepartNow(3);
    stations_.DepartNow(4);
    stations_.DepartNow(16);
    EXPECT_EQ(stations_.GetStation(3)->DepartureDeadline, 0);
    EXPECT_EQ(stations_.GetStation(3)->ExitState, StationExitPickTrain);
    EXPECT_EQ(stations_.GetStation(4)->DepartureDeadline, 90000);
    EXPECT_EQ(stations_.GetStation(4)->ExitState, 1);
}

TEST_F(ShadowStations, ResetSwitchesOnRecountsTracksAndWatchesTheEntryBlock) {
    STATION& station = *stations_.GetStation(0);
    station = Defined();
    station.Tracks[4] = Track(60, -1, 60, -1);  // behind the empty row 3: dropped
    station.ExitState = 3;
    blocks_.occupied = {12};

    stations_.Reset(false);
    // Defined() does not switch the station on, so this flag comes from Reset(false). The entry
    // state becomes 1 because entry block 12 is occupied at that moment; station 1 has no entry
    // block and stays at 0.
    EXPECT_EQ(station.SwitchedOn, 1);
    EXPECT_EQ(station.ExitState, 0);
    EXPECT_EQ(station.TrackCount, 2);
    EXPECT_EQ(station.EntryState, 1);
    EXPECT_EQ(stations_.GetStation(1)->EntryState, 0);

    station.SwitchedOn = 0;
    // With true, Reset keeps the switched-on flag as it finds it; with false it would have turned
    // the 0 back into 1.
    stations_.Reset(true);
    EXPECT_EQ(station.SwitchedOn, 0);
}

TEST_F(ShadowStations, SavingInGoKeepsTracksAfterAnEmptyRowAndLeavesTheMachinesRunning) {
    *stations_.GetStation(2) = Defined();
    stations_.GetStation(2)->Tracks[3] = Track(60, -1, 60, -1);  // row 4, behind empty row 3
    stations_.GetStation(2)->SwitchedOn = 0;
    stations_.GetStation(2)->EntryState = ENTRY_ENTERING;
    stations_.GetStation(2)->ExitState = EXIT_LEAVING;
    stations_.GetStation(5)->SwitchedOn = 1;
    const std::vector<uint8_t> bytes = Layout();
    // A header of two words takes 4 bytes, each of the 16 stations takes 16 bytes, and each stored
    // track has four words, 8 bytes. Four tracks are stored for station 2, because the empty row
    // between the filled ones is written too.
    EXPECT_EQ(bytes.size(), 4u + 16 * 16 + 4 * 8);
    EXPECT_EQ(bytes[0], 16);
    EXPECT_EQ(bytes[2], 6);
    EXPECT_FALSE(stations_.IsEnabled(2));
    EXPECT_TRUE(stations_.IsEnabled(5));
    EXPECT_EQ(stations_.GetStation(2)->EntryState, ENTRY_ENTERING);
    EXPECT_EQ(stations_.GetStation(2)->ExitState, EXIT_LEAVING);
    // Defined() leaves the count unset, so this 2 was worked out during the save.
    EXPECT_EQ(stations_.GetStation(2)->TrackCount, 2);  // operation stops at the empty row

    STATIONS read;
    BinaryReader in(bytes);
    ASSERT_TRUE(read.ReadLayoutSection(in, 104));
    EXPECT_TRUE(in.AtEnd());
    STATION expected = Defined();
    expected.Tracks[3] = Track(60, -1, 60, -1);
    // Directly after reading, the count covers all stored rows, the empty one included. Only the
    // Reset below cuts it back to the 2 rows before the gap, so a store must be reset after
    // reading before its count is fit for operation.
    expected.TrackCount = 4;
    EXPECT_EQ(*read.GetStation(2), expected);
    EXPECT_EQ(*read.GetStation(0), STATION());
    read.Reset(false);
    EXPECT_EQ(read.GetStation(2)->TrackCount, 2);
}

TEST_F(ShadowStations, OlderLayoutVersionsAreConverted) {
    struct Case {
        int version;
        std::vector<int16_t> track;  // as stored
        StationTrack expected;
        int16_t entryBlock;
        int16_t expectedEntry;
    };
    // Each case shows how a stored row becomes first block, entry route, last block and exit
    // route. A route of 255 turns into -1 in every version here, while a block of 255 does so only
    // in the older ones. Where a row has three fields, the last block is missing and is copied
    // from the first: {40, 2, 5} becomes 40, 2, 40, 5.
    const Case cases[] = {
        {101, {40, 255, 41, 3}, Track(40, -1, 41, 3), 255, 255},  // 255: a block from 96 on
        {95, {255, 2, 255, 255}, Track(-1, 2, -1, -1), 255, -1},
        {90, {40, 2, 255}, Track(40, 2, 40, -1), 7, 7},  // no last block from 90 to 92
        {61, {40, 2, 44, 5}, Track(40, 2, 44, 5), 7, 7},
        {60, {40, 2, 5}, Track(40, 2, 40, 5), 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        BinaryWriter out;
        out.Write(int16_t{1});
        out.Write(int16_t{5});
        WriteOldStation(out, STATION_ANY, c.entryBlock, 8, 30, {c.track});
        STATIONS read;
        BinaryReader in(out.Bytes());
        ASSERT_TRUE(read.ReadLayoutSection(in, c.version));
        // Ending exactly at the last byte shows that the reader took the right record length for
        // this version; one field too many or too few would shift whatever follows.
        EXPECT_TRUE(in.AtEnd());
        const STATION& station = *read.GetStation(0);
        EXPECT_EQ(station.OperatingMode, STATION_ANY);
        EXPECT_EQ(station.EntryBlock, c.expectedEntry);
        EXPECT_EQ(station.MinimumWait, 30);
        // These versions store no maximum wait, so it takes the value of the minimum, which leaves
        // no spread to draw from.
        EXPECT_EQ(station.MaximumWait, 30);
        EXPECT_EQ(station.DepartureMode, 0);
        EXPECT_EQ(station.TooLongHandling, 0);
        EXPECT_EQ(station.ThroughTrack, -1);
        EXPECT_EQ(station.TrackCount, 1);
        EXPECT_EQ(station.Tracks[0], c.expected);
    }
}

TEST_F(ShadowStations, Version103HasEverythingButTheThroughTrack) {
    BinaryWriter out;
    out.Write(int16_t{1});
    out.Write(int16_t{6});
    for (int16_t field : {0, 12, 13, 4, 9})
        out.Write(field);
    // The departure mode and the too-long handling are single bytes, unlike the word fields around
    // them. The track count follows them directly, as this version has no through track word.
    out.Write(uint8_t{1});
    out.Write(uint8_t{2});
    out.Write(int16_t{0});  // no tracks
    STATIONS read;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadLayoutSection(in, 103));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.GetStation(0)->MaximumWait, 9);
    EXPECT_EQ(read.GetStation(0)->DepartureMode, 1);
    EXPECT_EQ(read.GetStation(0)->TooLongHandling, 2);
    EXPECT_EQ(read.GetStation(0)->ThroughTrack, -1);
}

TEST_F(ShadowStations, DamagedLayoutSectionsChangeNothing) {
    *stations_.GetStation(0) = Defined();
    const std::vector<uint8_t> good = Layout();
    // Copied after Layout(), since saving brings the track count up to date; an earlier copy could
    // differ from the station for that reason alone.
    const STATION before = *stations_.GetStation(0);
    // Offsets into the first station: mode 4, entry block 6, through track 16, track count 18.
    const struct {
        size_t offset;
        int16_t value;
    } damages[] = {{0, 17}, {4, 4}, {6, 1000}, {16, 50}, {18, 51}, {22, 512}, {20, -2}};
    // Each round spoils one word of a good section. The values lie just outside a limit, such as
    // 17 stations, 51 tracks or through track 50, or are plainly out of range, such as block 1000.
    // Offsets 20 and 22 are the first block and the entry route of the first track.
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.offset);
        std::vector<uint8_t> bytes = good;
        // Words are stored low byte first, so -2 becomes the bytes 0xFE and 0xFF.
        bytes[damage.offset] = static_cast<uint8_t>(damage.value);
        bytes[damage.offset + 1] = static_cast<uint8_t>(damage.value >> 8);
        BinaryReader in(bytes);
        EXPECT_FALSE(stations_.ReadLayoutSection(in, 104));
        EXPECT_EQ(*stations_.GetStation(0), before);
    }
    // The missing byte belongs to the track count of the last station. Station 0 has been read
    // completely by then, so it stays as it was only if the reader stores nothing before the whole
    // section has proved good.
    std::vector<uint8_t> shortened(good.begin(), good.end() - 1);
    BinaryReader in(shortened);
    EXPECT_FALSE(stations_.ReadLayoutSection(in, 104));
    EXPECT_EQ(*stations_.GetStation(0), before);
}

TEST_F(ShadowStations, RunStateCarriesSwitchedOnFlagsAndExitStates) {
    stations_.SetSwitchedOn(0, true);
    stations_.GetStation(15)->ExitState = 4;
    BinaryWriter out;
    stations_.WriteRunState(out);
    ASSERT_EQ(out.Size(), 16 * STATIONS::RunStateRecordSize);
    EXPECT_EQ(out.Bytes()[0], 1);
    // A record is 12 bytes long, with the switched-on flag in byte 0 and the exit state in byte 1.
    EXPECT_EQ(out.Bytes()[15 * 12 + 1], 4);

    STATIONS read;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadRunState(in, 18));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_TRUE(read.IsEnabled(0));
    EXPECT_EQ(read.GetStation(15)->ExitState, 4);

    BinaryReader none(std::vector<uint8_t>{});
    // For version 14 the reader succeeds without a single byte of input, so run states that old
    // need no station records.
    EXPECT_TRUE(read.ReadRunState(none, 14));

    // Offset 0 is the flag of station 0 and offset 13 the exit state of station 1 (12 + 1). A 5 is
    // invalid in both. In the second case the valid flag of station 0 comes before the bad byte
    // and must still not be applied.
    for (size_t offset : {size_t{0}, size_t{13}}) {
        std::vector<uint8_t> bytes = out.Bytes();
        bytes[offset] = 5;
        BinaryReader bad(bytes);
        STATIONS untouched;
        EXPECT_FALSE(untouched.ReadRunState(bad, 18));
        EXPECT_FALSE(untouched.IsEnabled(0));
        EXPECT_EQ(untouched.GetStation(1)->ExitState, 0);
    }
}

}  // namespace

namespace {

// One station between entry block 10 and exit block 90 with tracks whose first and last block
// are 20 + t, stepped by hand on a test clock.
class StationSteps : public testing::Test {
  protected:
    // Reset comes last because it counts the tracks and switches the station on, so the rows must
    // be filled first. Both waits are 0, which keeps the random source out of tests that do not
    // set a wait themselves.
    void SetUp() override {
        // The store takes ownership of the random source. `random_` remains as a plain pointer for
        // looking at `bounds`; it must not be deleted and is valid only as long as `store_` lives.
        store_ = std::make_unique<STATIONS>(std::unique_ptr<RandomSource>(random_));
        store_->SetNeighbours({&blocks_, &routes_, &trains_});
        STATION& s = station();
        s.EntryBlock = 10;
        s.ExitBlock = 90;
        for (int t = 0; t < 3; ++t)
            s.Tracks[t] = Track(static_cast<int16_t>(20 + t), -1, static_cast<int16_t>(20 + t), -1);
        s.MinimumWait = 0;
        s.MaximumWait = 0;
        store_->Reset(false);
    }
    // Refers to the station inside the store, not to a copy, so tests can put a machine into a
    // state and see what a step made of it.
    STATION& station() { return *store_->GetStation(0); }
    // Moves the clock on after the tick, so the next call is always due. A test that needs the
    // time of a step must read `now_` before calling this.
    void Step() {
        store_->Tick(now_);
        now_ += STATIONS::StepIntervalMs;
    }

    FakeStationBlocks blocks_;
    RecordingStationRoutes routes_;
    TrainLengths trains_;
    SavedValue<int16_t> savedSwitch_{Options.ProcessStations};
    ScriptedRandom* random_ = new ScriptedRandom({3});
    std::unique_ptr<STATIONS> store_;
    int64_t now_ = 100000;
};

}  // namespace

TEST_F(StationSteps, TheWaitIsTheMinimumPlusARandomShareOfTheSpread) {
    struct Case {
        int16_t minimum, maximum;
        int expectedMs;
    };
    // The script draws 3: with 5 / 10 the wait is 5 + 3 s, within 5 to 9 s.
    for (const Case& c : {Case{5, 5, 5000}, Case{5, 10, 8000}}) {
        station().MinimumWait = c.minimum;
        station().MaximumWait = c.maximum;
        station().ExitState = EXIT_REQUESTED;
        // Read before Step() moves the clock, because the deadline counts from the time of the
        // tick that handles the request.
        const int64_t requested = now_;
        Step();
        EXPECT_EQ(station().ExitState, EXIT_WAITING);
        EXPECT_EQ(station().DepartureDeadline, requested + c.expectedMs) << c.maximum;
    }
    // The single bound is the spread 10 - 5 of the second case. Drawing below 5 gives 0 to 4,
    // which is why the maximum itself is not reached.
    EXPECT_EQ(random_->bounds, std::vector<int>{5});  // equal waits draw nothing
}

TEST_F(StationSteps, AKnownTrainTakesTheShortestTrackThatFitsOrRunsThroughAShortOne) {
    // The train is 300 long, so tracks 1 (400) and 2 (350) fit and track 2 wins as the shorter
    // one. Track 0, at 250, is free but too short and is reported through freeShort. The length is
    // filed under 5, and the test expects train number 1505 to lead there.
    blocks_.lengths = {{20, 250}, {21, 400}, {22, 350}};
    blocks_.trainNumbers[10] = 1505;
    trains_.lengths[5] = 300;
    int occupiedFit = 0;
    int freeShort = 0;
    EXPECT_EQ(station().ChooseTrackByLength(1505, {&blocks_, &routes_, &trains_}, occupiedFit,
                                            freeShort),
              2);
    EXPECT_EQ(freeShort, 0);
    EXPECT_EQ(occupiedFit, -1);

    // With blocks 21 and 22 taken, the only free track left is the short track 0, so the choice
    // now depends on the too-long handling.
    blocks_.occupied = {10, 21, 22};
    station().TooLongHandling = TOO_LONG_RUN_THROUGH;
    // The notification starts the entry machine; occupancy set in the fake is not reported to the
    // store by itself.
    store_->NotifyEntryOccupied(10);
    Step();
    EXPECT_EQ(station().EntryTrack, 0);
    EXPECT_EQ(station().ExitTrack, 0);
    EXPECT_EQ(station().EntryState, ENTRY_SET_ROUTE);
    // The exit route goes in the same step: the train does not stop in the short track.
    EXPECT_EQ(routes_.asked, std::vector<std::string>{"signals 520-590 " +
                                                      std::string(STATION::ExitRouteTag)});
    EXPECT_EQ(station().ExitState, EXIT_LEAVING);
}

TEST_F(StationSteps, PassThroughModeSendsTheTrainByTheThroughTrackInOneStep) {
    station().OperatingMode = STATION_PASS_THROUGH;
    station().ThroughTrack = 2;
    // Refusing the route holds the exit machine in EXIT_SET_ROUTE. An accepted one would move it
    // on to EXIT_LEAVING within the same step, as in the test above.
    routes_.refuse = true;
    blocks_.occupied = {10};
    store_->NotifyEntryOccupied(10);
    Step();
    EXPECT_EQ(station().EntryState, ENTRY_SET_ROUTE);
    EXPECT_EQ(station().EntryTrack, 2);
    EXPECT_EQ(station().ExitState, EXIT_SET_ROUTE);
    EXPECT_EQ(station().ExitTrack, 2);
    EXPECT_EQ(routes_.asked, std::vector<std::string>{"signals 522-590 " +
                                                      std::string(STATION::ExitRouteTag)});
}

TEST_F(StationSteps, EnterAfterDepartRequestsAnExitWhenATrainArrives) {
    station().DepartureMode = ENTER_AFTER_DEPART;
    // Block 20 is the first block of track 0, so the choice falls on track 1.
    blocks_.occupied = {10, 20};
    store_->NotifyEntryOccupied(10);
    Step();
    EXPECT_EQ(station().EntryTrack, 1);  // the first free track
    EXPECT_EQ(station().EntryState, ENTRY_SET_ROUTE);
    EXPECT_EQ(station().ExitState, EXIT_WAITING);  // requested, and its wait drawn
}

TEST_F(StationSteps, AnEntryThatDoesNotArriveWithinAMinuteIsChosenAgainOrDropped) {
    for (bool stillWaiting : {true, false}) {
        blocks_.occupied = {10};
        station().EntryState = ENTRY_WAITING;
        // The first step chooses a track and the second asks for the entry route, from signal 510
        // to signal 520 of track 0. Only then is the entry deadline set.
        Step();
        Step();
        ASSERT_EQ(station().EntryState, ENTRY_ENTERING);
        EXPECT_EQ(routes_.asked.back(), "signals 510-520 " + std::string(STATION::EntryRouteTag));
        const int64_t deadline = station().EntryDeadline;
        if (!stillWaiting) blocks_.occupied.clear();
        // The step at exactly the deadline changes nothing; the entry is given up at the next one.
        // If block 10 is still occupied, the machine goes back to waiting for a track, otherwise
        // it becomes idle.
        now_ = deadline;
        Step();
        EXPECT_EQ(station().EntryState, ENTRY_ENTERING);
        Step();
        EXPECT_EQ(station().EntryState, stillWaiting ? ENTRY_WAITING : ENTRY_IDLE);
    }
}

TEST_F(StationSteps, TheStoreStepsOncePerSecondOnlyWhileSwitchedOn) {
    station().ExitState = EXIT_REQUESTED;
    store_->Tick(now_);
    EXPECT_EQ(station().ExitState, EXIT_WAITING);
    station().ExitState = EXIT_REQUESTED;
    // One millisecond short of the interval, so the request set just before must stay untouched.
    store_->Tick(now_ + 999);
    EXPECT_EQ(station().ExitState, EXIT_REQUESTED);
    Options.ProcessStations = 0;
    store_->Tick(now_ + 1000);
    EXPECT_EQ(station().ExitState, EXIT_REQUESTED);
    Options.ProcessStations = 1;
    store_->SetSwitchedOn(0, false);
    store_->Tick(now_ + 1000);
    EXPECT_EQ(station().ExitState, EXIT_REQUESTED);
    // Nothing in the station matches 4, so only the leading text comes back.
    EXPECT_EQ(store_->ListStationsUsing(4, true), "Bahnhöfe: ");
}

TEST_F(StationSteps, AConfigurationAppliedWhileTheStationStepsIsNeverSeenHalfWritten) {
    Options.ProcessStations = 1;
    // Two configurations with entry blocks and tracks of their own: the entry route a step asks
    // for joins the entry block's signal with a track of the same configuration.
    STATION a = station();
    // Both configurations are copied from the live station after its reset, so they are switched
    // on and have three tracks. Only the blocks of `b` differ.
    STATION b = station();
    b.EntryBlock = 11;
    for (int t = 0; t < 3; ++t)
        b.Tracks[t] = Track(static_cast<int16_t>(61 + t), -1, static_cast<int16_t>(61 + t), -1);
    // Both entry blocks are occupied, so the entry machine finds a waiting train whichever
    // configuration is in force.
    blocks_.occupied = {10, 11};
    station().EntryState = ENTRY_WAITING;

    std::atomic<bool> ownerDone{false};
    std::thread owner([&] {
        // Past the entry timeout at every step, so the entry machine goes round and round.
        for (int step = 0; step < 3000; ++step) {
            store_->Tick(now_);
            now_ += STATION::EntryTimeoutMs + STATIONS::StepIntervalMs;
        }
        ownerDone = true;
    });
    // Switches between the two configurations for as long as the other thread steps. The recorded
    // routes are read only after the join, because the fake has no lock of its own.
    for (int round = 0; !ownerDone; ++round)
        store_->ApplyConfiguration(0, round % 2 ? b : a, true);
    owner.join();

    ASSERT_FALSE(routes_.asked.empty());
    for (const std::string& asked : routes_.asked) {
        // Configuration `a` can only give goals 520 to 522 and `b` only 561 to 563. A mixture such
        // as "signals 510-561" matches neither prefix and fails.
        const bool fromA = asked.rfind("signals 510-52", 0) == 0;
        const bool fromB = asked.rfind("signals 511-56", 0) == 0;
        EXPECT_TRUE(fromA || fromB) << asked;
    }
}

TEST_F(StationSteps, AConfigurationInOperationStopsAMachineOnATrackThatWent) {
    STATION& s = station();
    s.EntryState = ENTRY_ENTERING;
    s.EntryTrack = 2;
    s.ExitState = EXIT_LEAVING;
    s.ExitTrack = 2;
    STATION edited = s;
    // Emptying the middle row cuts off track 2 in operation, although its own data stays. Both
    // machines stand on track 2 and must therefore stop.
    edited.Tracks[1] = StationTrack{};
    edited.TrackCount = 3;
    store_->ApplyConfiguration(0, edited, true);
    EXPECT_EQ(s.TrackCount, 1);  // the rows after the empty one take no part
    EXPECT_EQ(s.EntryState, ENTRY_IDLE);
    EXPECT_EQ(s.ExitState, EXIT_IDLE);
    EXPECT_EQ(s.Tracks[2].FirstBlock, 22);

    // `edited` was copied while the exit state was EXIT_LEAVING. That EXIT_WAITING survives shows
    // that applying a configuration does not bring the run state along. With false, the count of 3
    // is taken as given, despite the empty row.
    s.ExitState = EXIT_WAITING;
    store_->ApplyConfiguration(0, edited, false);
    EXPECT_EQ(s.TrackCount, 3);
    EXPECT_EQ(s.ExitState, EXIT_WAITING);
}
