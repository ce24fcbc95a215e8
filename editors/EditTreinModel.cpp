/*
 * Loads a train record as text and writes checked text back into it. Check and LocoName share
 * ReadLoco, so the name shown and the loco accepted follow one reading of the number. Apply runs
 * Check before its first assignment, so a refused field leaves the whole record unchanged.
 */
#include "editors/EditTreinModel.h"

#include "editors/TypedNumber.h"
#include "model/MessageBoxes.h"
#include "model/TrainCategories.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"

namespace {

constexpr int DefaultMaxSpeed = 120;

// The loco index of a number field: NoLoco for empty or 0, -1 for anything not 1 to 250.
int ReadLoco(const std::string& text) {
    int number = 0;
    if (!ReadNumberInRange(text, 0, 0, LocoCount, number)) return -1;
    // A typed 3 becomes index 2, while 0 means no loco and not the first one.
    return number == 0 ? NoLoco : number - 1;
}

}  // namespace

TrainFields EditTreinModel::Load(int train) const {
    TrainFields f;
    const TrainRecord* record = trains_.GetRecord(train);
    if (record == nullptr) return f;
    f.name = record->Name;
    // A stored loco outside the list is shown as an empty field, the same as none.
    f.loco = record->Loco >= 0 && record->Loco < LocoCount ? std::to_string(record->Loco + 1)
                                                           : std::string();
    f.length = std::to_string(record->Length);
    f.category = record->Category;
    f.maxSpeed = std::to_string(record->MaxSpeed);
    f.canReverse = record->CanReverse != 0;
    return f;
}

std::string EditTreinModel::LocoName(const std::string& locoNumber) const {
    const int loco = ReadLoco(locoNumber);
    // An unreadable number arrives as -1 and gives an empty name without a lookup.
    return loco >= 0 && loco < LocoCount ? locos_.GetLocoName(loco) : std::string();
}

Validation EditTreinModel::Check(const TrainFields& fields) const {
    const int loco = ReadLoco(fields.loco);
    // The order matters: -1 and NoLoco are sorted out first, so GetRecord is asked only for an
    // index that names a loco. A number in range is still refused when that loco is not in use.
    if (loco < 0 || (loco != NoLoco && !locos_.GetRecord(loco)->InUse()))
        return Refusal{"edLoknummer", "Lok",
                       "leer, 0 oder eine angelegte Lok 1 bis " + std::to_string(LocoCount)};
    // `value` only receives the results; Check needs to know whether the texts can be read, and
    // Apply reads them again.
    int value = 0;
    if (!ReadNumberInRange(fields.length, 0, 0, MaxLengthCm, value))
        return Refusal{"edLengte", "Länge", "0 bis " + std::to_string(MaxLengthCm) + " cm"};
    if (!ReadNumberInRange(fields.maxSpeed, DefaultMaxSpeed, 1, MaxSpeedKmh, value))
        return Refusal{"edMaxSnelheid", "Höchstgeschwindigkeit",
                       "1 bis " + std::to_string(MaxSpeedKmh)};
    if (!TrainCategories.HasCategory(fields.category))
        return Refusal{"cbTreinType", "Zuggattung", "eine Gattung der Liste"};
    return std::nullopt;
}

Validation EditTreinModel::Apply(int train, const TrainFields& fields) {
    TrainRecord* record = trains_.GetRecord(train);
    if (record == nullptr) return Refusal{"edNaam", "Zug", "1 bis 64"};
    if (Validation refusal = Check(fields)) return refusal;
    int length = 0;
    int maxSpeed = 0;
    // The results need no test, because Check has just accepted the same texts with the same
    // limits. Keep the arguments of both in step.
    ReadNumberInRange(fields.length, 0, 0, MaxLengthCm, length);
    ReadNumberInRange(fields.maxSpeed, DefaultMaxSpeed, 1, MaxSpeedKmh, maxSpeed);
    record->Name = CutToCharacters(fields.name, NameLength);
    record->Loco = static_cast<int16_t>(ReadLoco(fields.loco));
    // The narrowing is harmless: the limits of 10000 cm and 400 both fit in 16 bits.
    record->Length = static_cast<uint16_t>(length);
    record->Category = static_cast<uint8_t>(fields.category);
    record->MaxSpeed = static_cast<uint16_t>(maxSpeed);
    record->CanReverse = fields.canReverse ? 1 : 0;
    return std::nullopt;
}
