// Block speed limits and computed braking: the blocks, the timetable and the macros limit a
// loco's speed block by block, and a block plans the braking that stops its train at a point.
// Both end in a target step for the ramp that the command station's thread runs.

#include <algorithm>
#include <mutex>

#include "model/Log.h"
#include "operation/Lok.h"

namespace {

// A loco slower than this stands and is not braked to a point.
constexpr double StandingCmPerSec = 0.1;
// The deceleration before the brake point when the distance to the stop gives none.
constexpr double DefaultBrakingDeceleration = -100;

const char* BlockSpeedModeText(int mode) {
    switch (mode) {
        case SPEED_ACCELERATE:
            return "Beschleunigen";
        case SPEED_BRAKE:
            return "Bremsen";
        default:
            return "Beide";
    }
}

// The deceleration that stops a train running at `cmPerSec` within `distanceCm`.
double DecelerationOver(double cmPerSec, double distanceCm) {
    return -cmPerSec * cmPerSec * 0.5 / distanceCm;
}

}  // namespace

void TLoks::SetLocoBlock(int loco, int block) {
    LocoRecord* record = GetRecord(loco);
    if (record == nullptr) return;
    std::lock_guard guard(LocoLock);
    record->StopReportBlock = static_cast<int16_t>(block);
}

int TLoks::GetLocoBlock(int loco) const {
    const LocoRecord* record = GetRecord(loco);
    return record != nullptr ? record->StopReportBlock : -1;
}

void TLoks::BaanvakSnelheid(int loco, int kmh, int mode, bool force, bool immediate) {
    LocoRecord* record = CommandedRecord(loco);
    if (record == nullptr) return;
    Logger.LogPrint(LOG_LOK, "[BaanvakSnelheid] (Lok:%d Modus:%s Geschwindigkeit:%d), %d", loco + 1,
                    BlockSpeedModeText(mode), kmh, int(record->RequestedSpeed));
    const bool manual = record->Manual != 0;
    const bool applies =
        mode == SPEED_BRAKE || mode == SPEED_BOTH || (mode == SPEED_ACCELERATE && !manual);
    if (!applies) return;
    // The driver of a loco in manual operation keeps the last word.
    if (manual) force = false;

    const int requested = record->RequestedSpeed & SpeedStepBits;
    if (kmh == RequestedSpeedAgain) {
        SetLocoSpeed(loco, requested, true, immediate);
        return;
    }
    if (kmh == CrawlSpeed) kmh = record->CrawlSpeed;
    int step = KmhToStep(loco, std::min(kmh, int(record->MaxSpeed)));
    if (!force) step = std::min(step, requested);
    SetLocoSpeed(loco, step, force, immediate);
}

bool TLoks::BrakeToStop(int loco, int /*trainNumber*/, int stopCm, int brakeCm, int block) {
    return LaatStoppenOfRemmenInBaanvak(loco, stopCm, brakeCm, 0, block);
}

bool TLoks::BrakeToSpeed(int loco, int /*trainNumber*/, int stopCm, int brakeCm, int kmh,
                         int block) {
    const LocoRecord* record = GetRecord(loco);
    if (kmh == CrawlSpeed && record != nullptr) kmh = record->CrawlSpeed;
    return LaatStoppenOfRemmenInBaanvak(loco, stopCm, brakeCm, kmh, block);
}

bool TLoks::LaatStoppenOfRemmenInBaanvak(int loco, int stopCm, int brakeCm, int kmh, int block) {
    LocoRecord* record = CommandedRecord(loco);
    if (record == nullptr || record->MeasuredMask == 0 || stopCm <= 0) return false;
    const double v = StepToCmPerSec(loco, record->CurrentSpeed);
    if (v < StandingCmPerSec) return false;

    double stop = stopCm;
    if (stop + record->StopCorrection > 0) stop += record->StopCorrection;
    const int32_t now = Now();
    // As if the train had run at its present speed since it entered the block.
    const int64_t enteredAt = blocks_ != nullptr ? blocks_->GetOccupiedSince(block) : now;
    const double run = double(now - enteredAt) * v * 0.001;

    double brakePoint = brakeCm;
    double deceleration = DefaultBrakingDeceleration;
    if (run < brakePoint) {
        if (stop > brakePoint) deceleration = DecelerationOver(v, stop - brakePoint);
    } else if (stop > run) {
        deceleration = DecelerationOver(v, stop - run);
    }
    // A gentler braking begins later, so that the train still stops at its point.
    if (deceleration > GentlestBrakingDeceleration) {
        deceleration = GentlestBrakingDeceleration;
        brakePoint = stop - v * v * 0.5 / -GentlestBrakingDeceleration;
    }
    const double distanceLeft = std::max(0.0, stop - std::max(run, brakePoint));
    const int32_t start =
        run < brakePoint ? now + static_cast<int32_t>((brakePoint - run) * 1000 / v) : now;

    {
        std::lock_guard guard(LocoLock);
        record->Acceleration = static_cast<float>(deceleration);
    }
    SetTargetStep(loco, KmhToStep(loco, kmh), false, false, start,
                  static_cast<float>(distanceLeft));
    Logger.LogPrint(LOG_LOK,
                    "[LaatStoppenOfRemmenInBaanvak]: Block %d Lok %d Bremspunkt %dcm "
                    "Beschleunigung %f Bremsweg %dcm",
                    block + 1, loco + 1, static_cast<int>(brakePoint), deceleration,
                    static_cast<int>(distanceLeft));
    return true;
}
