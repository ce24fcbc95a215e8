// A loco's speed profile: conversions between steps, scale km/h and model cm/s through the
// table of the current speed's direction, the ramp steps and their times, and the profile
// learnt from speeds measured on the layout.

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "model/Blok.h"
#include "model/Log.h"
#include "operation/Lok.h"

namespace {

// Decoders with more steps than profile entries keep one entry for every four steps.
constexpr int StepsPerFineEntry = 4;
constexpr int LastEntry = ProfileEntryCount - 1;
// A braking train slower than this stands; its next step is sent at once.
constexpr double StandingCmPerSec = 0.1;
// The deceleration is re-aimed only while more than this is left to the stop point.
constexpr float ReaimAboveCm = 1.0f;
// How far ahead of now the next ramp step is looked for.
constexpr double LookAheadSeconds = 0.2;
// Without a measured profile a ramp step lasts this long per unit of mass.
constexpr int32_t RampMsPerMass = 100;

bool HasFineSteps(int highestStep) {
    return highestStep >= ProfileEntryCount;
}

// How far one ramp step moves without a measured profile, or when a step time is computed.
int RampStride(int highestStep) {
    return HasFineSteps(highestStep) ? StepsPerFineEntry : 1;
}

// The last profile entry that holds a speed of the decoder.
int LastUsedEntry(int highestStep) {
    return std::clamp(highestStep, 0, LastEntry);
}

int CurrentDirection(const LocoRecord& record) {
    return (record.CurrentSpeed & SpeedDirectionBit) != 0 ? 1 : 0;
}

const SpeedProfile& CurrentProfile(const LocoRecord& record) {
    return record.Profiles[CurrentDirection(record)];
}

// Truncated toward zero and saturated, so that no speed a float can hold is undefined.
int TruncatedInt(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

double KmhToCmPerSec(double kmh) {
    return kmh * 1000 / (36.0 * ModelScale());
}

int CmPerSecToKmh(double cmPerSec) {
    return TruncatedInt(cmPerSec * 36.0 * ModelScale() / 1000);
}

int ProfileKmh(const SpeedProfile& profile, int highestStep, int step) {
    step &= SpeedStepBits;
    if (!HasFineSteps(highestStep)) return profile[std::min(step, LastEntry)];
    const int entry = step / StepsPerFineEntry;
    // Steps 124 to 127 lie at or past the last entry and take its speed.
    if (entry >= LastEntry) return profile[LastEntry];
    const int low = profile[entry];
    return low + (step % StepsPerFineEntry) * (profile[entry + 1] - low) / StepsPerFineEntry;
}

int ProfileStep(const SpeedProfile& profile, int highestStep, int kmh) {
    if (kmh == 0) return 0;
    const int searched = std::min(highestStep, ProfileEntryCount);
    int i = 0;
    while (i < searched && profile[i] < kmh)
        ++i;
    if (!HasFineSteps(highestStep)) {
        // The nearer of the two steps; half-way takes the upper one.
        if (i > 0 && i < searched && kmh < profile[i] - (profile[i] - profile[i - 1]) / 2)
            return i - 1;
        return i;
    }
    if (i == 0) return 0;
    if (i == searched) return highestStep;
    const int base = profile[i - 1];
    const int difference = profile[i] - base;
    for (int q = 0; q < StepsPerFineEntry; ++q) {
        if (kmh < base + (q + 1) * difference / StepsPerFineEntry)
            return StepsPerFineEntry * (i - 1) + q;
    }
    return StepsPerFineEntry * i;
}

// Entries strictly between `from` and `to` on the straight line between those two.
void FillLine(SpeedProfile& profile, int from, int to) {
    const int low = profile[from];
    const int rise = profile[to] - low;
    for (int m = from + 1; m < to; ++m)
        profile[m] = static_cast<uint16_t>(low + rise * (m - from) / (to - from));
}

bool IsMeasured(uint32_t mask, int entry) {
    return (mask & (1u << entry)) != 0;
}

// Entry k takes the measured speed; the entries up to the nearest measured ones on either
// side (entry 0 below, the last used entry above) follow on straight lines.
void LearnEntry(SpeedProfile& profile, uint32_t& measuredMask, int k, int lastEntry, int kmh) {
    profile[k] =
        static_cast<uint16_t>(std::clamp(kmh, 0, int(std::numeric_limits<uint16_t>::max())));
    profile[0] = 0;
    measuredMask |= 1u << k;
    int below = k - 1;
    while (below > 0 && !IsMeasured(measuredMask, below))
        --below;
    FillLine(profile, below, k);
    if (k >= lastEntry) return;
    int above = k + 1;
    while (above < lastEntry && !IsMeasured(measuredMask, above))
        ++above;
    FillLine(profile, k, above);
}

}  // namespace

int TLoks::StepToKmh(int loco, int step) const {
    const LocoRecord* record = GetRecord(loco);
    return record != nullptr ? ProfileKmh(CurrentProfile(*record), MaxSpeedStep(loco), step) : 0;
}

int TLoks::KmhToStep(int loco, int kmh) const {
    const LocoRecord* record = GetRecord(loco);
    return record != nullptr ? ProfileStep(CurrentProfile(*record), MaxSpeedStep(loco), kmh) : 0;
}

double TLoks::StepToCmPerSec(int loco, int step) const {
    return KmhToCmPerSec(StepToKmh(loco, step));
}

int TLoks::GetLocoSpeedKmh(int loco) const {
    return StepToKmh(loco, GetLocoSpeed(loco));
}

int TLoks::GetLocoSpeedCmPerSec(int loco) const {
    return TruncatedInt(StepToCmPerSec(loco, GetLocoSpeed(loco)));
}

void TLoks::SetRequestedSpeedKmh(int loco, int kmh) {
    LocoRecord* record = CommandedRecord(loco);
    if (record == nullptr || record->Decoder == DECODER_FUNCTION) return;
    int step = -1;
    if (kmh >= 0) {
        kmh = std::min(kmh, int(record->MaxSpeed));
        step = KmhToStep(loco, kmh);
        std::lock_guard guard(LocoLock);
        record->RequestedSpeed =
            static_cast<uint8_t>((record->RequestedSpeed & SpeedDirectionBit) | step);
    }
    Logger.LogPrint(LOG_LOK, "Lok %d eingegebene Geschwindigkeit %d (=%d)", loco + 1, kmh, step);
}

bool TLoks::BepaalNieuweSnelheid(int loco, int target, int& current, int lowestMovingStep,
                                 int32_t elapsedMs) {
    LocoRecord* record = GetRecord(loco);
    if (record == nullptr) return current == target;
    const int highest = MaxSpeedStep(loco);
    const float acceleration = record->Acceleration;
    record->PreviousStep = static_cast<uint16_t>(current);

    int step;
    if (record->MeasuredMask != 0) {
        const double oldCmPerSec = StepToCmPerSec(loco, current);
        const double newCmPerSec =
            std::max(0.0, oldCmPerSec + acceleration * static_cast<double>(elapsedMs) * 0.001);
        step = KmhToStep(loco, CmPerSecToKmh(newCmPerSec));
        // The ramp always moves, however short the time was.
        if (step == current) step = acceleration > 0 ? current + 1 : current - 1;
        step = std::clamp(step, 0, highest);
        Logger.LogPrint(LOG_LOK,
                        "BepaalNieuweSnelheid: Lok %d oudeSnelheid %f cm/s nieuweSnelheid %f "
                        "cm/s (%d) Versnelling %f cm/s2 periode %ld ms",
                        loco + 1, oldCmPerSec, newCmPerSec, step, double(acceleration),
                        long(elapsedMs));
    } else {
        const int stride = RampStride(highest);
        step = current < target ? std::min(current + stride, target)
                                : std::max(current - stride, target);
    }

    // A loco does not move below its lowest moving step: it starts there or stops.
    if (acceleration > 0) {
        step = std::min(std::max(step, lowestMovingStep), target);
    } else {
        if (step < lowestMovingStep) step = 0;
        step = std::max(step, target);
    }
    current = step;
    return current == target;
}

int32_t TLoks::NextRampStepTime(int loco, int32_t now) {
    LocoRecord* record = GetRecord(loco);
    if (record == nullptr) return now;
    const int32_t byMass = now + record->Mass * RampMsPerMass;
    if (record->MeasuredMask == 0) return byMass;

    const int current = record->CurrentSpeed & SpeedStepBits;
    const double cmPerSec = StepToCmPerSec(loco, current);
    const double previousCmPerSec = StepToCmPerSec(loco, record->PreviousStep);
    const int64_t sinceLastStep = std::max<int64_t>(0, int64_t(now) - record->LastRampStepTime);
    record->BrakingDistanceLeft = static_cast<float>(std::max(
        0.0, record->BrakingDistanceLeft - double(sinceLastStep) * previousCmPerSec * 0.001));

    // A computed braking re-aims so that the train still stops at its point.
    if (record->Acceleration < 0 && record->BrakingDistanceLeft > ReaimAboveCm) {
        if (cmPerSec < StandingCmPerSec) return 0;
        record->Acceleration =
            static_cast<float>(-cmPerSec * cmPerSec * 0.5 / record->BrakingDistanceLeft);
    }
    const double acceleration = record->Acceleration;
    if (acceleration == 0 || std::isnan(acceleration)) return byMass;

    const int highest = MaxSpeedStep(loco);
    int step = KmhToStep(loco, CmPerSecToKmh(cmPerSec + acceleration * LookAheadSeconds));
    if (step == current) step += acceleration > 0 ? RampStride(highest) : -RampStride(highest);
    step = std::clamp(step, 0, highest);
    const double delayMs = (StepToCmPerSec(loco, step) - cmPerSec) / acceleration * 1000;
    // A step that is already due is sent at once.
    if (!(delayMs > 0)) return now;
    return static_cast<int32_t>(
        std::min(double(now) + delayMs, double(std::numeric_limits<int32_t>::max())));
}

void TLoks::StoreMeasuredSpeed(int loco, int cmPerSecond, long long measurementStart) {
    LocoRecord* record = GetRecord(loco);
    // A speed that changed during the measurement says nothing about one step.
    if (record == nullptr || record->AutomaticCalibration == 0 ||
        record->SpeedChangeTime >= measurementStart) {
        return;
    }
    {
        std::lock_guard guard(LocoLock);
        const int highest = MaxSpeedStep(loco);
        const int lastEntry = LastUsedEntry(highest);
        int k = record->CurrentSpeed & SpeedStepBits;
        // The nearest entry; steps 126 and 127 belong to the last one.
        if (HasFineSteps(highest)) k = (k + StepsPerFineEntry / 2) / StepsPerFineEntry;
        k = std::min(k, lastEntry);
        if (k > 0) {
            LearnEntry(record->Profiles[CurrentDirection(*record)], record->MeasuredMask, k,
                       lastEntry, CmPerSecToKmh(cmPerSecond));
        }
    }
    if (modified_) modified_();
}
