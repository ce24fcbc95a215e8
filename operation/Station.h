#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;
class BlockStoreInterface;

// Operating modes of a station, the mode byte the track window reads and sets.
enum StationOperatingMode : uint8_t {
    STATION_IN_ORDER = 0,     // "In Reihenfolge": trains leave in track order
    STATION_ANY = 1,          // "Beliebig": from a random track
    STATION_NO_EXIT = 2,      // "Nicht ausfahren": no automatic departures
    STATION_PASS_THROUGH = 3  // "Durchfahren": on the through track
};
constexpr int StationOperatingModeCount = 4;

enum StationDepartureMode : uint8_t {
    DEPART_AFTER_ENTRY = 0,  // "Ausfahrt nach Einfahrt"
    ENTER_AFTER_DEPART = 1,  // "Einfahrt nach Ausfahrt"
    DEPART_TIMED = 2,        // "Zeitgesteuert"
};
constexpr int StationDepartureModeCount = 3;

enum StationTooLongHandling : uint8_t {
    TOO_LONG_WAIT = 0,         // "Warten"
    TOO_LONG_CLEAR_TRACK = 1,  // "Gleis Freifahren"
    TOO_LONG_RUN_THROUGH = 2,  // "Durchfahrt"
};
constexpr int StationTooLongHandlingCount = 3;

constexpr int StationEntryStateCount = 4;
constexpr int StationExitStateCount = 5;
// The exit state in which the station's next step picks the train that leaves.
constexpr uint8_t StationExitPickTrain = 2;

// One storage track. Blocks and routes are 0-based, -1 for none.
struct StationTrack {
    int16_t FirstBlock = -1;  // the block a train enters; -1: no track
    int16_t EntryRoute = -1;  // -1: a route between signals
    int16_t LastBlock = -1;   // the block at the exit end
    int16_t ExitRoute = -1;   // -1: a route between signals
    int16_t Length = 0;       // cm, computed when a known train is assigned; not stored
    bool operator==(const StationTrack&) const = default;
};

// One shadow station.
struct STATION {
    static constexpr int TrackCapacity = 50;

    uint8_t SwitchedOn = 0;
    uint8_t OperatingMode = STATION_IN_ORDER;
    uint8_t DepartureMode = DEPART_AFTER_ENTRY;
    uint8_t EntryState = 0;
    uint8_t ExitState = 0;
    int32_t EntryDeadline = 0;  // millisecond clock
    uint8_t TooLongHandling = TOO_LONG_WAIT;
    int16_t EntryBlock = -1;
    int16_t ExitBlock = -1;
    int16_t ThroughTrack = -1;  // track index
    std::array<StationTrack, TrackCapacity> Tracks{};
    int16_t MinimumWait = 0;        // seconds
    int16_t MaximumWait = 10;       // seconds
    int32_t DepartureDeadline = 0;  // millisecond clock
    int16_t ExitTrack = 0;
    int16_t TrackCount = 0;
    int16_t EntryTrack = -1;

    bool operator==(const STATION&) const = default;

    void Clear() { *this = STATION(); }
    // Start of operation. Without `restore` the station is switched on. The entry machine
    // starts from whether the entry block is occupied; `blocks` may be absent (then free).
    void Reset(bool restore, const BlockStoreInterface* blocks);
    // The tracks before the first one without a first block.
    int CountTracks() const;
};

// The 16 shadow stations of the layout, numbered 1 to 16 to the user. No lock: the GUI writes
// single bytes and words while the layout owner's thread steps the stations.
class STATIONS {
  public:
    static constexpr int StationCount = 16;
    static constexpr int16_t SectionFormat = 6;
    static constexpr size_t RunStateRecordSize = 12;
    // The first run-state version that carries the stations.
    static constexpr int FirstRunStateVersion = 15;

    STATIONS() { Clear(); }

    // The block store the resets ask for the entry blocks' occupancy.
    void SetBlocks(const BlockStoreInterface* blocks) { blocks_ = blocks; }

    void Clear();
    // Start of operation: every station reset, then the random generator seeded anew.
    void Reset(bool restore);

    // Station 0..15; out of range: null, false, nothing done.
    STATION* GetStation(int s);
    const STATION* GetStation(int s) const;
    bool IsEnabled(int s) const;
    bool HasMode(int s, int mode) const;
    void SetExitMode(int s, int mode);
    void SetSwitchedOn(int s, bool on);
    // A switched-on station lets its next train leave at the next step, without waiting.
    void DepartNow(int s);

    // Layout section. Writing first resets every station as a fresh start does. Counts and
    // values out of range refuse the section and leave every station as it was.
    CommitStep StageLayoutSection(BinaryReader& in, int layoutVersion);
    bool ReadLayoutSection(BinaryReader& in, int layoutVersion) {
        return CommitStaged(StageLayoutSection(in, layoutVersion));
    }
    void WriteLayoutSection(BinaryWriter& out);
    // Run-state section: the switched-on flags and exit states.
    CommitStep StageRunState(BinaryReader& in, int runStateVersion);
    bool ReadRunState(BinaryReader& in, int runStateVersion) {
        return CommitStaged(StageRunState(in, runStateVersion));
    }
    void WriteRunState(BinaryWriter& out) const;

  private:
    static bool Valid(int s) { return s >= 0 && s < StationCount; }

    std::array<STATION, StationCount> stations_;
    const BlockStoreInterface* blocks_ = nullptr;
};
