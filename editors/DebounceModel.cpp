/*
 * Translates between the sensor store's filter bytes and the dialog's texts, where an empty text
 * stands for MELD::DefaultFilter in both directions. Apply checks the whole list before its first
 * write, so a bad text near the end cannot leave the earlier ones stored.
 */
#include "editors/DebounceModel.h"

#include <algorithm>

#include "editors/TypedNumber.h"
#include "model/Meld.h"

namespace {

// The stored byte of a typed value; false for a text that is no value 0 to 250.
bool ReadValue(const std::string& text, uint8_t& value) {
    if (WithoutBlanks(text).empty()) {
        value = MELD::DefaultFilter;
        return true;
    }
    int number = 0;
    if (!ReadWholeNumber(text, number) || number < 0 || number > DebounceModel::Highest)
        return false;
    value = static_cast<uint8_t>(number);
    return true;
}

}  // namespace

int DebounceModel::SensorRows() const {
    int end = 0;
    for (int b = 0; b < MELD::BusCount; ++b) {
        const SensorBus bus = sensors_.GetBus(b);
        // A bus with a negative Source does not count. One that starts at byte 4 with 2 bytes
        // gives 8 * (4 + 2) = 48 rows, including any gap below it.
        if (bus.Source >= 0) end = std::max(end, 8 * (bus.FirstByte + bus.ByteCount));
    }
    return std::min(end, SensorCount);
}

std::vector<std::string> DebounceModel::Load() const {
    std::vector<std::string> texts(SensorRows());
    for (size_t s = 0; s < texts.size(); ++s) {
        const uint8_t value = sensors_.GetFilter(static_cast<int>(s));
        if (value != MELD::DefaultFilter) texts[s] = std::to_string(value);
    }
    return texts;
}

Validation DebounceModel::Validate(const std::vector<std::string>& texts) {
    for (size_t s = 0; s < texts.size(); ++s) {
        uint8_t value = 0;
        if (!ReadValue(texts[s], value))
            return Refusal{"sgFilterWaarden", "Melder " + std::to_string(s + 1),
                           "leer oder 0 bis " + std::to_string(Highest)};
    }
    return std::nullopt;
}

Validation DebounceModel::Apply(const std::vector<std::string>& texts) {
    if (Validation refusal = Validate(texts)) return refusal;
    for (size_t s = 0; s < texts.size() && s < size_t{SensorCount}; ++s) {
        uint8_t value = 0;
        // The result needs no check, as Validate has already read the same text.
        ReadValue(texts[s], value);
        sensors_.SetFilter(static_cast<int>(s), value);
    }
    return std::nullopt;
}
