/*
 * Converts a stored timetable to text fields and typed fields back to a table. Parse builds its
 * result in a copy, checking number, loco, repeat and rows in that order, and answers the first
 * refusal or the finished copy. Store runs Parse first and touches the timetable only when a table
 * came back. Numbers are one-based in the text and zero-based in the store, so each direction
 * shifts by one.
 */
#include "editors/DienstRegEditModel.h"

#include <algorithm>

#include "editors/TypedNumber.h"
#include "model/LayoutNumbers.h"

namespace {

// A row keeps its first number in one byte.
constexpr int ByteNumbers = 256;

// Empty text counts as blank too, since all_of holds for an empty range. Characters other than
// space and tab count as content.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count) {
    size_t at = 0;
    for (size_t characters = 0; at < text.size() && characters < count; ++characters) {
        ++at;
        // Bytes of the form 10xxxxxx continue a character, so they are taken along without being
        // counted. An "ß" is two bytes but one character, and the cut cannot fall between them.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

// What the first number of a row names, and how far it may go: within its store and within
// the byte the row keeps it in.
struct NumberRange {
    const char* what;
    int lowest;
    int highest;
};

// The upper limit is the smaller of the store's size and what the byte can tell apart. Types not
// listed get 0 to 0, so their rows pass with another number only if HasFirstNumber excludes them
// from the check.
NumberRange RangeOf(int type) {
    switch (type) {
        case TT_BVK:
        case TT_ASL:
        case TT_BZT:
            return {"Block", 1, std::min(BlockCount, ByteNumbers)};
        case TT_STR:
            return {"Fahrstraße", 1, std::min(RouteCount, ByteNumbers)};
        case TT_WSL:
            return {"Magnetartikel", 1, std::min(TurnoutCount, ByteNumbers)};
        case TT_FCN:
            return {"Lok", 1, std::min(LocoCount, ByteNumbers)};
        case TT_PSE:
            return {"Sekunden", 0, ByteNumbers - 1};
        case TT_LOK:
            return {"Fahrstufe", 0, ByteNumbers - 1};
        default:
            return {"", 0, 0};
    }
}

// Parse skips the range check for these types, so whatever ParseRow left in `typed` does not
// matter for them.
bool HasFirstNumber(int type) {
    return type != TT_EMPTY && type != TT_KER && type != TT_LLS && type != TT_LHS;
}

const Refusal BadNumber{"edMacroInEdit", "Fahrplan", "1 bis 64"};
const Refusal BadLoco{"edLoknum", "Loknummer", "leer, 0 oder 1 bis " + std::to_string(LocoCount)};
const Refusal BadRepeat{"edHerhaal", "Wiederhole jede",
                        "leer oder 0 bis " + std::to_string(DienstRegEditModel::HighestRepeat) +
                            " min."};

// An empty field and "0" are none.
bool IsNone(const std::string& text) {
    int value = -1;
    return IsBlank(text) || (ReadWholeNumber(text, value) && value == 0);
}

}  // namespace

TimetableFields DienstRegEditModel::Load(int slot) const {
    TimetableFields fields;
    fields.number = std::to_string(slot + 1);
    const DIENSTTABEL* table = timetable_.GetTable(slot);
    // For an empty slot only the number is filled, so the editor still shows which table it is on.
    if (table == nullptr) return fields;
    fields.trainName = table->TrainName;
    if (table->Loco != NoLoco) fields.loco = std::to_string(table->Loco + 1);
    if (table->Repeat > 0) fields.repeat = std::to_string(table->Repeat);
    // The count is capped at the capacity, so a larger stored RowCount cannot read past Rows.
    for (int row = 0; row < std::min<int>(table->RowCount, DIENSTTABEL::RowCapacity); ++row) {
        const TABELREGEL& r = table->Rows[row];
        // An unset row becomes an empty line, which keeps line n showing row n.
        fields.lines.push_back(r.IsSet() ? r.FormatRow() : std::string());
    }
    return fields;
}

int DienstRegEditModel::SlotOf(const std::string& number) {
    int value = 0;
    if (!ReadWholeNumber(number, value) || value < 1 || value > DIENSTREGELING::SlotCount) return -1;
    return value - 1;
}

DienstRegEditModel::Parsed DienstRegEditModel::Parse(const TimetableFields& fields) const {
    const int slot = SlotOf(fields.number);
    if (slot < 0) return BadNumber;
    const DIENSTTABEL* stored = timetable_.GetTable(slot);
    // Starting from the stored table keeps the members that no field shows.
    DIENSTTABEL table = stored ? *stored : DIENSTTABEL();
    table.SlotIndex = static_cast<int16_t>(slot);
    table.TrainName = FirstCharacters(fields.trainName, NameLength);

    int loco = 0;
    // None is tested before the range, because 0 is allowed here although loco numbers start at 1.
    // A typed 1 is stored as index 0.
    if (IsNone(fields.loco)) {
        table.Loco = NoLoco;
    } else if (ReadWholeNumber(fields.loco, loco) && loco >= 1 && loco <= LocoCount) {
        table.Loco = static_cast<uint8_t>(loco - 1);
    } else {
        return BadLoco;
    }
    int repeat = 0;
    if (IsNone(fields.repeat)) {
        table.Repeat = 0;
    } else if (ReadWholeNumber(fields.repeat, repeat) && repeat >= 0 && repeat <= HighestRepeat) {
        table.Repeat = static_cast<int16_t>(repeat);
    } else {
        return BadRepeat;
    }

    // The copied rows are cleared first, or a shorter text would leave the old table's last rows
    // behind.
    table.Rows.fill(TABELREGEL{});
    table.RowCount = 0;
    for (size_t i = 0; i < fields.lines.size(); ++i) {
        const std::string& line = fields.lines[i];
        // This comes before the capacity check, so empty lines after a full table end the rows and
        // are not refused.
        if (IsBlank(line)) break;
        const int number = static_cast<int>(i) + 1;
        const std::string caption = "Zeile " + std::to_string(number);
        if (i >= DIENSTTABEL::RowCapacity)
            return LineRefusal{number, Refusal{"mmoRegels", caption, "höchstens 64 Zeilen"}};
        TABELREGEL row;
        int typed = 0;
        // A row that cannot be read carries no Refusal, only its line number.
        if (!row.ParseRow(line, &typed)) return LineRefusal{number, std::nullopt};
        const NumberRange range = RangeOf(row.Type);
        // The check uses `typed` and not the row's own number: a byte cannot hold 300, so the row
        // could not show that it was too high.
        if (HasFirstNumber(row.Type) && (typed < range.lowest || typed > range.highest)) {
            return LineRefusal{number, Refusal{"mmoRegels", caption,
                                               std::string(range.what) + " " +
                                                   std::to_string(range.lowest) + " bis " +
                                                   std::to_string(range.highest)}};
        }
        // The loop stops at the first blank line, so the rows stay without gaps and RowCount
        // equals i + 1.
        table.Rows[i] = row;
        ++table.RowCount;
    }
    return table;
}

std::variant<std::monostate, Refusal, LineRefusal> DienstRegEditModel::Store(
    const TimetableFields& fields) {
    Parsed parsed = Parse(fields);
    if (const auto* refusal = std::get_if<Refusal>(&parsed)) return *refusal;
    if (const auto* refusal = std::get_if<LineRefusal>(&parsed)) return *refusal;
    const DIENSTTABEL& table = std::get<DIENSTTABEL>(parsed);
    const bool anyCommand = std::any_of(table.Rows.begin(), table.Rows.end(),
                                        [](const TABELREGEL& row) { return row.IsSet(); });
    if (anyCommand) {
        // SlotIndex comes from the number field, so changing the number before storing writes to
        // that slot and not to the one loaded.
        timetable_.SetTable(table.SlotIndex, table);
    } else {
        timetable_.DeleteTable(table.SlotIndex);
    }
    return std::monostate{};
}
