/*
 * Decides whether the chosen station can program, turns typed texts into a CV target, and runs the
 * write or read, which each end in one text to show. LokProgModel reaches the station through
 * MainTrackProgramming; the ConnectedStationsProgramming methods further down carry such calls out
 * on the entries of Interface and on the RailCom reader. Reading takes two steps: the station gets
 * the request, then the value is awaited from the reader.
 */
#include "editors/LokProgModel.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "editors/TypedNumber.h"
#include "interfaces/Interface.h"
#include "interfaces/RailComReader.h"
#include "interfaces/StationTypes.h"
#include "model/LayoutNumbers.h"
#include "model/Opties.h"
#include "operation/Lok.h"

namespace {

// The caption is the fixed ErrorValue, so the field's name goes into the range text: "Wert", 0 and
// 9 would give "Wert 0 bis 9".
Refusal OutOfRange(const char* control, const std::string& what, int lowest, int highest) {
    return {control, LokProgModel::ErrorValue,
            what + " " + std::to_string(lowest) + " bis " + std::to_string(highest)};
}

// The whole text as a number within the range, blanks around it allowed.
bool ReadNumber(std::string_view text, int lowest, int highest, int& value) {
    return ReadWholeNumber(text, value) && value >= lowest && value <= highest;
}

}  // namespace

LokProgModel::LokProgModel(MainTrackProgramming& station, const TLoks& locos)
    : station_(station), locos_(locos) {}

ProgrammingAccess LokProgModel::Access(const OPTIES& options) const {
    const int slot = options.LocoStation;
    if (slot < 0 || slot >= StationSlotCount) return {};
    const int16_t product = options.Slots[static_cast<size_t>(slot)].StationType;
    const ProtocolFamily family = StationTypes.GetFamily(product);
    const int subtype = StationTypes.GetSubtype(product);
    // Both subtypes get past this test, but the last return sets its second flag for subtype 3
    // alone.
    const bool programs =
        (family == FAMILY_P50X || family == FAMILY_MAERKLIN_CAN) && (subtype == 2 || subtype == 3);
    if (!programs) return {};
    // Asked only for a type that can program, so other types return earlier without this notice.
    // Slots count from 0 and the text from 1: slot 0 is "Zentrale 1".
    if (!station_.IsConnected(slot))
        return {false, false, "Zentrale " + std::to_string(slot + 1) + " nicht verbunden"};
    return {true, subtype == 3, ""};
}

LokProgModel::Target LokProgModel::ReadTarget(bool byLoco, const std::string& address,
                                              const std::string& cv) const {
    CvTarget target;
    if (byLoco) {
        int loco = 0;
        if (!ReadNumber(address, 1, LocoCount, loco))
            return OutOfRange("edAdres", "Lok", 1, LocoCount);
        // Locos are typed from 1 and looked up from 0, so "7" asks for index 6.
        target.address = locos_.GetLocoAddress(loco - 1);
        target.decoderKind = locos_.GetSpeedStepKind(loco - 1);
        // A valid loco number can still lead to a stored address outside the range, such as 0,
        // which must not be sent to the station.
        if (target.address < 1 || target.address > HighestAddress)
            return OutOfRange("edAdres", "Lok mit Adresse", 1, HighestAddress);
    } else {
        if (!ReadNumber(address, 1, HighestAddress, target.address))
            return OutOfRange("edAdres", "Adresse", 1, HighestAddress);
        // No loco record stands behind a typed address, so there is no speed step kind to look up
        // and a fixed one is used.
        target.decoderKind = BareAddressKind;
    }
    if (!ReadNumber(cv, 1, HighestCv, target.cv)) return OutOfRange("edCV", "CV", 1, HighestCv);
    return target;
}

// Use the value only when no refusal comes back, because the number is parsed into it before its
// range is tested.
Validation LokProgModel::ReadValue(const std::string& text, int& value) {
    if (!ReadNumber(text, 0, HighestValue, value))
        return OutOfRange("edProgCVwaarde", "Wert", 0, HighestValue);
    return std::nullopt;
}

std::string LokProgModel::Write(int slot, const CvTarget& target, int value) {
    const int result = station_.WriteCv(slot, target.address, target.decoderKind, target.cv,
                                        value);
    return result == 0 ? Written : station_.ErrorText(slot);
}

std::string LokProgModel::Read(int slot, const CvTarget& target) {
    // The order matters: without a reader no request goes out, as its answer could not be
    // received. A request that failed returns its error text before the wait for an answer begins.
    if (!station_.HasRailComReader()) return NoReader;
    if (station_.ReadCv(slot, target.address, target.decoderKind, target.cv) != 0)
        return station_.ErrorText(slot);
    int value = 0;
    if (!station_.AwaitCvAnswer(value)) return NoAnswer;
    return std::to_string(value);
}

namespace {

// A slot out of range and a slot without a station both give nullptr. The pointer is loaded afresh
// on each call, since a station can go away between two of them.
TInterface* StationOf(int slot) {
    if (slot < 0 || slot >= StationSlotCount) return nullptr;
    return Interface[static_cast<size_t>(slot)].load();
}

// Programming on the main track, as the driver's ReadCv and WriteCv flag it.
constexpr bool OnMain = true;
// A result for a slot whose station went away meanwhile.
constexpr int NoStation = ENODEV;

}  // namespace

bool ConnectedStationsProgramming::IsConnected(int slot) const {
    return StationOf(slot) != nullptr;
}

int ConnectedStationsProgramming::WriteCv(int slot, int address, int decoderKind, int cv,
                                          int value) {
    TInterface* station = StationOf(slot);
    return station ? station->WriteCv(address, decoderKind, cv, OnMain, value) : NoStation;
}

int ConnectedStationsProgramming::ReadCv(int slot, int address, int decoderKind, int cv) {
    TInterface* station = StationOf(slot);
    int ignored = 0;  // the value comes through the RailCom reader
    return station ? station->ReadCv(address, decoderKind, cv, OnMain, ignored) : NoStation;
}

std::string ConnectedStationsProgramming::ErrorText(int slot) const {
    const TInterface* station = StationOf(slot);
    // Without a station the text is that of ENODEV, matching the result WriteCv and ReadCv give in
    // the same case.
    return station ? station->GetErrorText() : std::strerror(NoStation);
}

bool ConnectedStationsProgramming::HasRailComReader() const {
    return RailComReader.load() != nullptr;
}

bool ConnectedStationsProgramming::AwaitCvAnswer(int& value) {
    // Loaded once and kept, so that the test and the call below use the same pointer even if
    // RailComReader changes in between.
    TRAILCOM* reader = RailComReader.load();
    if (reader == nullptr) return false;
    // The reader leaves the value alone when no answer came.
    constexpr int NoValue = -1;
    // 0 is a valid CV value, so the marker has to be a number no CV can hold. If it is still there
    // after the call, no answer came.
    value = NoValue;
    reader->LeesCV(value);
    return value != NoValue;
}
