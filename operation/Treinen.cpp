/*
 * Keeps a fixed table of trains, reached by index, and moves it to and from a binary file and a
 * comma-separated text line. Lookups accept any index and answer a bad one with a neutral value.
 * Both readers check what they read before it reaches the table, so refused input leaves the
 * trains as they were. Starting trains, the edit dialog, the server query and redrawing a row go
 * through hooks that may be unset; the call then does nothing or returns 0.
 */
#include "operation/Treinen.h"

#include <strings.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/Opties.h"
#include "model/TrainCategories.h"
#include "operation/Autotrein.h"
#include "platform/BinaryFile.h"

TTreinen* Trains = nullptr;

namespace {

// The characters a trains file keeps of a name.
constexpr size_t MaxNameLength = TrainRecord::NameField - 1;

// The decimal number after optional blanks; false when there is none or it does not fit.
bool ParseNumber(std::string_view field, long& value) {
    // from_chars does not skip blanks itself. Blanks after the number are not accepted, since the
    // whole field must be used up: " 12" passes, "12 " and "12x" do not.
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size();
}

}  // namespace

TTreinen::TTreinen() {
    for (int train = 0; train < TrainCount; ++train)
        ClearTrain(train);
}

void TTreinen::ClearTrain(int train) {
    if (Valid(train)) Clear(trains_[train]);
}

// Resets the descriptive fields only. Automatic, Status and Block are left alone, so clearing a
// train does not alter its running state.
void TTreinen::Clear(TrainRecord& record) {
    const TrainRecord defaults;
    record.Name.clear();
    record.Loco = defaults.Loco;
    record.Length = defaults.Length;
    record.Category = defaults.Category;
    record.CanReverse = defaults.CanReverse;
    record.MaxSpeed = defaults.MaxSpeed;
    record.StartTime = defaults.StartTime;
    record.StopTime = defaults.StopTime;
}

// Points into the table itself, so changes through it take effect directly, without a check or a
// row refresh. Null for a bad index.
TrainRecord* TTreinen::GetRecord(int train) {
    return Valid(train) ? &trains_[train] : nullptr;
}

const TrainRecord* TTreinen::GetRecord(int train) const {
    return Valid(train) ? &trains_[train] : nullptr;
}

// The text belongs to the record and becomes invalid when its name changes.
const char* TTreinen::GetName(int train) const {
    return Valid(train) ? trains_[train].Name.c_str() : "??";
}

int TTreinen::GetLoco(int train) const {
    return Valid(train) ? trains_[train].Loco : NoLoco;
}

int TTreinen::GetLength(int train) const {
    return Valid(train) ? trains_[train].Length : 0;
}

int TTreinen::GetCategory(int train) const {
    return Valid(train) ? trains_[train].Category : 0;
}

int TTreinen::GetMaxSpeed(int train) const {
    return Valid(train) ? trains_[train].MaxSpeed : 0;
}

int TTreinen::CanReverse(int train) const {
    return Valid(train) ? trains_[train].CanReverse : 0;
}

// Only the value 1 counts as automatic, while ToggleAutomatic treats any value other than 0 as on.
bool TTreinen::IsAutomatic(int train) const {
    return Valid(train) && trains_[train].Automatic == 1;
}

int TTreinen::GetStatus(int train) const {
    return Valid(train) ? trains_[train].Status.Load() : 0;
}

void TTreinen::SetStatus(int train, int status) {
    if (Valid(train)) trains_[train].Status = static_cast<int16_t>(status);
}

void TTreinen::SetTrainBlock(int train, int block) {
    if (!Valid(train)) return;
    trains_[train].Block = static_cast<int16_t>(block);
    RefreshRow(train);
}

int TTreinen::GetTrainBlock(int train) const {
    return Valid(train) ? trains_[train].Block.Load() : -1;
}

std::string TTreinen::GetStatusText(int train) const {
    // Texts 115 to 123 stand for the statuses 0 to -8; 124 for anything else.
    constexpr int FirstStatusText = 115;
    constexpr int UnknownStatusText = 124;
    // A bad index reads as status 0, which is why Valid is tested again below.
    const int status = GetStatus(train);
    if (!Valid(train) || status > TRAIN_RUNNING || status < TRAIN_NO_DIRECTION)
        return GetMessageText(UnknownStatusText);
    // Status -3 gives 115 + 3, text 118. The block is stored from 0 and shown from 1.
    return FormatText(GetMessageText(FirstStatusText - status).c_str(), GetTrainBlock(train) + 1);
}

// Trains without a name count as empty places and cannot be switched. Switching off only clears
// the flag; switching on also starts the train.
void TTreinen::ToggleAutomatic(int train) {
    if (!Valid(train) || trains_[train].Name.empty()) return;
    TrainRecord& record = trains_[train];
    if (record.Automatic != 0) {
        record.Automatic = 0;
        return;
    }
    // Set before the call, so the train is already automatic when StartTrain runs.
    record.Automatic = 1;
    if (autoTrains_) autoTrains_->StartTrain(train);
}

void TTreinen::StartAutoTrains() {
    if (!autoTrains_) return;
    // Each train with a name is handed over, whatever its Automatic flag says.
    for (int train = 0; train < TrainCount; ++train)
        if (!trains_[train].Name.empty()) autoTrains_->StartTrain(train);
}

int TTreinen::EditTrain(int train) const {
    return Valid(train) && dialog_ ? dialog_(train) : 0;
}

int TTreinen::FetchFromServer() const {
    // The server is asked only by a network client that has the option on and a query set.
    if (Options.NetworkClient == 0 || Options.TrainsFromServer == 0 || !serverQuery_) return 0;
    return serverQuery_();
}

void TTreinen::RefreshRow(int train) const {
    if (rowListener_) rowListener_(train);
}

bool TTreinen::IsPassengerCategory(int category) const {
    return TrainCategories.IsPassengerCategory(category);
}

int TTreinen::FindTrainByName(const char* text) const {
    if (!text) return -1;
    const size_t length = std::strlen(text);
    for (int train = 0; train < TrainCount; ++train) {
        const std::string& name = trains_[train].Name;
        // A match on the beginning of the name, ignoring case: "ic" finds "IC 12". The lowest
        // index wins, and an empty text matches the first train.
        if (name.size() >= length && strncasecmp(name.c_str(), text, length) == 0) return train;
    }
    return -1;
}

std::string TTreinen::GetTrainNameOfLoco(int loco) const {
    if (!Options.TrainNameInLocoWindow) return {};
    for (const TrainRecord& train : trains_) {
        // When several trains share a loco, the first in the table gives the name.
        if (train.Loco == loco) return train.Name;
    }
    return {};
}

// Writes the count and then fixed-size records. The order of the fields is the file format, so a
// change here needs the same change in ReadTrainFile. Start and stop times, status and block are
// not saved.
bool TTreinen::WriteTrainFile(const std::string& name) const {
    if (name.empty()) return false;
    BinaryWriter out;
    out.Write(static_cast<uint16_t>(TrainCount));
    for (const TrainRecord& train : trains_) {
        out.WriteFixedText(TrainRecord::NameField, CutToCharacters(train.Name, MaxNameLength));
        out.Write(train.Loco);
        out.Write(train.Length);
        out.Write(train.Category);
        out.Write(train.CanReverse);
        out.Write(train.MaxSpeed);
        out.Write(train.Automatic.Load());
    }
    return SaveFileReplacing(name, out.Bytes()).Ok();
}

bool TTreinen::ReadTrainFile(const std::string& name) {
    if (name.empty()) return false;
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(name, bytes) != 0) return false;
    BinaryReader in(std::move(bytes));
    uint16_t count = 0;
    if (!in.Read(count)) return false;
    // The first number is either the usual count or some other value followed by the real count.
    // More records than the table holds are refused.
    if (count != TrainCount && !in.Read(count)) return false;
    if (count > TrainCount) return false;

    // Works on a copy, so a file that fails halfway changes nothing. Starting from the current
    // trains also keeps the fields that the file does not contain.
    std::array<TrainRecord, TrainCount> read = trains_;
    for (int train = 0; train < TrainCount; ++train) {
        TrainRecord& record = read[train];
        // A shorter file empties the remaining places: with a count of 10, trains 10 and up are
        // cleared.
        if (train >= count) {
            Clear(record);
            continue;
        }
        uint8_t automatic = 0;
        if (!in.ReadFixedText(TrainRecord::NameField, record.Name) || !in.Read(record.Loco) ||
            !in.Read(record.Length) || !in.Read(record.Category) || !in.Read(record.CanReverse) ||
            !in.Read(record.MaxSpeed) || !in.Read(automatic))
            return false;
        const bool locoValid =
            (record.Loco >= 0 && record.Loco < LocoCount) || record.Loco == NoLoco;
        if (!locoValid || !TrainCategories.HasCategory(record.Category)) return false;
        record.Name = CutToCharacters(record.Name, MaxNameLength);
        record.Automatic = automatic;
    }
    trains_ = read;
    return true;
}

std::string TTreinen::FormatTrainText(int train) const {
    if (!Valid(train)) return {};
    const TrainRecord& record = trains_[train];
    // The dash stands for an empty name, and StoreTrainText turns it back. The order of the
    // numbers must match the order unpacked there.
    return FormatText("%s, %d, %d, %d, %d, %d, %d", record.Name.empty() ? "-" : record.Name.c_str(),
                      record.Loco, record.Length, record.Category, record.CanReverse,
                      record.MaxSpeed, record.Automatic.Load());
}

bool TTreinen::ParseTrainText(int train, std::string_view text) {
    if (!Valid(train)) return false;
    const bool stored = StoreTrainText(trains_[train], text);
    // Also done after a refusal, so the row shows the stored values again instead of the rejected
    // text.
    RefreshRow(train);
    return stored;
}

// Splits the name and six numbers, checks them all, and only then writes to the record, so a
// refusal leaves it untouched.
bool TTreinen::StoreTrainText(TrainRecord& record, std::string_view text) {
    // The name ends at the first comma and therefore cannot contain one.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    const std::string_view name = text.substr(0, comma);

    constexpr int FieldCount = 6;
    long fields[FieldCount];
    std::string_view rest = text.substr(comma + 1);
    for (int i = 0; i < FieldCount; ++i) {
        const size_t next = rest.find(',');
        const bool last = i == FieldCount - 1;
        // Exactly six fields: the first five must be followed by a comma and the sixth must not,
        // so both too few and too many are refused.
        if (last != (next == std::string_view::npos)) return false;
        if (!ParseNumber(rest.substr(0, next), fields[i])) return false;
        if (!last) rest.remove_prefix(next + 1);
    }
    const auto [loco, length, category, canReverse, maxSpeed, automatic] = fields;
    const bool locoValid = (loco >= 0 && loco < LocoCount) || loco == NoLoco;
    // The ranges are those of the record's narrower types; without them the casts below would cut
    // a length of 65536 to 0.
    if (!locoValid || length < 0 || length > UINT16_MAX ||
        !TrainCategories.HasCategory(static_cast<int>(category)) || maxSpeed < 0 ||
        maxSpeed > UINT16_MAX || automatic < 0 || automatic > UINT8_MAX)
        return false;

    record.Name = name == "-" ? std::string() : std::string(name);
    record.Loco = static_cast<int16_t>(loco);
    record.Length = static_cast<uint16_t>(length);
    record.Category = static_cast<uint8_t>(category);
    record.CanReverse = canReverse != 0 ? 1 : 0;
    record.MaxSpeed = static_cast<uint16_t>(maxSpeed);
    record.Automatic = static_cast<uint8_t>(automatic);
    return true;
}
