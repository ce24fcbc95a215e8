#include "operation/Station.h"

#include <gtest/gtest.h>

#include <set>

#include "model/TrackPlanNeighbours.h"
#include "platform/BinaryFile.h"

namespace {

class OccupiedBlocks : public BlockStoreInterface {
  public:
    std::set<int> occupied;
    bool IsOccupied(int block) const override { return occupied.count(block) > 0; }
    bool IsFollowingTarget(int, int, int) override { return false; }
};

StationTrack Track(int16_t first, int16_t entryRoute, int16_t last, int16_t exitRoute) {
    return {first, entryRoute, last, exitRoute, 0};
}

// A station as the dialog defines it; the run fields stay at their defaults.
STATION Defined() {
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
    for (const auto& track : tracks) {
        for (int16_t field : track)
            out.Write(field);
    }
}

class ShadowStations : public testing::Test {
  protected:
    void SetUp() override { stations_.SetBlocks(&blocks_); }

    std::vector<uint8_t> Layout() {
        BinaryWriter out;
        stations_.WriteLayoutSection(out);
        return out.Bytes();
    }

    OccupiedBlocks blocks_;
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

    for (int outside : {-1, 16}) {
        stations_.SetSwitchedOn(outside, true);
        stations_.SetExitMode(outside, 1);
        EXPECT_FALSE(stations_.IsEnabled(outside));
        EXPECT_FALSE(stations_.HasMode(outside, 0));
    }
}

TEST_F(ShadowStations, DepartNowEndsTheWaitOfASwitchedOnStationOnly) {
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
    EXPECT_EQ(station.SwitchedOn, 1);
    EXPECT_EQ(station.ExitState, 0);
    EXPECT_EQ(station.TrackCount, 2);
    EXPECT_EQ(station.EntryState, 1);
    EXPECT_EQ(stations_.GetStation(1)->EntryState, 0);

    station.SwitchedOn = 0;
    stations_.Reset(true);
    EXPECT_EQ(station.SwitchedOn, 0);
}

TEST_F(ShadowStations, LayoutSectionRoundTripsAndWritesOnlyTheCountedTracks) {
    *stations_.GetStation(2) = Defined();
    stations_.GetStation(2)->Tracks[3] = Track(60, -1, 60, -1);
    stations_.GetStation(2)->SwitchedOn = 0;
    stations_.GetStation(2)->ExitState = 3;
    const std::vector<uint8_t> bytes = Layout();
    EXPECT_EQ(bytes.size(), 4u + 16 * 16 + 2 * 8);
    EXPECT_EQ(bytes[0], 16);
    EXPECT_EQ(bytes[2], 6);
    // A save while the stations run leaves them running as they were.
    EXPECT_FALSE(stations_.IsEnabled(2));
    EXPECT_EQ(stations_.GetStation(2)->ExitState, 3);

    STATIONS read;
    BinaryReader in(bytes);
    ASSERT_TRUE(read.ReadLayoutSection(in, 104));
    EXPECT_TRUE(in.AtEnd());
    STATION expected = Defined();
    expected.TrackCount = 2;
    EXPECT_EQ(*read.GetStation(2), expected);
    EXPECT_EQ(*read.GetStation(0), STATION());
}

TEST_F(ShadowStations, OlderLayoutVersionsAreConverted) {
    struct Case {
        int version;
        std::vector<int16_t> track;  // as stored
        StationTrack expected;
        int16_t entryBlock;
        int16_t expectedEntry;
    };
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
        EXPECT_TRUE(in.AtEnd());
        const STATION& station = *read.GetStation(0);
        EXPECT_EQ(station.OperatingMode, STATION_ANY);
        EXPECT_EQ(station.EntryBlock, c.expectedEntry);
        EXPECT_EQ(station.MinimumWait, 30);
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
    const STATION before = *stations_.GetStation(0);
    // Offsets into the first station: mode 4, entry block 6, through track 16, track count 18.
    const struct {
        size_t offset;
        int16_t value;
    } damages[] = {{0, 17}, {4, 4}, {6, 1000}, {16, 50}, {18, 51}, {22, 512}, {20, -2}};
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.offset);
        std::vector<uint8_t> bytes = good;
        bytes[damage.offset] = static_cast<uint8_t>(damage.value);
        bytes[damage.offset + 1] = static_cast<uint8_t>(damage.value >> 8);
        BinaryReader in(bytes);
        EXPECT_FALSE(stations_.ReadLayoutSection(in, 104));
        EXPECT_EQ(*stations_.GetStation(0), before);
    }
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
    EXPECT_EQ(out.Bytes()[15 * 12 + 1], 4);

    STATIONS read;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadRunState(in, 18));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_TRUE(read.IsEnabled(0));
    EXPECT_EQ(read.GetStation(15)->ExitState, 4);

    BinaryReader none(std::vector<uint8_t>{});
    EXPECT_TRUE(read.ReadRunState(none, 14));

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
