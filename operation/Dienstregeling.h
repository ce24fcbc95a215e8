#pragma once

#include <array>
#include <cstdint>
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
    // write shows message 37.
    bool ReadFile(const std::string& name);
    bool WriteFile(const std::string& name);
    bool ReadFile(BinaryReader& in);
    void WriteFile(BinaryWriter& out) const;

    // Resets every table with these arguments, each told its slot first; the round robin
    // begins again at slot 0.
    void ResetAll(bool keepRunState, int minutesOfDay);
    // The model clock was set: every table's next pass begins at or after that minute.
    void AlignStartTimes(int minutesOfDay);

    // Run-state section: one record per slot, an empty slot's as a blank table's.
    CommitStep StageRunState(BinaryReader& in);
    bool ReadRunState(BinaryReader& in) { return CommitStaged(StageRunState(in)); }
    void WriteRunState(BinaryWriter& out) const;

  private:
    static bool Valid(int slot) { return slot >= 0 && slot < SlotCount; }

    std::string fileName_;
    std::array<std::unique_ptr<DIENSTTABEL>, SlotCount> tables_;
    int16_t tableCount_ = 0;
    int16_t roundRobin_ = 0;  // the slot the next timetable step runs
};
