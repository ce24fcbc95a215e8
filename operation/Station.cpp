/*
 * Loads, saves and resets the shadow stations and gives checked access to single ones. Both
 * loaders read into a local array first and return a step that copies it into the store, so a
 * refused section changes nothing. The layout section carries the configuration, while the run
 * state carries just the switch and the exit state. The fields must be read in the order in which
 * the writers put them out, with the layout version deciding which are present.
 */
#include "operation/Station.h"

#include <utility>

#include "model/LayoutNumbers.h"
#include "platform/BinaryFile.h"

namespace {

// Layout versions at which the section changed.
constexpr int MaximumWaitVersion = 102;  // maximum wait, departure mode, too-long handling
// For files from before this version the station keeps its default of -1, no through track.
constexpr int ThroughTrackVersion = 104;
constexpr int NegativeBlocksVersion = 96;  // before it, blocks store 255 for none

// The last block of a track was stored for a while, dropped, and stored again.
bool HasLastBlock(int layoutVersion) {
    // Versions 90 to 92 fall in the gap; there ReadTrack uses the first block as the last.
    return (layoutVersion >= 61 && layoutVersion <= 89) || layoutVersion >= 93;
}

// A block as stored: 255 meant none in older files. -1..999, else the read fails.
bool ReadBlock(BinaryReader& in, int layoutVersion, int16_t& block) {
    if (!in.Read(block)) return false;
    // The translation depends on the version because 255 is also an ordinary block number: from
    // version 96 on it stays block 255.
    if (layoutVersion < NegativeBlocksVersion && block == 255) block = -1;
    return block >= -1 && block < BlockCount ? true : in.Fail();
}

// A route as stored: 255 means none in every version.
bool ReadRoute(BinaryReader& in, int16_t& route) {
    if (!in.Read(route)) return false;
    if (route == 255) route = -1;
    return route >= -1 && route < RouteCount ? true : in.Fail();
}

bool ReadTrack(BinaryReader& in, int layoutVersion, StationTrack& track) {
    if (!ReadBlock(in, layoutVersion, track.FirstBlock)) return false;
    if (!ReadRoute(in, track.EntryRoute)) return false;
    if (HasLastBlock(layoutVersion)) {
        if (!ReadBlock(in, layoutVersion, track.LastBlock)) return false;
    } else {
        // Without a stored last block the track counts as a single block, entered and left through
        // the same one.
        track.LastBlock = track.FirstBlock;
    }
    return ReadRoute(in, track.ExitRoute);
}

bool ReadStation(BinaryReader& in, int layoutVersion, STATION& station) {
    int16_t mode = 0;
    if (!in.Read(mode)) return false;
    // Checked while still 16 bits wide. After narrowing to a byte, a stored 256 would pass as mode
    // 0.
    if (mode < 0 || mode >= StationOperatingModeCount) return in.Fail();
    station.OperatingMode = static_cast<uint8_t>(mode);
    if (!ReadBlock(in, layoutVersion, station.EntryBlock)) return false;
    if (!ReadBlock(in, layoutVersion, station.ExitBlock)) return false;
    if (layoutVersion < MaximumWaitVersion) {
        // Older files hold two bytes that are passed over and then a single wait. Using it for
        // both limits gives a fixed wait: a stored 20 becomes 20 to 20 seconds. The departure mode
        // and the too-long handling keep their defaults.
        if (!in.Skip(2) || !in.Read(station.MinimumWait)) return false;
        station.MaximumWait = station.MinimumWait;
    } else {
        if (!in.Read(station.MinimumWait) || !in.Read(station.MaximumWait)) return false;
        if (!in.Read(station.DepartureMode) || !in.Read(station.TooLongHandling)) return false;
        if (station.DepartureMode >= StationDepartureModeCount ||
            station.TooLongHandling >= StationTooLongHandlingCount)
            return in.Fail();
    }
    if (layoutVersion >= ThroughTrackVersion) {
        if (!in.Read(station.ThroughTrack)) return false;
        // Checked against the capacity only, since the track count comes later in the file.
        if (station.ThroughTrack < -1 || station.ThroughTrack >= STATION::TrackCapacity)
            return in.Fail();
    }
    if (!in.Read(station.TrackCount)) return false;
    // The count limits the loop that indexes Tracks, so it is checked first. It counts stored
    // rows, empty ones included; Reset later replaces it with the tracks operation uses.
    if (station.TrackCount < 0 || station.TrackCount > STATION::TrackCapacity) return in.Fail();
    for (int t = 0; t < station.TrackCount; ++t) {
        if (!ReadTrack(in, layoutVersion, station.Tracks[t])) return false;
    }
    return true;
}

}  // namespace

// Stops at the first gap. With first blocks 4, -1, 7 and nothing after them this gives 1, while
// CountDefinedRows gives 3.
int STATION::CountTracks() const {
    int count = 0;
    while (count < TrackCapacity && Tracks[count].FirstBlock != -1)
        ++count;
    return count;
}

// Searches from the end, so gaps between defined rows are included in the count.
int STATION::CountDefinedRows() const {
    int rows = TrackCapacity;
    while (rows > 0 && Tracks[rows - 1].FirstBlock == -1)
        --rows;
    return rows;
}

void STATION::Reset(bool restore, const StationBlocksInterface* blocks) {
    // With restore the switch keeps its present value; the entry and exit states start anew in
    // both cases.
    if (!restore) SwitchedOn = 1;
    ExitState = 0;
    TrackCount = static_cast<int16_t>(CountTracks());
    // 1 is ENTRY_WAITING: a train already standing in the entry block is taken up without a new
    // occupied notice.
    EntryState = blocks && blocks->IsOccupied(EntryBlock) ? 1 : 0;
}

// Whether the source is the store's own is remembered, because Reset may replace only that one.
STATIONS::STATIONS(std::unique_ptr<RandomSource> random) : ownRandom_(random == nullptr) {
    random_ = ownRandom_ ? std::make_unique<SeededRandom>() : std::move(random);
    Clear();
}

void STATIONS::Clear() {
    for (STATION& station : stations_)
        station.Clear();
}

void STATIONS::Reset(bool restore) {
    for (STATION& station : stations_)
        station.Reset(restore, neighbours_.blocks);
    // A source handed in (a test's script) keeps its sequence.
    if (ownRandom_) random_ = std::make_unique<SeededRandom>();
    // Forgets when the last step ran, so that a time from an earlier operation does not count in
    // the new one.
    lastStep_.reset();
}

STATION* STATIONS::GetStation(int s) {
    return Valid(s) ? &stations_[s] : nullptr;
}

const STATION* STATIONS::GetStation(int s) const {
    return Valid(s) ? &stations_[s] : nullptr;
}

bool STATIONS::IsEnabled(int s) const {
    return Valid(s) && stations_[s].SwitchedOn != 0;
}

bool STATIONS::HasMode(int s, int mode) const {
    return Valid(s) && stations_[s].OperatingMode == mode;
}

void STATIONS::SetExitMode(int s, int mode) {
    // The range check comes before the narrowing to a byte, and an unknown mode leaves the old one
    // in place.
    if (Valid(s) && mode >= 0 && mode < StationOperatingModeCount)
        stations_[s].OperatingMode = static_cast<uint8_t>(mode);
}

void STATIONS::SetSwitchedOn(int s, bool on) {
    if (Valid(s)) stations_[s].SwitchedOn = on ? 1 : 0;
}

void STATIONS::DepartNow(int s) {
    if (!Valid(s) || stations_[s].SwitchedOn == 0) return;
    // No deadline remains to be waited for, and the exit machine goes straight to picking a train,
    // whatever state it was in.
    stations_[s].DepartureDeadline = 0;
    stations_[s].ExitState = StationExitPickTrain;
}

CommitStep STATIONS::StageLayoutSection(BinaryReader& in, int layoutVersion) {
    int16_t count = 0;
    int16_t format = 0;
    // The format word is read to move past it; the fields that follow depend on layoutVersion
    // alone.
    if (!in.Read(count) || !in.Read(format)) return {};
    if (count < 0 || count > StationCount) {
        in.Fail();
        return {};
    }
    // Stations beyond the stored count keep these defaults, and the commit writes them over the
    // old ones too.
    std::array<STATION, StationCount> read{};
    for (int s = 0; s < count; ++s) {
        in.MarkRecord(s);
        if (!ReadStation(in, layoutVersion, read[s])) return {};
    }
    in.MarkRecord(-1);
    // Whole records are replaced, so the commit also switches the stations off and sets their
    // machines idle. The step holds its own copy of the data but refers to this store, which must
    // outlive it.
    return [this, read] { stations_ = read; };
}

// Every row up to the last defined one is written, also after an empty row, so the file keeps
// what the dialog holds; operation counts only the tracks before the first empty row. A save
// may happen while the stations run: their switches and machines are left as they are.
void STATIONS::WriteLayoutSection(BinaryWriter& out) {
    out.Write(static_cast<int16_t>(StationCount));
    out.Write(SectionFormat);
    for (STATION& station : stations_) {
        // Refreshing the count is why this writer is not const. The count itself is not written;
        // the row count below takes its place in the file.
        station.TrackCount = static_cast<int16_t>(station.CountTracks());
        out.Write(static_cast<int16_t>(station.OperatingMode));
        out.Write(station.EntryBlock);
        out.Write(station.ExitBlock);
        out.Write(station.MinimumWait);
        out.Write(station.MaximumWait);
        out.Write(station.DepartureMode);
        out.Write(station.TooLongHandling);
        out.Write(station.ThroughTrack);
        const int16_t rows = static_cast<int16_t>(station.CountDefinedRows());
        out.Write(rows);
        for (int t = 0; t < rows; ++t) {
            const StationTrack& track = station.Tracks[t];
            out.Write(track.FirstBlock);
            out.Write(track.EntryRoute);
            out.Write(track.LastBlock);
            out.Write(track.ExitRoute);
        }
    }
}

CommitStep STATIONS::StageRunState(BinaryReader& in, int runStateVersion) {
    // A run state without stations is no failure: the step returned does nothing, unlike the empty
    // one returned for a refused section.
    if (runStateVersion < FirstRunStateVersion) return [] {};
    std::array<std::pair<uint8_t, uint8_t>, StationCount> read{};
    for (int s = 0; s < StationCount; ++s) {
        in.MarkRecord(s);
        auto& [switchedOn, exitState] = read[s];
        // One record is 12 bytes: the switch, the exit state and 10 spare bytes.
        if (!in.Read(switchedOn) || !in.Read(exitState) || !in.Skip(10)) return {};
        if (switchedOn > 1 || exitState >= StationExitStateCount) {
            in.Fail();
            return {};
        }
    }
    in.MarkRecord(-1);
    // Only these two fields are set, so the configuration from the layout section stays.
    return [this, read] {
        for (int s = 0; s < StationCount; ++s) {
            stations_[s].SwitchedOn = read[s].first;
            stations_[s].ExitState = read[s].second;
        }
    };
}

// Writes all 16 records with no count in front, which is why StageRunState reads a fixed number.
void STATIONS::WriteRunState(BinaryWriter& out) const {
    for (const STATION& station : stations_) {
        out.Write(station.SwitchedOn);
        out.Write(station.ExitState);
        out.WriteZeros(10);  // five spare words
    }
}
