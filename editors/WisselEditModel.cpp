/*
 * Holds one accessory record as a working copy between the store and a set of plain form fields.
 * Load takes the copy from the store, Show turns it into texts and list indices, and Read checks
 * such fields and puts them back into the copy. Apply is the step that writes the copy to the
 * store, so it belongs after a Read that returned no refusal. The address grid, the basic position
 * list and the reading of addresses depend on the type, position count and station in the copy, so
 * these must be current before the rest is built.
 */
#include "editors/WisselEditModel.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "editors/TurnoutFieldLabels.h"
#include "model/Blok.h"
#include "model/Rijweg.h"
#include "operation/Station.h"

namespace {

// A Selectrix address packs bus, channel and bit into one number: bus * 2048 + channel * 8 + (bit
// - 1). Bus 1, channel 5, bit 3 gives 2048 + 40 + 2 = 2090. Show and Read must use the same steps,
// or stored addresses change on the way through the form.
constexpr int SelectrixChannelStep = 8;
constexpr int SelectrixBusStep = 2048;
constexpr int SelectrixMaxChannel = 111;
constexpr int DccMaxAddress = 2048;
constexpr int MaxAddress = 0xFFFF;
constexpr int MaxKeyNumber = 256;
// Flag in BasicPosition beside the position itself, which takes the low seven bits.
constexpr uint8_t HeldOnlyBit = 0x80;

// Accepts a decimal number with optional trailing blanks: "12 " gives 12, while "12a" and empty
// text fail. On failure value is left untouched.
bool ReadWhole(const std::string& text, int& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so an older error would make
    // a good number fail.
    errno = 0;
    const long read = std::strtol(begin, &end, 10);
    while (*end == ' ') ++end;
    // The int limits matter where long is wider than int; strtol alone would accept such a number
    // there.
    if (end == begin || *end != '\0' || errno != 0 || read < INT_MIN || read > INT_MAX) return false;
    value = static_cast<int>(read);
    return true;
}

// Unreadable text and a missing entry look the same to the caller: both give the fallback.
int WholeOr(const std::string& text, int fallback) {
    int value = 0;
    return ReadWhole(text, value) ? value : fallback;
}

// Records are stored from 0 and shown from 1, with 0 for none: index 4 shows "5", and -1 shows
// "0". ReadNumber is the reverse.
std::string Number(int index) { return std::to_string(index < 0 ? 0 : index + 1); }

std::string OutputText(int output) {
    const auto& choices = OutputChoices();
    if (output < 0) output = 0;
    return output < static_cast<int>(choices.size()) ? choices[output] : std::to_string(output);
}

// Needs the exact list text, since the place in the list is the stored value: "1 (grün)" gives 1.
// Other text gives -1.
int OutputIndex(const std::string& text) {
    const auto& choices = OutputChoices();
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == text) return static_cast<int>(i);
    return -1;
}

// A record number typed as 1..limit, "0" or no number for none; refused otherwise.
Validation ReadNumber(const std::string& text, int limit, const char* control,
                      const char* caption, int16_t& into) {
    // Empty or unreadable text counts as 0 and therefore ends up as -1, no record, instead of
    // being refused.
    const int value = WholeOr(text, 0);
    if (value < 0 || value > limit) {
        return Refusal{control, caption, "0 bis " + std::to_string(limit)};
    }
    into = static_cast<int16_t>(value - 1);
    return std::nullopt;
}

}  // namespace

// The order is part of the data: a text's index is the output value that gets stored, so entries
// must not be reordered.
const std::vector<std::string>& OutputChoices() {
    static const std::vector<std::string> choices = {"0 (rot)", "1 (grün)", "2", "3"};
    return choices;
}

const std::vector<std::string>& BitChoices() {
    static const std::vector<std::string> choices = {"1", "2", "3", "4", "5", "6", "7", "8"};
    return choices;
}

WisselEditModel::WisselEditModel(Stores stores, std::function<bool(int)> selectrixSlot,
                                 std::function<void()> markModified)
    : stores_(stores), selectrixSlot_(std::move(selectrixSlot)),
      markModified_(std::move(markModified)) {}

// An index outside the store is ignored and the former record stays loaded. The proposed type goes
// only into the copy and leaves Defined false; Read sets that once a type is chosen.
void WisselEditModel::Load(int n, int kind) {
    if (n < 0 || n >= RecordCount) return;
    index_ = n;
    copy_ = stores_.turnouts.GetRecord(n);
    // A deletion left pending for the former record must not remove references to this one at the
    // next Apply.
    removeReferences_ = false;
    if (!copy_.Defined && kind != TURNOUT_NONE) {
        copy_.Type = static_cast<uint8_t>(kind);
        copy_.PositionCount = static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(kind));
    }
}

// Judged by the station in the copy, so the answer changes with Interface. Without a callback no
// station counts as Selectrix.
bool WisselEditModel::IsSelectrix() const {
    return selectrixSlot_ && selectrixSlot_(copy_.Interface);
}

// Takes a row of the type list, not a type code. The position count follows from the type, except
// for an own definition, where the typed count is used, or 2 if it can't be read.
void WisselEditModel::ApplyType(int row, const std::string& count) {
    if (row < 0 || row >= TurnoutTypeTable::GetCount()) return;
    const int code = TurnoutTypeTable::GetRow(row).Code;
    copy_.Type = static_cast<uint8_t>(code);
    const int positions = code == TURNOUT_OWN_DEFINITION
                              ? WholeOr(count, 2)
                              : TurnoutTypeTable::GetPositionCount(code);
    copy_.PositionCount = static_cast<int16_t>(positions);
}

std::vector<std::string> WisselEditModel::PositionNames() const {
    std::vector<std::string> names;
    TurnoutTypeTable::ListPositionNames(copy_.Type, copy_.PositionCount, names);
    return names;
}

// For turnout kinds the list is doubled: two positions give four items, with 2 and 3 being the
// "Nur" forms of 0 and 1. Show and Read rely on this layout when they add or take off the position
// count.
std::vector<std::string> WisselEditModel::BasicItems() const {
    std::vector<std::string> items = PositionNames();
    if (IsTurnoutKind(copy_.Type)) {
        // Taken before the loop because items grows inside it.
        const size_t count = items.size();
        for (size_t i = 0; i < count; ++i) items.push_back("Nur " + items[i]);
    }
    return items;
}

// Gives the grid rows together with the slot each one edits in Addresses and Outputs. Row and slot
// differ for a substitute row, so callers must index the record by slot and not by row number.
std::vector<AddressRow> WisselEditModel::AddressRows() const {
    const int code = copy_.Type;
    const std::vector<std::string> names = PositionNames();
    // A crossing has no addresses, and a slip with two coils has two rows however many positions
    // it has. Other types get one row per position name, up to the number of slots.
    int rows = code == TURNOUT_CROSSING         ? 0
               : code == TURNOUT_SLIP_TWO_COILS ? 2
                                                : static_cast<int>(names.size());
    if (rows > WISSELGEGEVENS::SlotCount) rows = WISSELGEGEVENS::SlotCount;
    const TurnoutTypeRow* type = TurnoutTypeTable::FindRow(code);
    std::vector<AddressRow> result;
    for (int k = 0; k < rows; ++k) {
        const bool substitute = type != nullptr && code != TURNOUT_OWN_DEFINITION &&
                                type->Labels[k] == LabelSubstitute;
        // The second row of this signal stays in the list as unused, so that the later rows keep
        // their place beside their position names.
        const bool used = !(code == TURNOUT_EXIT_SIGNAL_HP2 && k == 1);
        result.push_back({k < static_cast<int>(names.size()) ? names[k] : std::string(),
                          substitute ? PositionSubstitute : k, used});
    }
    return result;
}

TurnoutFields WisselEditModel::Show() const {
    TurnoutFields f;
    for (int row = 0; row < TurnoutTypeTable::GetCount(); ++row)
        if (TurnoutTypeTable::GetRow(row).Code == copy_.Type) f.typeRow = row;
    f.count = std::to_string(copy_.PositionCount);
    f.name = copy_.Name;
    const bool selectrix = IsSelectrix();
    const std::vector<AddressRow> rows = AddressRows();
    // Bit entry holds for the whole grid: one used row with something in the high byte of its
    // output switches every row to that form, provided the station is Selectrix.
    for (const AddressRow& row : rows)
        if (row.used && (static_cast<uint16_t>(copy_.Outputs[row.slot]) >> 8) != 0)
            f.bitEntry = selectrix;
    for (const AddressRow& row : rows) {
        TurnoutFields::AddressCells cells;
        if (!row.used) {
            cells.fill("-");
            f.addresses.push_back(cells);
            continue;
        }
        // Addresses above 32767 are negative in the 16-bit field; going through uint16_t restores
        // them, so -25536 shows as 40000.
        const int a = static_cast<uint16_t>(copy_.Addresses[row.slot]);
        const int o = copy_.Outputs[row.slot];
        if (selectrix) {
            // One bus spans 2048 / 8 = 256 channels, so the mask removes the bus part: 2090 / 8 =
            // 261, and 261 & 0xFF = 5.
            cells[0] = std::to_string((a / SelectrixChannelStep) & 0xFF);
            cells[1] = std::to_string(a / SelectrixBusStep);
            if (f.bitEntry) {
                cells[2] = std::to_string(static_cast<uint16_t>(o) >> 8);
                cells[3] = std::to_string(o & 0xFF);
            } else {
                cells[2] = std::to_string(a % SelectrixChannelStep + 1);
                cells[3] = OutputText(o);
            }
        } else {
            cells[0] = std::to_string(a);
            cells[1] = OutputText(o);
        }
        f.addresses.push_back(cells);
    }
    // The low byte is read as signed, so a stored 255 comes back as -1, no selection. Read masks
    // -1 to 255 again. The high byte carries the separate type number.
    f.protocol = static_cast<int8_t>(copy_.Protocol & 0xFF);
    f.bidibType = static_cast<uint16_t>(copy_.Protocol) >> 8;
    f.station = copy_.Interface + 1;
    f.picture = copy_.PictureFile;
    const int positions = copy_.PositionCount;
    // Rebuilds the index into BasicItems. With two positions, 0x81 is position 1 plus the flag, so
    // 1 + 2 = item 3. A position beyond the present count falls back to the first.
    int p = copy_.BasicPosition & 0x7F;
    if (p >= positions) p = 0;
    f.basic = p + ((copy_.BasicPosition & HeldOnlyBit) != 0 ? positions : 0);
    // For this field 255 also means no coupling, besides negative values.
    f.coupled = copy_.Coupled == 255 ? "0" : Number(copy_.Coupled);
    f.reverse = copy_.InvertCoupling != 0;
    // Dependency has two meanings: a speed for turnout kinds, a record number for the others. A
    // speed of 0 or less stands for the default, which is what gets shown.
    if (IsTurnoutKind(copy_.Type)) {
        f.dependency = std::to_string(copy_.Dependency <= 0 ? WISSELS::DefaultSignalSpeed
                                                            : copy_.Dependency);
    } else {
        f.dependency = Number(copy_.Dependency);
    }
    f.pulse = std::to_string(copy_.PulseTime);
    f.withoutGroupKey = copy_.SwitchWithoutGroupKey != 0;
    f.alwaysSwitch = copy_.AlwaysSwitch != 0;
    f.ssbGoal = Number(copy_.SsbGoal);
    f.ssbGoalIsKey = copy_.SsbGoalIsKey != 0;
    f.occupancy = Number(copy_.OccupancySensor);
    f.occupancyOn = copy_.OccupancyLevel != 0;
    f.monitorMode = copy_.MonitorMode;
    for (int i = 0; i < WISSELGEGEVENS::MonitorInputCount; ++i) {
        f.monitors[i] = Number(copy_.MonitorInputs[i]);
        f.monitorOn[i] = copy_.MonitorLevels[i] != 0;
    }
    return f;
}

// Works on next and assigns copy_ at the very end, so a refusal at any check leaves the copy as it
// was. An empty result means success.
Validation WisselEditModel::Read(const TurnoutFields& f) {
    WISSELGEGEVENS next = copy_;
    if (f.typeRow < 0 || f.typeRow >= TurnoutTypeTable::GetCount()) {
        return Refusal{"cbWisselType", "Typ", "ein Typ der Liste"};
    }
    const int code = TurnoutTypeTable::GetRow(f.typeRow).Code;
    next.Type = static_cast<uint8_t>(code);
    // Choosing the type without a kind makes the record undefined again.
    next.Defined = code != TURNOUT_NONE;
    if (f.name.size() > static_cast<size_t>(WISSELGEGEVENS::NameLength)) {
        return Refusal{"edNaam", "Name", "höchstens 10 Zeichen"};
    }
    next.Name = f.name;
    next.Interface = static_cast<int16_t>(f.station - 1);
    if (code == TURNOUT_OWN_DEFINITION) {
        const int count = WholeOr(f.count, 0);
        if (count < 1 || count > MaxOwnPositions) {
            return Refusal{"edAantal", "Zahl der Stellungen", "1 bis 10"};
        }
        next.PositionCount = static_cast<int16_t>(count);
        next.PictureFile = f.picture;
    } else {
        next.PositionCount = static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(code));
        // A picture belongs to own definitions; another type drops the one that was stored.
        next.PictureFile.clear();
    }

    // The grid belongs to the copy's type and station as they are now.
    const WISSELGEGEVENS shown = std::exchange(copy_, next);
    const std::vector<AddressRow> rows = AddressRows();
    const bool selectrix = IsSelectrix();
    // AddressRows and IsSelectrix look at copy_, which is why next stood there briefly. The old
    // copy must be back before the first refusal below can return.
    copy_ = shown;
    // Slots without a used row end with address 0, so a change of type leaves no old addresses
    // behind. Outputs is not cleared and keeps its values in those slots.
    next.Addresses.fill(0);
    const int protocol = f.protocol & 0xFF;
    for (size_t k = 0; k < rows.size() && k < f.addresses.size(); ++k) {
        if (!rows[k].used) continue;
        const TurnoutFields::AddressCells& cells = f.addresses[k];
        const std::string rowName = "Adresse, Zeile " + std::to_string(k + 1);
        int address = 0;
        int output = -1;
        if (selectrix) {
            const int channel = WholeOr(cells[0], 0);
            if (channel < 0 || channel > SelectrixMaxChannel) {
                return Refusal{"sgWisselAdressen", rowName, "Kanal 0 bis 111"};
            }
            const int bus = WholeOr(cells[1], 1);
            address = channel * SelectrixChannelStep + bus * SelectrixBusStep;
            if (f.bitEntry) {
                // Two numbers share one output value: 3 and 1 give 3 * 256 + 1 = 769, which Show
                // splits again. The address then carries no bit part.
                output = WholeOr(cells[2], 0) * 256 + WholeOr(cells[3], 0);
            } else {
                // An empty bit cell means bit 1, whereas unreadable text becomes 0 and is refused.
                const int bit = cells[2].empty() ? 1 : WholeOr(cells[2], 0);
                if (bit < 1 || bit > 8) return Refusal{"sgWisselAdressen", rowName, "Bit 1 bis 8"};
                address += bit - 1;
                output = OutputIndex(cells[3]);
            }
        } else {
            address = WholeOr(cells[0], 0);
            output = OutputIndex(cells[1]);
            if (protocol == ProtocolMotorola && address > MotorolaMaxAddress) {
                return Refusal{"sgWisselAdressen", rowName, "Motorola 0 bis 320"};
            }
            if (protocol == 1 && address > DccMaxAddress) {
                return Refusal{"sgWisselAdressen", rowName, "DCC 0 bis 2048"};
            }
        }
        if (address < 0 || address > MaxAddress) {
            return Refusal{"sgWisselAdressen", rowName, "0 bis 65535"};
        }
        next.Addresses[rows[k].slot] = static_cast<int16_t>(address > 0 ? address : 0);
        next.Outputs[rows[k].slot] = static_cast<int16_t>(output);
    }
    if (code == TURNOUT_CROSSING) std::fill(next.Addresses.begin(), next.Addresses.begin() + 4, 0);
    if (code == TURNOUT_EXIT_SIGNAL_HP2) next.Addresses[1] = 0;
    // The high byte is filled for protocol 6 alone; with any other protocol the type number is
    // dropped.
    next.Protocol = static_cast<int16_t>(protocol + (protocol == 6 ? f.bidibType * 256 : 0));

    const TurnoutFieldRow& labels = TurnoutFieldLabels(code);
    const int positions = next.PositionCount;
    if (labels.basic == LabelUnused || f.basic < 0 || positions <= 0) {
        next.BasicPosition = 0;
    } else {
        // Reverse of Show: with two positions, item 3 becomes 3 % 2 = 1 plus the flag, 0x81.
        next.BasicPosition = static_cast<uint8_t>(
            f.basic >= positions ? f.basic % positions + HeldOnlyBit : f.basic);
    }
    if (auto refused = ReadNumber(f.coupled, TurnoutCount, "edCombinatie", "Gleiche Stellung wie",
                                  next.Coupled)) {
        return refused;
    }
    // Reversal has a meaning only with a coupled record, so it is cleared when there is none.
    next.InvertCoupling = next.Coupled < 0 ? 0 : f.reverse;
    if (IsTurnoutKind(code)) {
        const int kmh = WholeOr(f.dependency, 0);
        if (kmh < 0 || kmh > 999) return Refusal{"edAfhankelijk", "Vmax bei Abzweig", "0 bis 999"};
        // A typed 0 is stored as -1, which Show presents as the default speed.
        next.Dependency = static_cast<int16_t>(kmh == 0 ? -1 : kmh);
    } else if (auto refused = ReadNumber(f.dependency, TurnoutCount, "edAfhankelijk",
                                         "Abhängig von", next.Dependency)) {
        return refused;
    }
    // The value is narrowed before its range is checked, but a refusal discards next, so a cut-off
    // number does not reach the copy.
    next.PulseTime = static_cast<int16_t>(WholeOr(f.pulse, 0));
    if (WholeOr(f.pulse, 0) < 0 || WholeOr(f.pulse, 0) > 32767) {
        return Refusal{"edPulsduur", "Pulsdauer (ms)", "0 bis 32767"};
    }
    next.SwitchWithoutGroupKey = f.withoutGroupKey;
    next.AlwaysSwitch = f.alwaysSwitch;
    // The same field names a key or an accessory, and the tick box decides which upper limit
    // applies.
    if (auto refused = ReadNumber(f.ssbGoal, f.ssbGoalIsKey ? MaxKeyNumber : TurnoutCount,
                                  "edSSBDoel", "Ziel für SSB", next.SsbGoal)) {
        return refused;
    }
    next.SsbGoalIsKey = f.ssbGoalIsKey;
    if (auto refused = ReadNumber(f.occupancy, SensorCount, "edBezet", "Besetztmelden",
                                  next.OccupancySensor)) {
        return refused;
    }
    next.OccupancyLevel = f.occupancyOn;
    next.MonitorMode = static_cast<uint8_t>(f.monitorMode);
    for (int i = 0; i < WISSELGEGEVENS::MonitorInputCount; ++i) {
        const std::string control = "edStandMelder" + std::to_string(i + 1);
        if (auto refused = ReadNumber(f.monitors[i], SensorCount, control.c_str(), "Melder",
                                      next.MonitorInputs[i])) {
            return refused;
        }
        next.MonitorLevels[i] = f.monitorOn[i];
    }
    copy_ = next;
    return std::nullopt;
}

// Empties the copy but keeps its station and protocol; the store is unchanged until Apply. With
// references set, the return value lists where the accessory is used, otherwise it is empty.
std::string WisselEditModel::Delete(bool references) {
    WISSELGEGEVENS cleared;
    cleared.Interface = copy_.Interface;
    cleared.Protocol = copy_.Protocol;
    copy_ = cleared;
    // Stays pending until Apply carries it out or Load drops it.
    removeReferences_ = references;
    if (!references) return std::string();
    // The texts now; the references themselves go when the copy is stored.
    std::string report = "Magnetartikel gelöscht in:\n";
    report += stores_.turnouts.GetReferencesText(index_, false) + "\n";
    if (stores_.blocks) report += stores_.blocks->ListBlocksUsingTurnout(index_, false) + "\n";
    if (stores_.routes) report += stores_.routes->ListRoutesUsing(index_, false) + "\n";
    if (stores_.stations) report += stores_.stations->ListStationsUsing(index_, false);
    return report;
}

// Stores the copy without checking it. The calls match those in Delete, now with true, so that the
// references reported there are removed.
void WisselEditModel::Apply() {
    stores_.turnouts.StoreConfiguration(index_, copy_);
    if (removeReferences_) {
        stores_.turnouts.GetReferencesText(index_, true);
        if (stores_.blocks) stores_.blocks->ListBlocksUsingTurnout(index_, true);
        if (stores_.routes) stores_.routes->ListRoutesUsing(index_, true);
        if (stores_.stations) stores_.stations->ListStationsUsing(index_, true);
        // Keeps a second Apply on the same record from removing references again.
        removeReferences_ = false;
    }
    if (markModified_) markModified_();
}
