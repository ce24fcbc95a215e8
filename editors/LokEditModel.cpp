/*
 * Turns a loco record into editable texts and turns typed texts back into a record, refusing the
 * first value that does not fit. Load fills the fields from the live record. Check parses them
 * into a scratch record and compares that with the live one; Apply runs Check, parses again and
 * copies the edited members over under LocoLock. A pending reset of the hours waits in hoursReset_
 * between calls: Load shows it, Apply carries it out, and loading another loco or deleting drops
 * it.
 */
#include "editors/LokEditModel.h"

#include <cstdio>
#include <mutex>

#include "editors/TypedNumber.h"
#include "model/MainWindowInterface.h"

namespace {

constexpr int SecondsPerHour = 3600;
constexpr int DefaultMaxSpeed = 120;
constexpr int DefaultCrawlSpeed = 20;
constexpr int DefaultLimitHours = 40;

// Builds the text from the bounds the caller tested with, so message and check cannot drift apart:
// 1 and 400 give "1 bis 400".
Refusal Range(const char* control, const char* caption, long long low, long long high) {
    return {control, caption, std::to_string(low) + " bis " + std::to_string(high)};
}

// Compares whole names exactly, and the first match wins. On -1 Read refuses the row.
int TypeCode(const std::string& text) {
    for (int code = 0; code < LocoFunctionTypeCount; ++code)
        if (LocoFunctionTypes[code].Name == text) return code;
    return -1;
}

// The two marker values have to be tested before the number is printed, or the grid would show
// their raw codes instead of the names ReadDuration accepts.
std::string DurationText(int16_t duration) {
    if (duration == LocoFunctionSlot::Latching) return LokEditModel::Latching;
    if (duration == LocoFunctionSlot::Momentary) return LokEditModel::Momentary;
    return std::to_string(duration);
}

// The typed duration: the names, or tenths of a second, where a number below 1 latches.
bool ReadDuration(const std::string& text, int16_t& duration) {
    if (text == LokEditModel::Momentary) {
        duration = LocoFunctionSlot::Momentary;
        return true;
    }
    if (text == LokEditModel::Latching) {
        duration = LocoFunctionSlot::Latching;
        return true;
    }
    long long value = 0;
    if (!ReadNumberInRange(text, LocoFunctionSlot::Latching, -LokEditModel::MaxDurationTenths,
                    LokEditModel::MaxDurationTenths, value))
        return false;
    // "15" is stored as 15, one and a half seconds, while "0" and "-5" pass the range check and
    // end as latching. The upper bound 32767 is the largest int16_t, so the cast loses nothing.
    duration = value >= 1 ? static_cast<int16_t>(value) : LocoFunctionSlot::Latching;
    return true;
}

// The fields as a record's edited values, or why they cannot be.
struct Edited {
    LocoRecord record;
    Validation refusal;
};

// Works through the fields in order and stops at the first that fails, so the record is only
// partly filled when a refusal is set. Members without a field, such as the running time and the
// current and target speed, are not read from the loco. The result must therefore not replace a
// live record as a whole.
Edited Read(const LocoFields& fields) {
    Edited out;
    LocoRecord& r = out.record;
    long long value = 0;
    // The decoder has to be checked first: HighestAddress uses it as an index without a test of
    // its own, and the speed steps below come from the same table.
    if (fields.decoder < 0 || fields.decoder >= DecoderTypeCount) {
        out.refusal = Range("cbLokType", "Dekoder", 0, DecoderTypeCount - 1);
        return out;
    }
    r.Decoder = static_cast<uint8_t>(fields.decoder);
    const int highestAddress = LokEditModel::HighestAddress(fields.decoder);
    if (!ReadNumberInRange(fields.address, 0, 0, highestAddress, value)) {
        out.refusal = Range("edAdres", "Dekoderadresse", 0, highestAddress);
        return out;
    }
    r.Address = static_cast<uint16_t>(value);
    StoreText(r.Name, fields.name);
    // The list index is one above the stored station: "Standard" at index 0 becomes -1, and "4" at
    // index 4 becomes 3. Load adds the 1 again.
    r.Station = static_cast<int16_t>(fields.station - 1);
    StoreText(r.FunctionName, fields.functionName);
    if (!ReadNumberInRange(fields.identification, 0, 0, UINT32_MAX, value)) {
        out.refusal = Range("edId", "Identifikation", 0, UINT32_MAX);
        return out;
    }
    r.Identification = static_cast<uint32_t>(value);
    r.Electric = fields.electric ? 1 : 0;
    r.Favourite = fields.favourite ? 1 : 0;
    r.SecondAddressForF5toF8 = fields.secondAddress ? 1 : 0;
    if (!ReadNumberInRange(fields.maxSpeed, DefaultMaxSpeed, 1, LokEditModel::MaxSpeedKmh, value)) {
        out.refusal = Range("edMaxSnelheid", "Höchstgeschwindigkeit", 1, LokEditModel::MaxSpeedKmh);
        return out;
    }
    r.MaxSpeed = static_cast<uint16_t>(value);
    // The upper bound is the maximum speed read just before, so these two fields must keep their
    // order. With a maximum of 80, a crawl speed of 81 is refused.
    if (!ReadNumberInRange(fields.crawlSpeed, DefaultCrawlSpeed, 1, r.MaxSpeed, value)) {
        out.refusal = Range("edKruip", "Kriechgeschwindigkeit", 1, r.MaxSpeed);
        return out;
    }
    r.CrawlSpeed = static_cast<uint16_t>(value);
    r.StartStep = static_cast<uint8_t>(fields.startStep);
    // Not typed but derived from the decoder type, so the steps follow whenever the decoder
    // changes.
    r.SpeedSteps = DecoderTypes[r.Decoder].HighestStep;
    r.Mass = static_cast<uint8_t>(fields.mass);
    r.StopCorrection = static_cast<int16_t>(fields.stopCorrection);
    if (!ReadNumberInRange(fields.limit, DefaultLimitHours, 0, LokEditModel::MaxLimitHours, value)) {
        out.refusal = Range("edGrenswaarde", "Grenze", 0, LokEditModel::MaxLimitHours);
        return out;
    }
    // Typed in hours and kept in seconds: 40 becomes 144000. The highest limit, 100000 hours,
    // gives 360000000 and still fits 32 bits.
    r.RunningTimeLimit = static_cast<uint32_t>(value * SecondsPerHour);
    for (int slot = 0; slot < FunctionSlotCount; ++slot) {
        const LocoFunctionRow& row = fields.functions[slot];
        // Slots count from 0 in the record and from 1 in the message, so a mistake in slot 4 is
        // reported as "Funktion 5".
        const std::string where = "Funktion " + std::to_string(slot + 1);
        const int type = TypeCode(row.type);
        if (type < 0) {
            out.refusal = Refusal{"sgLokFunkties", where, "ein Name der Liste"};
            return out;
        }
        if (!ReadNumberInRange(row.output, 0, 0, FunctionSlotCount - 1, value)) {
            out.refusal = Refusal{"sgLokFunkties", where + ", Ausgang",
                                  "0 bis " + std::to_string(FunctionSlotCount - 1)};
            return out;
        }
        LocoFunctionSlot& function = r.FunctionSlots[slot];
        function.Type = static_cast<uint8_t>(type);
        function.Output = static_cast<int16_t>(value);
        if (!ReadDuration(row.duration, function.Duration)) {
            out.refusal = Refusal{"sgLokFunkties", where + ", Moment",
                                  std::string(LokEditModel::Latching) + ", " +
                                      LokEditModel::Momentary + " oder 1 bis " +
                                      std::to_string(LokEditModel::MaxDurationTenths)};
            return out;
        }
    }
    return out;
}

// Either speed is enough: a loco told to start but still at 0 counts as moving, and so does one
// told to stop that has not reached 0. The mask keeps the other bits of the speed value from
// counting as movement.
bool Moving(const LocoRecord& record) {
    return (record.CurrentSpeed.Load() & SpeedStepBits) != 0 ||
           (record.TargetSpeed.Load() & SpeedStepBits) != 0;
}

}  // namespace

// The decoder must be a valid index of DecoderTypes, as Read ensures before it calls. Protocols
// without a case of their own share the limit of 255 with Motorola.
int LokEditModel::HighestAddress(int decoder) {
    switch (DecoderTypes[decoder].Protocol) {
        case PROTOCOL_DCC:
            return 10239;
        case PROTOCOL_MFX:
            return 16383;
        case PROTOCOL_SELECTRIX:
            // Addresses count from 0 here, so the highest is one below the count.
            return SelectrixAddressCount - 1;
        case PROTOCOL_SX2:
            return 9999;
        case PROTOCOL_MOTOROLA:
            break;
    }
    return 255;
}

LocoFields LokEditModel::Load(int loco) {
    // A reset requested for one loco must not reach the next, while reloading the same loco keeps
    // it pending. The comparison needs the old loaded_, so it has to come before the assignment.
    if (loco != loaded_) hoursReset_ = false;
    loaded_ = loco;
    LocoFields f;
    const LocoRecord* r = locos_.GetRecord(loco);
    if (r == nullptr) return f;
    // A stored type beyond the table is shown as DECODER_NONE, which keeps the index within the
    // list.
    f.decoder = r->Decoder < DecoderTypeCount ? int(r->Decoder) : int(DECODER_NONE);
    f.address = std::to_string(r->Address);
    f.name = r->Name.data();
    // Stations -1 to 3 become list index 0 to 4. Any other stored value is shown as index 0, which
    // Read turns into -1 when the fields are stored.
    f.station = r->Station >= -1 && r->Station <= 3 ? r->Station + 1 : 0;
    f.functionName = r->FunctionName.data();
    f.picture = locos_.GetPicturePath(loco);
    f.identification = std::to_string(r->Identification);
    f.electric = r->Electric != 0;
    f.favourite = r->Favourite != 0;
    f.secondAddress = r->SecondAddressForF5toF8 != 0;
    f.maxSpeed = std::to_string(r->MaxSpeed);
    f.startStep = r->StartStep;
    f.mass = r->Mass;
    f.stopCorrection = r->StopCorrection;
    f.crawlSpeed = std::to_string(r->CrawlSpeed);
    // 5400 seconds show as one and a half hours, with two decimals. During a pending reset the
    // text is 0, though the record keeps its running time until Apply.
    char hours[32];
    std::snprintf(hours, sizeof hours, "%.2f",
                  hoursReset_ ? 0.0 : r->RunningTime / double(SecondsPerHour));
    f.hours = hours;
    // Integer division drops any part of an hour, so a limit of 5400 seconds shows as "1".
    f.limit = std::to_string(r->RunningTimeLimit / SecondsPerHour);
    for (int slot = 0; slot < FunctionSlotCount; ++slot) {
        const LocoFunctionSlot& function = r->FunctionSlots[slot];
        LocoFunctionRow& row = f.functions[slot];
        row.type = function.Type < LocoFunctionTypeCount ? LocoFunctionTypes[function.Type].Name
                                                         : std::string();
        row.output = std::to_string(function.Output);
        row.duration = DurationText(function.Duration);
    }
    return f;
}

Validation LokEditModel::Check(int loco, const LocoFields& fields) const {
    const LocoRecord* live = locos_.GetRecord(loco);
    if (live == nullptr) return Range("edLokInEdit", "Lok", 1, LocoCount);
    const Edited edited = Read(fields);
    if (edited.refusal) return edited.refusal;
    // The station keeps sending a moving loco to the address it knows.
    const MainWindowInterface* main = MainWindow();
    const LocoRecord& r = edited.record;
    // Only the values that decide where commands go are locked, and only in GO mode; a moving loco
    // can still get a new name or mass. Without a main window this test is skipped.
    if (main != nullptr && main->GetOperatingMode() == OperatingMode::GO && Moving(*live) &&
        (r.Decoder != live->Decoder || r.Address != live->Address ||
         r.Station != live->Station)) {
        return Refusal{"edAdres", "Dekoder, Adresse und Zentrale",
                       "bei fahrender Lok im Betrieb unverändert"};
    }
    return std::nullopt;
}

Validation LokEditModel::Apply(int loco, const LocoFields& fields) {
    if (Validation refusal = Check(loco, fields)) return refusal;
    // Check hands back only the refusal, so the fields are parsed a second time. Once it has
    // passed, this parse succeeds and the record below exists, which is why neither is tested
    // again.
    const LocoRecord r = Read(fields).record;
    LocoRecord& live = *locos_.GetRecord(loco);
    {
        // The edited members are copied one by one because assigning the whole record would
        // overwrite the speeds and running time of the live loco. The lock keeps threads that also
        // take LocoLock from seeing a half-changed loco; it is released before the calls that
        // follow.
        std::lock_guard lock(LocoLock);
        live.Decoder = r.Decoder;
        live.Name = r.Name;
        live.Address = r.Address;
        live.Station = r.Station;
        live.FunctionName = r.FunctionName;
        live.Identification = r.Identification;
        live.Electric = r.Electric;
        live.Favourite = r.Favourite;
        live.SecondAddressForF5toF8 = r.SecondAddressForF5toF8;
        live.MaxSpeed = r.MaxSpeed;
        live.CrawlSpeed = r.CrawlSpeed;
        live.StartStep = r.StartStep;
        live.SpeedSteps = r.SpeedSteps;
        live.Mass = r.Mass;
        live.StopCorrection = r.StopCorrection;
        live.RunningTimeLimit = r.RunningTimeLimit;
        live.FunctionSlots = r.FunctionSlots;
        if (hoursReset_) live.RunningTime = 0;
    }
    locos_.SetPicturePath(loco, fields.picture);
    // The flag is cleared once the record holds the 0, otherwise the next Apply on this loco would
    // wipe its hours again.
    if (hoursReset_) {
        hoursReset_ = false;
        locos_.WriteOperatingHours();
    }
    locos_.MarkModified();
    // Comes last, so whoever reacts to it finds the record and the picture path already changed.
    locos_.NotifyLocoChanged(loco, LOCO_SHOW_ALL);
    return std::nullopt;
}

void LokEditModel::Delete(int loco) {
    // loaded_ stays on this loco, so a reset left pending would survive the next Load and clear
    // the hours at the next Apply.
    hoursReset_ = false;
    locos_.ResetLocoRecord(loco);
    locos_.MarkModified();
    locos_.NotifyLocoChanged(loco, LOCO_SHOW_ALL);
}
