#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/BlockNeighbours.h"
#include "model/LayoutNumbers.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// Timetable commands, the type of a row: an index into TimetableKeywords.
enum TimetableCommand : int16_t {
    TT_EMPTY = 0,
    TT_BVK = 1,   // wait for the loco in a block, send it on
    TT_STR = 2,   // set or release a route
    TT_WSL = 3,   // throw a turnout
    TT_ASL = 4,   // wait for a loco in a block
    TT_PSE = 5,   // pause, seconds
    TT_KER = 6,   // reverse
    TT_LOK = 7,   // speed step
    TT_BZT = 8,   // wait for a block to be occupied
    TT_FCN = 9,   // function mask of a loco
    TT_LLS = 10,  // slow block speed
    TT_LHS = 11,  // fast block speed
};
constexpr int TimetableCommandCount = 12;

// The command keywords by type, then the argument words "G", "R", "L", "V" (turnout positions
// 0 to 3), "UIT" and "AAN".
extern const std::array<const char*, 18> TimetableKeywords;

// What the timetable's rows command and ask: the blocks, routes, turnouts and locos. Any may be
// absent; a row that needs an absent store is not done.
class TimetableBlocksInterface {
  public:
    virtual ~TimetableBlocksInterface() = default;
    virtual int GetLoco(int block) const = 0;
    virtual bool IsOccupied(int block) const = 0;
    virtual bool IsWaitingForSignal(int block) const = 0;
    virtual void HoldTrain(int block) = 0;
    virtual void AllowDeparture(int block) = 0;
    // The next block, round robin, whose train number is the loco; -1 for none.
    virtual int FindNextBlockWithTrain(int loco) = 0;
};

class TimetableRoutesInterface {
  public:
    virtual ~TimetableRoutesInterface() = default;
    // Sets or releases route n, storing it when it cannot be set now; true when done.
    virtual bool SetRouteByIndex(int n, bool set, const char* tag) = 0;
};

class TimetableTurnoutsInterface {
  public:
    virtual ~TimetableTurnoutsInterface() = default;
    virtual bool SetPositionIfFree(int n, int position) = 0;
};

class TimetableDrivingInterface {
  public:
    virtual ~TimetableDrivingInterface() = default;
    virtual void SetRequestedSpeedKmh(int loco, int kmh) = 0;
    // Direction 99 turns the loco round.
    virtual void VeranderLokRichting(int loco, int direction) = 0;
    virtual void SetLocoSpeed(int loco, int step) = 0;
    virtual void SetFunctionMask(int loco, uint32_t mask) = 0;
    virtual void SetBlockSpeed(int loco, int kmh) = 0;
};

struct TimetableNeighbours {
    TimetableBlocksInterface* blocks = nullptr;
    TimetableRoutesInterface* routes = nullptr;
    TimetableTurnoutsInterface* turnouts = nullptr;
    TimetableDrivingInterface* locos = nullptr;
    // The layout's milliseconds at the start of the running pass.
    std::function<int64_t()> layoutTime;
};

// One row, as in memory so on disk.
struct TABELREGEL {
    static constexpr int16_t NoTime = -1;
    static constexpr uint8_t NoParameter = 255;

    int16_t Time = NoTime;  // model minutes of the day
    int16_t Type = TT_EMPTY;
    uint8_t Number = 0;     // mostly a 0-based block, route, turnout or loco
    uint8_t Parameter = 0;  // 255: none

    bool operator==(const TABELREGEL&) const = default;
    bool IsSet() const { return Type != TT_EMPTY; }
    bool IsBlockRow(int block) const { return Type == TT_BVK && Number == block; }

    // The row as the editor shows and the user types it: six characters of time ("12:30 ", or
    // blanks), then the command and its arguments, numbers 1-based.
    std::string FormatRow() const;
    // Parses one line; on a syntax error the row becomes empty and the result is false.
    // `typedNumber`, when given, gets the first number as typed, before it is kept in a byte.
    bool ParseRow(const std::string& text, int* typedNumber = nullptr);
    // Runs the row once; true when it is done. A row due after `minutesSinceStart` does
    // nothing. A pause or a reverse keeps its end in `waitDeadline` (layout ms, 0 none); a
    // hold in the block sets `stoppedInBlock`. Layout owner's thread.
    bool voerUit(int minutesSinceStart, int loco, int32_t& waitDeadline, uint8_t& stoppedInBlock,
                 const TimetableNeighbours& stores) const;
};

// One timetable.
struct DIENSTTABEL {
    static constexpr int RowCapacity = 64;
    static constexpr size_t NameWidth = 10;  // at most 9 characters
    static constexpr size_t TextWidth = 30;
    static constexpr uint8_t RowNotFound = 99;  // "Suche Zeile": no row for the train's block
    static constexpr size_t FileRecordSize = 428;
    static constexpr size_t RunStateSize = 4;

    std::string TrainName;  // shown on the track plan, matched by train-number input
    std::string Text;       // carried through the file
    uint8_t RowCount = 0;
    int16_t SlotIndex = 0;  // the table's own slot, set by the reset of the set
    uint8_t Loco = NoLoco;
    int16_t Repeat = 0;  // minutes; 0 or less: the table runs once
    std::array<TABELREGEL, RowCapacity> Rows{};
    int16_t StartOffset = 0;  // minutes added to every row time
    uint8_t CurrentRow = 0;
    int32_t WaitDeadline = 0;  // layout ms; 0: no wait running
    uint8_t StoppedInBlock = 0;
    uint8_t Running = 1;

    bool operator==(const DIENSTTABEL&) const = default;

    // Without keep the table rewinds to its first row, aligned to the clock, and runs; either
    // way no wait runs and no train is held.
    void Reset(bool keepRunState, int minutesOfDay);
    // Moves the start offset so that the next pass begins at or after the given minute.
    void AlignStartTime(int minutesOfDay);
    // One step of a running table: the current row and, as long as rows are done, the next
    // ones; a pass that ends starts the next one only at the next step. A current row beyond
    // the rows (the row search's 99) runs nothing.
    void Run(int minutesOfDay, const TimetableNeighbours& stores);
    // The current row becomes the first row that waits for the train in the block that holds
    // the table's loco now; 99 when no row does. Nothing changes while no block holds it.
    void FindRowOfLoco(TimetableBlocksInterface& blocks);
    void Start() { Running = 1; }
    void Halt() { Running = 0; }

    // The timetable file's record. Counts, locos and row types out of range fail the read.
    bool ReadTable(BinaryReader& in);
    void WriteTable(BinaryWriter& out) const;
    // The run-state record: current row, start offset, running.
    bool ReadRunState(BinaryReader& in);
    void WriteRunState(BinaryWriter& out) const;
};

// The timetable set: 64 slots, each empty or owning one table. No lock: the layout owner's
// thread steps the tables; tables are replaced or deleted only on the GUI thread outside GO.
class DIENSTREGELING : public TimetableLocosInterface {
  public:
    static constexpr int SlotCount = 64;
    static constexpr int MessageWriteFailed = 37;

    DIENSTREGELING() = default;

    void SetNeighbours(TimetableNeighbours neighbours) { neighbours_ = std::move(neighbours); }
    const TimetableNeighbours& Neighbours() const { return neighbours_; }

    // Slot 0..63; null when empty or outside.
    const DIENSTTABEL* GetTable(int slot) const;
    DIENSTTABEL* GetTable(int slot);
    // The editor's store and delete.
    void SetTable(int slot, const DIENSTTABEL& table);
    void DeleteTable(int slot);

    int GetTableLoco(int slot) const override;
    // The train name, or "DRG" when the slot is empty or outside.
    std::string GetTableName(int slot) const;
    // The first slot whose train name begins with the text, ignoring case; -1.
    int FindTableByName(const char* text) const override;

    const std::string& FileName() const { return fileName_; }
    // Tables read from the last file.
    int TableCount() const { return tableCount_; }

    // The timetable file: the tables land in slots 0 .. n - 1. A file that cannot be read, or
    // whose count or records are out of range, gives false and changes nothing. A failed
    // write shows message 37 with the system's error number.
    bool ReadFile(const std::string& name);
    bool WriteFile(const std::string& name);
    bool ReadFile(BinaryReader& in);
    void WriteFile(BinaryWriter& out) const;

    // Resets every table with these arguments, each told its slot first; the round robin
    // begins again at slot 0.
    void ResetAll(bool keepRunState, int minutesOfDay);
    // The model clock was set: every table's next pass begins at or after that minute.
    void AlignStartTimes(int minutesOfDay);
    // The layout owner's timetable step: one slot, round robin, so each table steps once per
    // 64 calls. When the clock has passed midnight since the last call, every repeating table
    // moves its start back by a day, so that it goes on repeating.
    void RunNext(int minutesOfDay);
    // Whether RunNext has a running table with rows to look at. Any thread.
    bool AnyRunning() const;
    void StartAll();
    void HaltAll();

    // Run-state section: one record per slot, an empty slot's as a blank table's.
    CommitStep StageRunState(BinaryReader& in);
    bool ReadRunState(BinaryReader& in) { return CommitStaged(StageRunState(in)); }
    void WriteRunState(BinaryWriter& out) const;

  private:
    static bool Valid(int slot) { return slot >= 0 && slot < SlotCount; }

    // A drop of more than half a day between two steps is the clock passing midnight; a clock
    // set by hand is aligned instead.
    static constexpr int MidnightDrop = 720;

    std::string fileName_;
    TimetableNeighbours neighbours_;
    std::array<std::unique_ptr<DIENSTTABEL>, SlotCount> tables_;
    int16_t tableCount_ = 0;
    int16_t roundRobin_ = 0;  // the slot the next timetable step runs
    // The minutes of the last step or alignment; -1 before the first.
    std::atomic<int> lastMinutes_{-1};
};
