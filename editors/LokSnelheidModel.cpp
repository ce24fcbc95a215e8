/*
 * Holds a working copy of a loco's speed tables and translates between bars, table entries and
 * speed steps. Load fills the copy, the editing methods change only the copy, and Apply writes it
 * back. The highest step decides the layout: below 15 steps each bar is one entry, from 15 up a
 * bar stands for every second entry, and from 33 up an entry stands for four steps. Both
 * directions share one measured mask, in which the bit number is the entry number.
 */
#include "editors/LokSnelheidModel.h"

#include <algorithm>
#include <charconv>
#include <mutex>

namespace {

constexpr int MaxEntry = ProfileEntryCount - 1;

// The km/h of a row: a text that is no whole number is 0; a number outside 0 to 1000 is
// refused.
bool ReadKmh(const std::string& text, int& kmh) {
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts no leading space, and stop == end rules out trailing text: "12a" becomes
    // 0, while "-5" is read as a number and refused.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    kmh = error == std::errc() && stop == end ? value : 0;
    return kmh >= 0 && kmh <= LokSnelheidModel::MaxTypedKmh;
}

// "ja" counts as a mark; an empty text, "nein" or a text with a space does not.
bool IsMark(const std::string& text) {
    return !text.empty() && text.find_first_of(" nN") == std::string::npos;
}

}  // namespace

void LokSnelheidModel::Load(int loco) {
    loco_ = loco;
    const LocoRecord* record = locos_.GetRecord(loco);
    highestStep_ = locos_.MaxSpeedStep(loco);
    if (record == nullptr) return;
    maxKmh_ = record->MaxSpeed;
    profiles_ = record->Profiles;
    measured_ = record->MeasuredMask;
    calibration_ = record->AutomaticCalibration != 0;
}

int LokSnelheidModel::VisibleBars() const {
    return highestStep_ == 31 || highestStep_ == 127 ? BarCount : BarCount - 2;
}

int LokSnelheidModel::BarEntry(int bar) const {
    if (highestStep_ < 15) return bar;
    // With 28 steps bar 14 is entry 28. Bar 16 would ask for entry 32, and the cap keeps it inside
    // the table.
    return std::min(2 * bar, MaxEntry);
}

int LokSnelheidModel::RowCount() const {
    // 28 steps give 28 rows; 127 steps give 127 / 4 = 31.
    return std::min(highestStep_ < 33 ? highestStep_ : highestStep_ / 4, MaxEntry);
}

int LokSnelheidModel::BarOfEntry(int entry) const {
    for (int bar = 1; bar <= VisibleBars(); ++bar)
        if (BarEntry(bar) == entry) return bar;
    return 0;
}

std::vector<LokSnelheidModel::Row> LokSnelheidModel::Rows(int direction) const {
    std::vector<Row> rows;
    for (int entry = 1; entry <= RowCount(); ++entry) {
        rows.push_back({std::to_string(profiles_[direction][entry]),
                        (measured_ >> entry & 1) != 0 ? "ja" : ""});
    }
    return rows;
}

std::vector<std::pair<int, int>> LokSnelheidModel::BarMoved(
    int bar, const std::array<int, BarCount + 1>& values) const {
    const int entry = BarEntry(bar);
    std::vector<std::pair<int, int>> changes;
    const auto change = [&](int row, int kmh) {
        // With 20 steps, bar 14 means entry 28, which has no row; the caller would find no cell
        // for it.
        if (row >= 1 && row <= RowCount()) changes.emplace_back(row, kmh);
    };
    const int v = values[bar];
    change(entry, v);
    if (highestStep_ < 15) return changes;
    // The entry between this bar's and a neighbour's, when there is one.
    const int previousEntry = bar > 1 ? BarEntry(bar - 1) : 0;
    const int previousValue = bar > 1 ? values[bar - 1] : 0;
    // Bar 3 of a 28-step loco moved to 50 between 41 and 61 gives entry 5 the value 50 - 9 / 2 =
    // 46 and entry 7 the value 50 + 11 / 2 = 55. Below bar 1 the neighbour is entry 0 at 0 km/h.
    if (entry - previousEntry == 2) change(entry - 1, v - (v - previousValue) / 2);
    if (bar < VisibleBars() && BarEntry(bar + 1) - entry == 2)
        change(entry + 1, v + (values[bar + 1] - v) / 2);
    return changes;
}

Validation LokSnelheidModel::CheckRows(const std::vector<Row>& rows) {
    for (size_t r = 0; r < rows.size(); ++r) {
        int kmh = 0;
        if (!ReadKmh(rows[r].kmh, kmh))
            return Refusal{"sgStappen", "kmh in Zeile " + std::to_string(r + 1),
                           "0 bis " + std::to_string(MaxTypedKmh)};
    }
    return std::nullopt;
}

Validation LokSnelheidModel::StoreRows(int direction, const std::vector<Row>& rows) {
    // All rows are checked before the first is written, so a refusal leaves the copy whole.
    if (Validation refusal = CheckRows(rows)) return refusal;
    measured_ = 0;
    for (size_t r = 0; r < rows.size() && r < MaxEntry; ++r) {
        const int entry = static_cast<int>(r) + 1;
        int kmh = 0;
        ReadKmh(rows[r].kmh, kmh);
        profiles_[direction][entry] = static_cast<uint16_t>(kmh);
        if (IsMark(rows[r].measured)) measured_ |= 1u << entry;
    }
    return std::nullopt;
}

void LokSnelheidModel::FillLinear(int direction) {
    measured_ = 0;
    SpeedProfile& table = profiles_[direction];
    table[0] = 0;
    if (highestStep_ <= 0) return;
    // Entries of a 127-step decoder stand for every fourth step.
    const int stepsPerEntry = highestStep_ >= 33 ? 4 : 1;
    // At 120 km/h and 28 steps entry 14 gets 60. With 127 steps the last entry, 31, means step 124
    // and gets 14880 / 127 = 117, just under the maximum.
    for (int entry = 1; entry <= RowCount(); ++entry)
        table[entry] = static_cast<uint16_t>(maxKmh_ * stepsPerEntry * entry / highestStep_);
}

void LokSnelheidModel::CopyOtherDirection(int direction) {
    // Needs direction to be 0 or 1.
    profiles_[direction] = profiles_[1 - direction];
}

void LokSnelheidModel::Apply() {
    LocoRecord* record = locos_.GetRecord(loco_);
    if (record == nullptr) return;
    {
        // The lock covers all three fields, so other holders of LocoLock never see a new table
        // with an old mask.
        std::lock_guard lock(LocoLock);
        record->Profiles = profiles_;
        record->MeasuredMask = measured_;
        record->AutomaticCalibration = calibration_ ? 1 : 0;
    }
    locos_.MarkModified();
}
