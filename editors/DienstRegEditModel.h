#pragma once

#include <string>
#include <variant>
#include <vector>

#include "editors/MemoLines.h"
#include "editors/Refusal.h"
#include "operation/Dienstregeling.h"

// The fields of the timetable editor as text: the table's number 1..64, train name, loco,
// repeat interval and its rows, one per line.
struct TimetableFields {
    std::string number;
    std::string trainName;
    std::string loco;
    std::string repeat;
    std::vector<std::string> lines;
    bool operator==(const TimetableFields&) const = default;
};

// The timetable editor's work without the window: a slot's table as fields, and fields parsed
// into a copy of the table that replaces it only when every field and row is good.
class DienstRegEditModel {
  public:
    static constexpr int HighestRepeat = 1440;  // minutes: once a day
    static constexpr size_t NameLength = 9;
    static constexpr int SyntaxMessage = 38;
    static constexpr int SyntaxCaption = 39;

    explicit DienstRegEditModel(DIENSTREGELING& timetable) : timetable_(timetable) {}

    // Slot 0..63; an empty slot gives empty fields. Loco and repeat show empty for none.
    TimetableFields Load(int slot) const;
    // The slot the number field names, 0..63; -1 when it names none.
    static int SlotOf(const std::string& number);

    // The table the fields make from the one in the slot (or a new one), or why they cannot be
    // stored. Rows end at the first empty line.
    using Parsed = std::variant<DIENSTTABEL, Refusal, LineRefusal>;
    Parsed Parse(const TimetableFields& fields) const;
    // Parses and stores: the table goes into the slot the number names, or the slot is
    // emptied when no row holds a command. A refusal stores nothing. GUI thread, outside GO.
    std::variant<std::monostate, Refusal, LineRefusal> Store(const TimetableFields& fields);

  private:
    DIENSTREGELING& timetable_;
};
