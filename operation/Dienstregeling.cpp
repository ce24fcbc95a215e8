/*
 * Steps a set of railway timetables against the model clock, and saves and restores them. RunNext
 * hands the minute to the table of one slot, whose Run carries out the current row and those after
 * it until one is not done; past the last row the table begins again or stops. ResetAll gives the
 * tables the slot number their notifications carry, so it belongs before the first step. Reading a
 * file builds new tables, while reading run state changes only tables that exist. Both fill
 * temporary copies first, so bad input leaves the set as it was.
 */
#include "operation/Dienstregeling.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "model/AutomationWake.h"
#include "model/Log.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/Notifications.h"
#include "platform/BinaryFile.h"
#include "platform/Cp1252.h"

const std::array<const char*, 18> TimetableKeywords = {
    "",    "BVK", "STR", "WSL", "ASL", "PSE", "KER", "LOK", "BZT",
    "FCN", "LLS", "LHS", "G",   "R",   "L",   "V",   "UIT", "AAN",
};

namespace {

constexpr int MinutesPerDay = 24 * 60;

bool ReadRow(BinaryReader& in, TABELREGEL& row) {
    if (!in.Read(row.Time) || !in.Read(row.Type) || !in.Read(row.Number) || !in.Read(row.Parameter))
        return false;
    const bool valid = row.Time >= TABELREGEL::NoTime && row.Time < MinutesPerDay &&
                       row.Type >= TT_EMPTY && row.Type < TimetableCommandCount;
    return valid ? true : in.Fail();
}

bool BeginsWithIgnoringCase(const std::string& name, const char* text) {
    const size_t length = std::strlen(text);
    if (name.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        // tolower is undefined for negative values other than EOF, and a char above 127 may be
        // negative, hence the casts.
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

}  // namespace

void DIENSTTABEL::Reset(bool keepRunState, int minutesOfDay) {
    if (!keepRunState) {
        CurrentRow = 0;
        StartOffset = 0;
        AlignStartTime(minutesOfDay);
        Running = 1;
        WakeAutomation(WakeSource::TimetableStart);
    }
    // Cleared even when the run state is kept, so a pause under way loses its recorded end.
    WaitDeadline = 0;
    StoppedInBlock = 0;
    Logger.LogPrint(LOG_FPL, "Reset");
    PostTimetableChanged(SlotIndex);
}

void DIENSTTABEL::AlignStartTime(int minutesOfDay) {
    if (Repeat > 0) {
        // Rounds up to whole repeats. With Repeat 60 and a first row at 480, minute 605 gives 184
        // / 60 = 3 passes, offset 180 and a start at 660; minute 600 gives 2 passes and a start at
        // exactly 600.
        const int passes = std::max(0, (Repeat + minutesOfDay - Rows[0].Time - 1) / Repeat);
        StartOffset = static_cast<int16_t>(Repeat * passes);
    } else {
        const auto end = Rows.begin() + std::min<int>(RowCount, RowCapacity);
        const auto timed = std::find_if(Rows.begin(), end, [](const TABELREGEL& row) {
            return row.Time != TABELREGEL::NoTime;
        });
        // A table that runs once rewinds only while its first timed row is due now or later;
        // otherwise row and offset stay. With a first time of 480, minute 470 rewinds and 490 does
        // not.
        if (timed != end && timed->Time >= minutesOfDay) {
            CurrentRow = 0;
            StartOffset = 0;
        }
    }
    Logger.LogPrint(LOG_FPL, "Nieuwe tijd: %d", StartOffset);
}

void DIENSTTABEL::Run(int minutesOfDay, const TimetableNeighbours& stores) {
    if (Running != 1) return;
    while (CurrentRow < RowCapacity) {
        const TABELREGEL& row = Rows[CurrentRow];
        // Subtracting the offset gives the table's own time: at minute 670 with offset 180 the row
        // sees 490, so a row for 480 is due. A row not done stays current and is tried again at
        // the next step.
        if (!row.voerUit(minutesOfDay - StartOffset, Loco, WaitDeadline, StoppedInBlock, stores))
            return;
        Logger.LogPrint(LOG_FPL, "Commando %s(%3d, %3d) uitgevoerd",
                        row.Type >= 0 && row.Type < TimetableCommandCount
                            ? TimetableKeywords[row.Type]
                            : "",
                        row.Number + 1, row.Parameter + 1);
        ++CurrentRow;
        if (CurrentRow < RowCount) {
            Logger.LogPrint(LOG_FPL, "Regel %2d", CurrentRow + 1);
            PostTimetableChanged(SlotIndex);
            continue;
        }
        CurrentRow = 0;
        if (Repeat > 0) {
            // Adds to the old offset instead of reading the clock, so passes stay evenly spaced
            // even when one ends late.
            StartOffset = static_cast<int16_t>(StartOffset + Repeat);
            Logger.LogPrint(LOG_FPL, "Start opnieuw om %d", StartOffset);
        } else {
            Running = 0;
            Logger.LogPrint(LOG_FPL, "Dienstregeling klaar");
        }
        PostTimetableChanged(SlotIndex);
        // Ends the step here, so one call never runs into a second pass even if its rows are
        // already due.
        return;
    }
}

void DIENSTTABEL::FindRowOfLoco(TimetableBlocksInterface& blocks) {
    const int block = blocks.FindNextBlockWithTrain(Loco);
    if (block < 0) return;
    // 99 lies beyond RowCapacity, so Run does nothing until CurrentRow is set to a real row again.
    uint8_t found = RowNotFound;
    for (int row = 0; row < std::min<int>(RowCount, RowCapacity); ++row) {
        if (Rows[row].IsBlockRow(block)) {
            found = static_cast<uint8_t>(row);
            break;
        }
    }
    // An unchanged row keeps its wait and hold; only a jump to another row clears them.
    if (found == CurrentRow) return;
    CurrentRow = found;
    WaitDeadline = 0;
    StoppedInBlock = 0;
    PostTimetableChanged(SlotIndex);
}

bool DIENSTTABEL::ReadTable(BinaryReader& in) {
    // A failure midway leaves this table untouched. The final assignment also puts the run state
    // and SlotIndex at their defaults, as the record holds neither.
    DIENSTTABEL read;
    if (!in.ReadFixedText(NameWidth, read.TrainName) || !in.ReadFixedText(TextWidth, read.Text) ||
        !in.Read(read.Loco) || !in.Read(read.RowCount) || !in.Read(read.Repeat))
        return false;
    if ((read.Loco >= LocoCount && read.Loco != NoLoco) || read.RowCount > RowCapacity)
        return in.Fail();
    // All 64 rows are stored whatever RowCount says, which fixes the record size: 44 bytes before
    // the rows plus 64 times 6 make 428.
    for (TABELREGEL& row : read.Rows) {
        if (!ReadRow(in, row)) return false;
    }
    *this = read;
    return true;
}

void DIENSTTABEL::WriteTable(BinaryWriter& out) const {
    out.WriteFixedText(NameWidth, TrainName);
    out.WriteFixedText(TextWidth, Text);
    out.Write(Loco);
    out.Write(RowCount);
    out.Write(Repeat);
    for (const TABELREGEL& row : Rows) {
        out.Write(row.Time);
        out.Write(row.Type);
        out.Write(row.Number);
        out.Write(row.Parameter);
    }
}

bool DIENSTTABEL::ReadRunState(BinaryReader& in) {
    uint8_t currentRow = 0;
    int16_t startOffset = 0;
    uint8_t running = 0;
    if (!in.Read(currentRow) || !in.Read(startOffset) || !in.Read(running)) return false;
    // RowNotFound is accepted because FindRowOfLoco can leave it in a saved table; any other value
    // must index Rows.
    if ((currentRow >= RowCapacity && currentRow != RowNotFound) || running > 1) return in.Fail();
    CurrentRow = currentRow;
    StartOffset = startOffset;
    Running = running;
    return true;
}

void DIENSTTABEL::WriteRunState(BinaryWriter& out) const {
    out.Write(CurrentRow);
    out.Write(StartOffset);
    out.Write(Running);
}

const DIENSTTABEL* DIENSTREGELING::GetTable(int slot) const {
    return Valid(slot) ? tables_[slot].get() : nullptr;
}

DIENSTTABEL* DIENSTREGELING::GetTable(int slot) {
    return Valid(slot) ? tables_[slot].get() : nullptr;
}

void DIENSTREGELING::SetTable(int slot, const DIENSTTABEL& table) {
    // Stores a copy and destroys the slot's former table, so pointers obtained earlier from
    // GetTable for this slot dangle.
    if (Valid(slot)) tables_[slot] = std::make_unique<DIENSTTABEL>(table);
}

void DIENSTREGELING::DeleteTable(int slot) {
    if (Valid(slot)) tables_[slot].reset();
}

int DIENSTREGELING::GetTableLoco(int slot) const {
    const DIENSTTABEL* table = GetTable(slot);
    return table ? table->Loco : NoLoco;
}

std::string DIENSTREGELING::GetTableName(int slot) const {
    const DIENSTTABEL* table = GetTable(slot);
    return table ? table->TrainName : "DRG";
}

int DIENSTREGELING::FindTableByName(const char* text) const {
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (tables_[slot] && BeginsWithIgnoringCase(tables_[slot]->TrainName, text)) return slot;
    }
    return -1;
}

bool DIENSTREGELING::ReadFile(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(name, bytes) != 0) return false;
    BinaryReader in(std::move(bytes));
    if (!ReadFile(in)) return false;
    fileName_ = name;
    return true;
}

bool DIENSTREGELING::WriteFile(const std::string& name) {
    fileName_ = name;
    BinaryWriter out;
    WriteFile(out);
    const SaveResult saved = SaveFileReplacing(name, out.Bytes());
    if (saved.Ok()) return true;
    ShowErrorFmt(GetMessageText(MessageWriteFailed).c_str(), saved.error);
    return false;
}

bool DIENSTREGELING::ReadFile(BinaryReader& in) {
    int16_t count = 0;
    if (!in.Read(count)) return false;
    if (count < 0 || count > SlotCount) return in.Fail();
    std::array<std::unique_ptr<DIENSTTABEL>, SlotCount> read;
    for (int slot = 0; slot < count; ++slot) {
        read[slot] = std::make_unique<DIENSTTABEL>();
        if (!read[slot]->ReadTable(in)) return false;
    }
    tables_ = std::move(read);
    tableCount_ = count;
    return true;
}

void DIENSTREGELING::WriteFile(BinaryWriter& out) const {
    // Counts occupied slots only, and gaps are not recorded: tables in slots 0, 2 and 5 are read
    // back into 0, 1 and 2.
    int16_t count = 0;
    for (const auto& table : tables_)
        count += table ? 1 : 0;
    out.Write(count);
    for (const auto& table : tables_) {
        if (table) table->WriteTable(out);
    }
}

void DIENSTREGELING::ResetAll(bool keepRunState, int minutesOfDay) {
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (!tables_[slot]) continue;
        // Reset posts a notification with SlotIndex, so it must be right beforehand.
        tables_[slot]->SlotIndex = static_cast<int16_t>(slot);
        tables_[slot]->Reset(keepRunState, minutesOfDay);
    }
    roundRobin_ = 0;
    lastMinutes_ = minutesOfDay;
}

void DIENSTREGELING::AlignStartTimes(int minutesOfDay) {
    for (auto& table : tables_)
        if (table) table->AlignStartTime(minutesOfDay);
    // Becomes the reference for the next step, so a clock set back from 1200 to 300 is not taken
    // for midnight.
    lastMinutes_ = minutesOfDay;
}

void DIENSTREGELING::RunNext(int minutesOfDay) {
    const int last = lastMinutes_.exchange(minutesOfDay);
    // From 1439 to 0 the drop is 1439, so the day has turned. A table with offset 1380 then gets
    // -60 and sees its own time go on from 59 to 60 instead of falling back to -1380.
    if (last >= 0 && last - minutesOfDay > MidnightDrop) {
        for (auto& table : tables_) {
            if (table && table->Repeat > 0)
                table->StartOffset = static_cast<int16_t>(table->StartOffset - MinutesPerDay);
        }
    }
    if (DIENSTTABEL* table = tables_[roundRobin_].get()) table->Run(minutesOfDay, neighbours_);
    roundRobin_ = static_cast<int16_t>((roundRobin_ + 1) % SlotCount);
}

bool DIENSTREGELING::AnyRunning() const {
    return std::any_of(tables_.begin(), tables_.end(), [](const auto& table) {
        return table && table->Running == 1 && table->RowCount > 0;
    });
}

// Start only raises the flag, so a halted table goes on with its current row, offset and wait.
void DIENSTREGELING::StartAll() {
    for (auto& table : tables_)
        if (table) table->Start();
    WakeAutomation(WakeSource::TimetableStart);
}

void DIENSTREGELING::HaltAll() {
    for (auto& table : tables_)
        if (table) table->Halt();
}

CommitStep DIENSTREGELING::StageRunState(BinaryReader& in) {
    // Shared, because the tables are large and a step is copied.
    auto read = std::make_shared<std::array<DIENSTTABEL, SlotCount>>();
    for (int slot = 0; slot < SlotCount; ++slot) {
        in.MarkRecord(slot);
        // The record holds only row, offset and running flag, so the rest comes from the live
        // table. An empty slot's record is read into a blank table, which keeps the following
        // records in place.
        if (tables_[slot]) (*read)[slot] = *tables_[slot];
        if (!(*read)[slot].ReadRunState(in)) return {};
    }
    in.MarkRecord(-1);
    return [this, read] {
        for (int slot = 0; slot < SlotCount; ++slot) {
            if (tables_[slot]) *tables_[slot] = (*read)[slot];
        }
    };
}

void DIENSTREGELING::WriteRunState(BinaryWriter& out) const {
    // An empty slot writes row 0, offset 0 and running 1, so the section always has 64 records.
    const DIENSTTABEL blank;
    for (const auto& table : tables_)
        (table ? *table : blank).WriteRunState(out);
}
