/*
 * Holds the table of locomotives: it adds and resets records, prepares them for a start of
 * operation, and answers lookups by index, address, identification or name. The records sit in a
 * fixed range of indices, and UsedCount is one more than the highest index in use, so the searches
 * stop there and skip the gaps below it. The decoder type stored in a record is an index into
 * DecoderTypes, from which speed steps, step kind and protocol are derived. ResetForOperation
 * brings the records to a standstill and then marks them as pending for their command stations.
 * Getters given an index out of range return a neutral value instead of failing.
 */
#include "operation/Lok.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "model/MessageBoxes.h"
#include "model/Notifications.h"
#include "model/Opties.h"

const std::array<const char*, SpeedStepKindCount> SpeedStepKindNames = {
    "MM14", "MM27", "MM28", "DCC14", "DCC28", "DCC128", "Selectrix", "MM Funktion", "MFX", "SX127",
};

// The speed-step kind is what uploads and exports name a type by; Motorola 27 goes out as
// "MM14" and Selectrix SX2 as "Selectrix", the names the stations take for those decoders.
const std::array<DecoderTypeInfo, DecoderTypeCount> DecoderTypes = {{
    {"(keine)", 1, PROTOCOL_MOTOROLA, STEPS_MM14},
    {"Motorola, 14 Stufen", 14, PROTOCOL_MOTOROLA, STEPS_MM14},
    {"Motorola, 27 Stufen", 27, PROTOCOL_MOTOROLA, STEPS_MM14},
    {"DCC dekoder, 14 Stufen", 14, PROTOCOL_DCC, STEPS_DCC14},
    {"DCC dekoder, 27 Stufen", 28, PROTOCOL_DCC, STEPS_DCC28},
    {"DCC dekoder, 28 Stufen", 28, PROTOCOL_DCC, STEPS_DCC28},
    {"DCC dekoder, 128 Stufen", 127, PROTOCOL_DCC, STEPS_DCC128},
    {"Mfx dekoder", 28, PROTOCOL_MFX, STEPS_MFX},
    {"Selectrix dekoder", 31, PROTOCOL_SELECTRIX, STEPS_SELECTRIX},
    {"Funktiondekoder", 1, PROTOCOL_MOTOROLA, STEPS_MM_FUNCTION},
    {"Selectrix Sx2 dekoder", 127, PROTOCOL_SX2, STEPS_SELECTRIX},
}};

// A type's code is its position in this table, so inserting or moving a row changes the meaning of
// the codes already held in function slots.
const std::array<LocoFunctionType, LocoFunctionTypeCount> LocoFunctionTypes = [] {
    using P = FunctionPicture;
    std::array<LocoFunctionType, LocoFunctionTypeCount> types = {{
        {"- keine -", P::None},
        {"FrontLicht", P::Light},
        {"Scheinwerfer", P::Headlight},
        {"Führerstandbeleuchtung", P::CabLight},
        {"Schlussbeleuchtung", P::None},
        {"Innenbeleuchtung", P::Light},
        {"Licht", P::Light},
        {"Dampf/Motorgeräusch", P::Sound},
        {"Signalhorn lang", P::Horn},
        {"Signalhorn kurz", P::Horn},
        {"Lokpfiff", P::Whistle},
        {"Glocke", P::Bell},
        {"Schaffnerpfeife", P::GuardWhistle},
        {"Lüfter", P::Sound},
        {"Schaufeln", P::None},
        {"Geräusch algemein", P::Sound},
        {"Rauch", P::Smoke},
        {"Kupplung", P::Coupling},
        {"Direkte Steuerung", P::DirectControl},
        {"Rangiergang", P::ShuntingGear},
    }};
    // The codes from FUNCTION_TYPE_F0 to the end get generated names without a picture:
    // FUNCTION_TYPE_F0 + 3 becomes "F3".
    for (int code = FUNCTION_TYPE_F0; code < LocoFunctionTypeCount; ++code) {
        std::string name(1, 'F');
        name += std::to_string(code - FUNCTION_TYPE_F0);
        types[code] = {name, P::None};
    }
    return types;
}();

// No method below takes this lock itself.
TCriticalSection LocoLock;
TLoks* Locos = nullptr;

// Gives the number of bytes to keep so that at most maxBytes remain. For "aü", the bytes 61 C3 BC,
// and a limit of 2, the byte at index 2 is a continuation byte, so the length drops to 1 and the
// whole "ü" goes.
size_t Utf8CutLength(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // Reading text[length] is within bounds here, because the text is longer than maxBytes.
    size_t length = maxBytes;
    // Step back over continuation bytes so that no character is split.
    while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

namespace {

// The outputs a command station is told of when every function is sent again.
constexpr uint32_t AllFunctionOutputs = 0x0FFFFFFF;

// A straight line through zero as the starting profile: entry 10 holds 50.
SpeedProfile DefaultProfile() {
    SpeedProfile profile;
    for (int k = 0; k < ProfileEntryCount; ++k)
        profile[k] = static_cast<uint16_t>(5 * k);
    return profile;
}

// Whether `name` begins with `text`, without regard to ASCII case.
bool BeginsWith(const char* name, const char* text) {
    // An empty text has length 0 and so matches every name.
    const size_t length = std::strlen(text);
    return std::strlen(name) >= length && strncasecmp(name, text, length) == 0;
}

}  // namespace

LocoRecord::LocoRecord()
    : Profiles{DefaultProfile(), DefaultProfile()}, FunctionSlots(TLoks::DefaultFunctionSlots()) {}

// Slot n starts with the type Fn and the number n. Slots 0 and 4 then change only their type and
// keep their number.
LocoFunctionSlots TLoks::DefaultFunctionSlots() {
    LocoFunctionSlots slots;
    for (int n = 0; n < FunctionSlotCount; ++n)
        slots[n] = {static_cast<uint8_t>(FUNCTION_TYPE_F0 + n), static_cast<int16_t>(n),
                    LocoFunctionSlot::Latching};
    slots[0].Type = FUNCTION_TYPE_LIGHT;
    slots[4].Type = FUNCTION_TYPE_SHUNTING_GEAR;
    return slots;
}

TLoks::TLoks() : table_(std::make_unique<LocoTable>()) {
    ClearAll();
}

// The members are destroyed after this body, so the thread has to end here, while the table still
// exists.
TLoks::~TLoks() {
    Terminate();
    WaitFor();
}

// A blank record takes its own index as address, so record 12 starts with address 12. The picture
// path lies outside the record and has to be cleared separately.
void TLoks::ResetRecord(LocoTable& table, int loco) {
    table.Records[loco] = LocoRecord{};
    table.Records[loco].Address = static_cast<uint16_t>(loco);
    table.PicturePaths[loco].clear();
}

void TLoks::ClearAll() {
    for (int loco = 0; loco < LocoCount; ++loco)
        ResetRecord(*table_, loco);
    table_->UsedCount = 0;
}

void TLoks::ResetLocoRecord(int loco) {
    if (Valid(loco)) ResetRecord(*table_, loco);
}

// Takes the lowest free record, fills it and returns its index, or NoLoco when the table is full.
// The address is stored as 16 bits without a range check, so the caller passes one that fits.
int TLoks::AddLoco(std::string_view name, int address, int speedStepKind) {
    auto& records = table_->Records;
    const auto free = std::find_if(records.begin(), records.end(),
                                   [](const LocoRecord& record) { return !record.InUse(); });
    if (free == records.end()) return NoLoco;
    const int loco = static_cast<int>(free - records.begin());
    // A free record can still hold values of an earlier loco, so it is blanked before the new ones
    // go in.
    ResetRecord(*table_, loco);

    uint8_t decoder;
    // Several step kinds may share one decoder type, and a kind without a case of its own becomes
    // Motorola 14.
    switch (speedStepKind) {
        case STEPS_MM27:
        case STEPS_MM28:
            decoder = DECODER_MM27;
            break;
        case STEPS_DCC14:
            decoder = DECODER_DCC14;
            break;
        case STEPS_DCC28:
            decoder = DECODER_DCC28;
            break;
        case STEPS_DCC128:
            decoder = DECODER_DCC128;
            break;
        case STEPS_SELECTRIX:
            decoder = DECODER_SELECTRIX;
            break;
        case STEPS_MM_FUNCTION:
            decoder = DECODER_FUNCTION;
            break;
        case STEPS_MFX:
            decoder = DECODER_MFX;
            break;
        case STEPS_SX127:
            decoder = DECODER_SX2;
            break;
        default:
            decoder = DECODER_MM14;
            break;
    }
    LocoRecord& record = *free;
    record.Decoder = decoder;
    StoreText(record.Name, name);
    record.Address = static_cast<uint16_t>(address);
    record.SpeedSteps = DecoderTypes[decoder].HighestStep;
    StoreText(record.FunctionName, "Licht");
    // Filling a gap leaves the count alone: index 3 with a count of 10 keeps 10, while index 10
    // raises it to 11.
    table_->UsedCount = std::max(table_->UsedCount, loco + 1);
    if (modified_) modified_();
    return loco;
}

// Works in two passes. The first brings each loco in use to a standstill and recounts UsedCount;
// the second sets the pending flags, which the first has cleared. With `restore` the direction,
// the manual state and the short names survive; `firstStart` decides whether the functions are
// sent again as well.
void TLoks::ResetForOperation(bool restore, bool firstStart) {
    const bool forgetCarriedOver = !restore && firstStart;
    table_->UsedCount = 0;
    for (int loco = 0; loco < LocoCount; ++loco) {
        LocoRecord& record = table_->Records[loco];
        if (!record.InUse()) continue;
        if (restore) {
            // Keeps the direction and drops the speed, so a restored loco stands still facing the
            // way it did.
            record.TargetSpeed = record.TargetSpeed & SpeedDirectionBit;
        } else {
            record.TargetSpeed = SpeedDirectionBit;
            record.Manual = 0;
        }
        // Current and target speed start equal, so there is no difference left to ramp through.
        record.CurrentSpeed = record.TargetSpeed.Load();
        record.Acceleration = -100;
        record.NextSendTime = 0;
        record.LastRampStepTime = 0;
        record.SpeedChangeTime = 0;
        record.PendingFlags = 0;
        record.RampInProgress = 0;
        record.Profiles[0][0] = 0;
        record.Profiles[1][0] = 0;
        // Only a first start without restore forgets these; a later start keeps the requested
        // speed and the traction links.
        if (forgetCarriedOver) {
            record.RequestedSpeed = 0;
            record.TractionLeader = LocoRecord::NoLeader;
            record.RunStateWord = 0;
        }
        ResetFunctionTimers(record, restore, firstStart);
        // Indices rise through the loop, so the last loco in use leaves the right count.
        table_->UsedCount = loco + 1;
        // The decoder type is tested before it indexes the table; a record with an unknown one
        // keeps its own SpeedSteps.
        if (record.Decoder < DecoderTypeCount)
            record.SpeedSteps = DecoderTypes[record.Decoder].HighestStep;
        record.StopReportBlock = -1;
    }
    if (!restore) ShortTrainNames.fill(std::string());

    for (int loco = 0; loco < table_->UsedCount; ++loco) {
        LocoRecord& record = table_->Records[loco];
        if (!record.InUse()) {
            // A gap below UsedCount may carry old flags, and the first pass skipped it.
            record.PendingFlags = 0;
            continue;
        }
        if (firstStart) {
            record.PendingFlags = LOCO_SPEED_PENDING | LOCO_FUNCTIONS_PENDING | LOCO_SHOW_SPEED |
                                  LOCO_SHOW_DIRECTION | LOCO_SHOW_FUNCTIONS | LOCO_SHOW_ALL;
            // The changes already noted are kept and the 28 outputs F0 to F27 are added, so the
            // station hears the state of each of them.
            record.ChangedFunctions = record.ChangedFunctions | AllFunctionOutputs;
        } else {
            record.PendingFlags = LOCO_SPEED_PENDING | LOCO_SHOW_SPEED | LOCO_SHOW_DIRECTION |
                                  LOCO_SHOW_FUNCTIONS | LOCO_SHOW_ALL;
        }
        // Counted for its station like any marked loco, or the station would never pull it
        // and every later change of the loco would wait behind this mark.
        const int station = GetLocoStation(loco);
        if (stations_ != nullptr && stations_->IsConnected(station))
            stations_->IncrementPendingLocos(station);
    }
}

void TLoks::AddRunningTime(uint32_t seconds) {
    constexpr uint8_t StepBits = 0x7F;
    for (int loco = 0; loco < table_->UsedCount; ++loco) {
        LocoRecord& record = table_->Records[loco];
        // Only the low seven bits count as speed, so a loco with just its direction bit set is
        // standing and gains no time.
        if (record.InUse() && (record.CurrentSpeed & StepBits) != 0) record.RunningTime += seconds;
    }
}

// A first start without restore switches all functions off and marks them as changed, so that the
// off state is sent. In the other cases only outputs with a duration are switched off, and the
// rest keep their state.
void TLoks::ResetFunctionTimers(LocoRecord& record, bool restore, bool firstStart) {
    if (!restore && firstStart) {
        record.FunctionMask = 0;
        record.ChangedFunctions = AllFunctionOutputs;
    }
    // A timed output would otherwise stay on with its off time lost.
    for (int slot = 0; slot < FunctionSlotCount; ++slot) {
        if (record.FunctionSlots[slot].Duration <= 0) continue;
        // Slot and bit number are the same: slot 5 uses bit 0x20 in both masks.
        const uint32_t bit = 1u << slot;
        record.OffTimes[slot] = 0;
        record.FunctionMask = record.FunctionMask & ~bit;
        record.ChangedFunctions = record.ChangedFunctions | bit;
    }
    record.MomentaryMask = 0;
}

LocoRecord* TLoks::GetRecord(int loco) {
    return Valid(loco) ? &table_->Records[loco] : nullptr;
}

const LocoRecord* TLoks::GetRecord(int loco) const {
    return Valid(loco) ? &table_->Records[loco] : nullptr;
}

// The pointer leads into the record itself, so a later SetLocoName changes the text that the
// caller is holding.
const char* TLoks::GetLocoName(int loco) const {
    return Valid(loco) ? table_->Records[loco].Name.data() : "";
}

void TLoks::SetLocoName(int loco, std::string_view name) {
    if (Valid(loco)) StoreText(table_->Records[loco].Name, name);
}

void TLoks::SetFunctionName(int loco, std::string_view name) {
    if (Valid(loco)) StoreText(table_->Records[loco].FunctionName, name);
}

const std::string& TLoks::GetPicturePath(int loco) const {
    // Static, so that the returned reference stays valid after the call.
    static const std::string none;
    return Valid(loco) ? table_->PicturePaths[loco] : none;
}

void TLoks::SetPicturePath(int loco, std::string path) {
    if (Valid(loco)) table_->PicturePaths[loco] = std::move(path);
}

// Returns the value as stored, including the direction bit; GetRequestedSpeed masks its value down
// to the step.
int TLoks::GetLocoSpeed(int loco) const {
    return Valid(loco) ? table_->Records[loco].CurrentSpeed.Load() : 0;
}

int TLoks::GetRequestedSpeed(int loco) const {
    return Valid(loco) ? table_->Records[loco].RequestedSpeed & SpeedStepBits : 0;
}

uint32_t TLoks::GetLocoFunctionMask(int loco) const {
    return Valid(loco) ? table_->Records[loco].FunctionMask.Load() : 0;
}

int TLoks::IsElectric(int loco) const {
    return Valid(loco) ? table_->Records[loco].Electric : 0;
}

// Null stands for both a bad index and an unknown decoder type, so the getters built on it need
// only one test.
const DecoderTypeInfo* TLoks::TypeInfo(int loco) const {
    if (!Valid(loco)) return nullptr;
    const uint8_t decoder = table_->Records[loco].Decoder;
    return decoder < DecoderTypeCount ? &DecoderTypes[decoder] : nullptr;
}

int TLoks::MaxSpeedStep(int loco) const {
    // A negative argument is an address: -24 asks for the loco with address 24. The call below
    // passes an index of 0 or more, so it goes only one level deep.
    if (loco < 0) {
        const int address = -loco;
        for (int n = 0; n < table_->UsedCount; ++n) {
            const LocoRecord& record = table_->Records[n];
            if (record.InUse() && record.Address == address) return MaxSpeedStep(n);
        }
        return 0;
    }
    const DecoderTypeInfo* type = TypeInfo(loco);
    return type != nullptr ? type->HighestStep : 0;
}

// Not the reverse of AddLoco's choice: a loco added as STEPS_SX127 gets the Sx2 decoder, whose
// kind reads back as STEPS_SELECTRIX.
int TLoks::GetSpeedStepKind(int loco) const {
    const DecoderTypeInfo* type = TypeInfo(loco);
    return type != nullptr ? type->StepKind : 0;
}

int TLoks::GetProtocolClass(int loco) const {
    const DecoderTypeInfo* type = TypeInfo(loco);
    return type != nullptr ? type->Protocol : 0;
}

int TLoks::GetLocoAddress(int loco) const {
    return Valid(loco) ? table_->Records[loco].Address : 0;
}

int TLoks::GetDecoderType(int loco) const {
    return Valid(loco) ? table_->Records[loco].Decoder : 0;
}

int TLoks::IsManual(int loco) const {
    return Valid(loco) ? table_->Records[loco].Manual : 0;
}

int TLoks::GetStationHandle(int loco) const {
    return Valid(loco) ? table_->Records[loco].StationHandle : 0;
}

int TLoks::GetLocoTargetSpeed(int loco) const {
    return Valid(loco) ? table_->Records[loco].TargetSpeed.Load() : 0;
}

uint16_t TLoks::GetPendingFlags(int loco) const {
    return Valid(loco) ? table_->Records[loco].PendingFlags.Load() : 0;
}

int TLoks::GetSpeedSteps(int loco) const {
    return Valid(loco) ? table_->Records[loco].SpeedSteps : 0;
}

const char* TLoks::GetF0Name(int loco) const {
    return Valid(loco) ? table_->Records[loco].FunctionName.data() : "";
}

bool TLoks::HasMeasuredProfile(int loco) const {
    return Valid(loco) && table_->Records[loco].MeasuredMask != 0;
}

int TLoks::GetLocoStation(int loco) const {
    const int16_t station = Valid(loco) ? table_->Records[loco].Station : int16_t(-1);
    // A negative station means the one set in the options, and an invalid loco gets that one too.
    return station >= 0 ? station : Options.LocoStation;
}

// The lowest index wins when two locos share an address. An unknown address still returns -1 when
// a notice is posted; the block serves only that notice.
int TLoks::FindLocoByAddress(int address, int block) {
    for (int loco = 0; loco < table_->UsedCount; ++loco) {
        const LocoRecord& record = table_->Records[loco];
        if (record.InUse() && record.Address == address) return loco;
    }
    if (Options.AddNewRailComLocos) PostRailComNewLoco(address, block);
    return -1;
}

int TLoks::FindLocoById(uint32_t id) const {
    for (int loco = 0; loco < table_->UsedCount; ++loco) {
        const LocoRecord& record = table_->Records[loco];
        if (record.InUse() && record.Identification == id) return loco;
    }
    return -1;
}

// A beginning is enough, so "br 1" finds "BR 103". With several matches the lowest index wins, and
// an empty text finds the first loco in use.
int TLoks::FindLocoByName(const char* text) const {
    if (!text) return -1;
    for (int loco = 0; loco < table_->UsedCount; ++loco) {
        const LocoRecord& record = table_->Records[loco];
        if (record.InUse() && BeginsWith(record.Name.data(), text)) return loco;
    }
    return -1;
}

// Reuses a slot whose name begins with the text. Failing that, it takes the first empty slot, and
// then the first whose train number is not in use, overwriting its old name. NoShortLabel means
// that every slot is occupied.
int TLoks::RegisterShortName(const char* text) {
    if (!text) return NoShortLabel;
    for (int slot = 0; slot < ShortLabelCount; ++slot) {
        if (BeginsWith(ShortTrainNames[slot].c_str(), text)) return slot;
    }
    int chosen = -1;
    for (int slot = 0; slot < ShortLabelCount && chosen < 0; ++slot) {
        if (ShortTrainNames[slot].empty()) chosen = slot;
    }
    for (int slot = 0; slot < ShortLabelCount && chosen < 0; ++slot) {
        // A slot's train number is FirstShortLabel plus the slot. Without a callback no number
        // counts as in use, so slot 0 is taken.
        if (!trainNumberInUse_ || !trainNumberInUse_(FirstShortLabel + slot)) chosen = slot;
    }
    if (chosen < 0) return NoShortLabel;
    ShortTrainNames[chosen] = CutToCharacters(text, ShortNameLength);
    return chosen;
}

const char* TLoks::GetShortTrainName(int slot) const {
    return slot >= 0 && slot < ShortLabelCount ? ShortTrainNames[slot].c_str() : "";
}

std::string TLoks::FormatLocoLabel(int loco) const {
    // The limit is UsedCount rather than the table's size, so an index beyond the last loco in use
    // gives an empty label.
    if (loco < 0 || loco >= table_->UsedCount) return {};
    const LocoRecord& record = table_->Records[loco];
    return std::string(record.Name.data()) + " (" + std::to_string(record.Address) + ")";
}

int TLoks::CountFavourites() const {
    const auto used = table_->Records.begin() + table_->UsedCount;
    return static_cast<int>(std::count_if(table_->Records.begin(), used,
                                          [](const LocoRecord& r) { return r.Favourite != 0; }));
}

int TLoks::GetFavourite(int n) const {
    for (int loco = 0; loco < table_->UsedCount; ++loco) {
        // n falls only at a favourite, because the left test comes first. With favourites 2, 5 and
        // 9 and n = 1, loco 2 lowers n to 0 and loco 5 is returned.
        if (table_->Records[loco].Favourite != 0 && n-- == 0) return loco;
    }
    // This is also the index of a real loco, so n has to stay below CountFavourites.
    return 0;
}

// Finds members by scanning for records that name this leader, as the leader keeps no list. At
// most four are returned, in index order; unused places hold NoLeader.
int TLoks::GetTractionMembers(int leader, std::array<uint8_t, 4>& members) const {
    members.fill(LocoRecord::NoLeader);
    if (!Valid(leader)) return 0;
    size_t count = 0;
    for (int loco = 0; loco < table_->UsedCount && count < members.size(); ++loco) {
        if (table_->Records[loco].TractionLeader == leader)
            members[count++] = static_cast<uint8_t>(loco);
    }
    return static_cast<int>(count);
}

void TLoks::SetTractionLeader(int leader, int member) {
    if (Valid(leader) && Valid(member))
        table_->Records[member].TractionLeader = static_cast<uint8_t>(leader);
}

void TLoks::ClearTractionLeader(int loco) {
    if (Valid(loco)) table_->Records[loco].TractionLeader = LocoRecord::NoLeader;
}

int TLoks::LinkStationLocoList(std::span<StationLocoEntry> entries) {
    // Handles from an earlier list go first, since the match below takes only locos whose handle
    // is 0.
    for (int loco = 0; loco < table_->UsedCount; ++loco)
        table_->Records[loco].StationHandle = 0;
    for (size_t index = 0; index < entries.size(); ++index) {
        StationLocoEntry& entry = entries[index];
        for (int loco = 0; loco < table_->UsedCount; ++loco) {
            LocoRecord& record = table_->Records[loco];
            // Names have to match exactly, case included. The scan goes on after a match, so locos
            // sharing a name all get the entry's index and entry.Loco ends as the last of them.
            if (record.InUse() && record.StationHandle == 0 && entry.Name == record.Name.data()) {
                record.StationHandle = static_cast<uint16_t>(index);
                entry.Loco = loco;
            }
        }
    }
    return static_cast<int>(entries.size());
}

// Only sets marks and never clears them, so the caller supplies a zeroed array or gathers several
// stations in one. The result is the number of records scanned, not of addresses marked.
int TLoks::MarkSelectrixAddresses(int station, std::array<uint8_t, SelectrixAddressCount>& used) {
    for (int loco = 0; loco < table_->UsedCount; ++loco) {
        const LocoRecord& record = table_->Records[loco];
        // The address is tested before it indexes the array. Sx2 decoders are a separate type and
        // are not marked.
        if (record.Decoder == DECODER_SELECTRIX && record.Address < SelectrixAddressCount &&
            GetLocoStation(loco) == station) {
            used[record.Address] = 1;
        }
    }
    return table_->UsedCount;
}

// Returns 0 without opening anything when the index is invalid or no dialog callback is set.
int TLoks::OpenLocoDialog(int loco, bool numberEditable, bool browseEnabled) const {
    return Valid(loco) && locoDialog_ ? locoDialog_(loco, numberEditable, browseEnabled) : 0;
}
