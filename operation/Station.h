#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/BlockNeighbours.h"
#include "operation/StationNeighbours.h"
#include "platform/Random.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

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
// The entry machine: idle, a train waits in the entry block, set the entry route, entering.
enum StationEntryState : uint8_t {
    ENTRY_IDLE = 0,
    ENTRY_WAITING = 1,
    ENTRY_SET_ROUTE = 2,
    ENTRY_ENTERING = 3,
};
// The exit machine: idle, a departure requested, waiting, set the exit route, leaving.
enum StationExitState : uint8_t {
    EXIT_IDLE = 0,
    EXIT_REQUESTED = 1,
    EXIT_WAITING = 2,
    EXIT_SET_ROUTE = 3,
    EXIT_LEAVING = 4,
};
// The exit state in which the station's next step picks the train that leaves.
constexpr uint8_t StationExitPickTrain = EXIT_WAITING;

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

    static constexpr int EntryTimeoutMs = 60000;
    static constexpr const char* EntryRouteTag = "STATION::achterGrond STA_INSTELLEN";
    static constexpr const char* ExitRouteTag = "STATION::achterGrond STV_KIES_RIJWEG";

    void Clear() { *this = STATION(); }
    // Start of operation. Without `restore` the station is switched on. The entry machine
    // starts from whether the entry block is occupied; `blocks` may be absent (then free).
    void Reset(bool restore, const StationBlocksInterface* blocks);
    // The tracks before the first one without a first block: those operation uses.
    int CountTracks() const;
    // The tracks up to the last one with a first block: those the layout file keeps.
    int CountDefinedRows() const;

    // One step: the entry machine, then the exit machine, once each. False when the entry
    // machine was idle. `now`: the millisecond clock. Without blocks or routes nothing runs.
    bool achterGrond(int64_t now, const StationNeighbours& stores, RandomSource& random);
    // For train number 1500 + t: the free track with the least room that still fits, -1 for
    // none. `occupiedFit`: the last fitting track that is occupied or the through track;
    // `freeShort`: the last free track that is too short; -1 when there is none.
    int ChooseTrackByLength(int trainNumber, const StationNeighbours& stores, int& occupiedFit,
                            int& freeShort);

  private:
    void StepEntry(int64_t now, const StationNeighbours& stores);
    void StepExit(int64_t now, const StationNeighbours& stores, RandomSource& random);
    // The track the train leaves from by the operating mode; -1 when none leaves.
    int PickExitTrack(const StationBlocksInterface& blocks, RandomSource& random) const;
    bool CanLeave(const StationBlocksInterface& blocks, int track) const;
    bool HasTrack(int track) const { return track >= 0 && track < TrackCount; }
};

// The 16 shadow stations of the layout, numbered 1 to 16 to the user. The GUI writes single
// bytes and words while the layout owner's thread steps the stations; only the dialog's
// configuration, many fields at once, waits for the station's lock, which a step holds.
class STATIONS : public ShadowStationsInterface {
  public:
    static constexpr int StationCount = 16;
    static constexpr int16_t SectionFormat = 6;
    static constexpr size_t RunStateRecordSize = 12;
    // The first run-state version that carries the stations.
    static constexpr int FirstRunStateVersion = 15;

    static constexpr int StepIntervalMs = 1000;

    // Without a source of its own the store draws from a time-seeded one.
    explicit STATIONS(std::unique_ptr<RandomSource> random = nullptr);

    void SetNeighbours(const StationNeighbours& neighbours) { neighbours_ = neighbours; }

    void Clear();
    // Start of operation: every station reset; the store's own random source seeded anew.
    void Reset(bool restore);
    // The layout owner's step: while the shadow-station switch is on, once per
    // StepIntervalMs, one step of every switched-on station in order. `now`: layout ms.
    void Tick(int64_t now);
    // Whether Tick has a station at work: a train entering or leaving, or timed departures.
    // Any thread.
    bool AnyAtWork() const;
    // A block became occupied: stations entered from it begin their entry, unless the block is
    // locked against routes. Any thread.
    void NotifyEntryOccupied(int block) override;
    // "Bahnhöfe: " and the stations referring to the accessory: stations hold none.
    std::string ListStationsUsing(int accessory, bool remove) const;

    // Station 0..15; out of range: null, false, nothing done.
    STATION* GetStation(int s);
    const STATION* GetStation(int s) const;
    bool IsEnabled(int s) const;
    bool HasMode(int s, int mode) const;
    void SetExitMode(int s, int mode);
    void SetSwitchedOn(int s, bool on);
    // A switched-on station lets its next train leave at the next step, without waiting.
    void DepartNow(int s);
    // The dialog's store: the modes, blocks, waits, through track, tracks and track count of
    // `edited` replace the station's, between two of its steps. The machines go on; one whose
    // chosen track lies beyond the tracks goes idle. In operation the track count is that of
    // the tracks before the first empty row, as a reset would count it.
    void ApplyConfiguration(int s, const STATION& edited, bool inOperation);
    // The dialog's delete: the station back to its defaults, between two of its steps.
    void ClearStation(int s);

    // Layout section. Writing keeps every row up to the last defined one and counts the
    // tracks operation uses anew, leaving the machines as they are. Counts and values out of
    // range refuse the section and leave every station as it was.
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
    std::array<std::mutex, StationCount> stepLocks_;  // a step, or a configuration applied
    StationNeighbours neighbours_;
    std::unique_ptr<RandomSource> random_;
    bool ownRandom_;
    std::optional<int64_t> lastStep_;
};
