/*
 * Measures a loco's scale speed at a row of speed steps, by timing a stretch between sensors,
 * summing tacho pulses or taking a RailSpeed unit's reports. Start turns the chosen method into a
 * queue of small closures; Tick runs them from the front and drops each when it is done, so the
 * planners' order of adding is the order of the run. Plan belongs before Start, because the
 * planners take the point grid from it. Results gather in tables and bit masks for CopyInto, and
 * sensor reports reach the steps only as atomic flags.
 */
#include "operation/Lokmeten.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "operation/Lok.h"
#include "platform/Clock.h"

namespace {

constexpr int SeekStep = 4;    // finding the end the loco stands nearer to
constexpr int ReturnStep = 8;  // back to the middle after the run
constexpr double CmPerSecondToScaleKmh = 0.01 * 3.6;
constexpr double MmPerSecondToScaleKmh = 0.001 * 3.6;

std::string LocoStepText(int loco, int step) {
    char text[32];
    std::snprintf(text, sizeof text, "Lok %3d: FS %3d", loco, step);
    return text;
}

const char* DirectionName(int direction) {
    return direction == 1 ? "Vorwärts" : "Rückwärts";
}

}  // namespace

LocoMeasuring::LocoMeasuring(MeasuringSettingsRecord& settings, Clock& clock,
                             std::function<void()> middleOccupied)
    : settings_(settings), clock_(clock), onMiddleOccupied_(std::move(middleOccupied)) {}

// Millimetres per pulse times pulses per second is mm/s, which 0.0036 turns into km/h. Sensor 1 at
// scale 87 gives 87 * 4.712 * 0.0036, about 1.476. The passed millimetres count only for sensors
// other than 0 and 1.
double LocoMeasuring::PulseFactor(int pulseSensor, double millimetresPerPulse, int scale) {
    constexpr double BimaMmPerPulse = 0.1099;
    constexpr double MaerklinMmPerPulse = 4.712;
    constexpr double MmPerSecondToKmh = 0.0036;
    const double mm = pulseSensor == 0   ? BimaMmPerPulse
                      : pulseSensor == 1 ? MaerklinMmPerPulse
                                         : millimetresPerPulse;
    return scale * mm * MmPerSecondToKmh;
}

// A point's entry is point * entriesPerPoint_, its step entry * stepsPerEntry_: point 14 of a
// 28-step loco is entry 28 at step 28. Entries must stay below 32 to fit the bit masks.
void LocoMeasuring::Plan(int highestStep) {
    const bool twentyEight = highestStep == 27 || highestStep == 28;
    points_ = twentyEight ? 14 : 15;
    entriesPerPoint_ = twentyEight ? 2 : 1;
    stepsPerEntry_ = highestStep == 127 ? 4 : 1;
}

void LocoMeasuring::Clear() {
    for (Table& table : tables_)
        table.fill(0);
    measured_.fill(0);
    filled_.fill(0);
}

// The planners run inside this call and report through error_, so it is cleared first. If one
// fails here it has not reached Clear, and earlier results stay readable.
bool LocoMeasuring::Start(const Devices& devices, const Display& display, int locoNumber, bool fast,
                          int scale) {
    devices_ = devices;
    display_ = display;
    plan_.clear();
    error_ = 0;
    stopRequested_ = false;
    switch (settings_.Method) {
        case Stretch:
            PlanStretch(fast, scale);
            break;
        case Tacho:
            PlanTacho();
            break;
        default:
            PlanRailSpeed(locoNumber, scale);
            break;
    }
    if (error_ != 0) return false;
    running_ = true;
    return true;
}

// Steps that finish at once follow each other within one call; a waiting step stays at the front
// and is asked again next time. The stop request is tested before each step, so it also ends a
// wait.
bool LocoMeasuring::Tick() {
    while (running_) {
        if (stopRequested_) {
            error_ = Stopped;
            Finish();
            break;
        }
        if (plan_.empty()) {
            Finish();
            break;
        }
        const StepResult result = plan_.front()();
        if (result == StepResult::Wait) break;
        if (result == StepResult::Failed) {
            Finish();
            break;
        }
        plan_.pop_front();
    }
    return running_;
}

void LocoMeasuring::Abort() {
    if (!running_) return;
    error_ = Stopped;
    Finish();
}

void LocoMeasuring::Finish() {
    plan_.clear();
    running_ = false;
    devices_.loco->RunAt(0);
}

void LocoMeasuring::AddDirection(int direction) {
    // direction_ is set before the loco turns because OnSensorChanged judges the end sensors by
    // it.
    Add([this, direction] {
        direction_ = direction;
        devices_.loco->SetDirection(direction);
        return StepResult::Done;
    });
    AddPause(DirectionPauseMs);
}

void LocoMeasuring::AddPause(int64_t ms) {
    // The start time lives in the queued closure and is taken when the step first runs; taken
    // while planning, it would let the pause expire during earlier steps.
    Add([this, ms, start = int64_t{-1}]() mutable {
        if (start < 0) start = clock_.Now();
        return clock_.Now() - start >= ms ? StepResult::Done : StepResult::Wait;
    });
}

void LocoMeasuring::AddWait(std::function<bool()> condition) {
    Add([condition = std::move(condition)] {
        return condition() ? StepResult::Done : StepResult::Wait;
    });
}

void LocoMeasuring::Record(int direction, int entry, int kmh) {
    Table& table = tables_[direction];
    table[entry] = static_cast<int16_t>(kmh);
    measured_[direction] |= 1u << entry;
    filled_[direction] |= 1u << entry;
    // The skipped entry becomes the mean of its neighbours, so points must be recorded upwards.
    // Entries 2 and 4 at 10 and 21 make entry 3 (10 + 21) / 2 = 15. Below entry 2 lies entry 0,
    // which Clear left at 0, so entry 1 becomes 5.
    if (entriesPerPoint_ == 2 && entry >= 2) {
        table[entry - 1] = static_cast<int16_t>((table[entry - 2] + table[entry]) / 2);
        filled_[direction] |= 1u << (entry - 1);
    }
    if (display_.speed) display_.speed(kmh);
}

void LocoMeasuring::PlanStretch(bool fast, int scale) {
    Show(display_.caption, "Lok einmessen mit Meldern");
    Clear();
    // The loco starts on the middle sensor; its report may have come before the window.
    middleOccupied_ = settings_.MiddleSensor >= 0 && devices_.sensorOn(settings_.MiddleSensor);
    if (display_.picture) display_.picture(1);
    AddDirection(0);
    Add([this] {
        devices_.loco->RunAt(SeekStep * stepsPerEntry_);
        return StepResult::Done;
    });
    AddWait([this] { return !middleOccupied_; });
    AddStop();
    Add([this] {
        const auto on = [this](int sensor) { return sensor >= 0 && devices_.sensorOn(sensor); };
        if (on(settings_.RightSensor)) {
            rightFirst_ = true;
        } else if (on(settings_.LeftSensor)) {
            rightFirst_ = false;
        } else {
            return Fail(Stopped);
        }
        if (display_.picture) display_.picture(rightFirst_ ? 2 : 0);
        return StepResult::Done;
    });

    // Each point in both directions; fast runs each point once, the directions taking turns,
    // and records the speed for both.
    for (int point = 1, direction = 1; point <= points_;) {
        const int entry = point * entriesPerPoint_;
        const int step = entry * stepsPerEntry_;
        Add([this, direction, step] {
            Show(display_.direction, DirectionName(direction));
            if (display_.step) display_.step(step);
            return StepResult::Done;
        });
        AddDirection(direction);
        // Both flags are cleared so that the waits below answer to this run and not to reports of
        // the previous one.
        Add([this, step] {
            devices_.loco->RunAt(step);
            middleOccupied_ = false;
            endReached_ = false;
            return StepResult::Done;
        });
        AddWait([this] { return middleOccupied_.load(); });
        Add([this] {
            if (display_.picture) display_.picture(1);
            timingStart_ = clock_.Now();
            return StepResult::Done;
        });
        AddWait([this] { return endReached_.load(); });
        // Length * 1000 / ms gives cm/s: 100 cm in 2000 ms is 50 cm/s, times 0.036 and scale 87
        // makes 156.6, cut to 156. An elapsed time of 0 yields no speed and ends the run.
        Add([this, direction, entry, fast, scale] {
            const int64_t elapsed = clock_.Now() - timingStart_;
            if (elapsed <= 0) return Fail(Stopped);
            if (display_.picture) display_.picture(direction == 1 ? 2 : 0);
            const double cmPerSecond = settings_.StretchLength * 1000.0 / elapsed;
            const int kmh = static_cast<int>(cmPerSecond * CmPerSecondToScaleKmh * scale);
            Record(direction, entry, kmh);
            if (fast) Record(1 - direction, entry, kmh);
            return StepResult::Done;
        });
        // The loco first clears the middle sensor, then runs on for a time that grows with the
        // point: 50 ms at point 1, 750 ms at point 15.
        AddWait([this] { return !middleOccupied_; });
        AddPause(point * 50);
        AddStop();
        AddPause(point * 400);
        // Normal runs go 1 forward, 1 backward, 2 forward, so the point rises only after a
        // backward run; fast runs go 1 forward, 2 backward, 3 forward.
        if (fast || direction == 0) ++point;
        direction = 1 - direction;
    }

    AddDirection(1);
    Add([this] {
        middleOccupied_ = false;
        devices_.loco->RunAt(ReturnStep * stepsPerEntry_);
        return StepResult::Done;
    });
    AddWait([this] { return middleOccupied_.load(); });
    AddStop();
}

void LocoMeasuring::PlanTacho() {
    if (devices_.tacho == nullptr) {
        Show(display_.caption, "Lok einmessen mit CdB TachoMesser Fehler: kein Interface");
        return;
    }
    std::string version;
    const int error = devices_.tacho->ReadTachoVersion(version);
    Show(display_.caption, "Lok einmessen mit CdB TachoMesser Version: " + version);
    if (error != 0) {
        error_ = error;
        return;
    }
    Clear();
    for (int direction : {0, 1}) {
        Add([this, direction] {
            Show(display_.direction, DirectionName(direction));
            return StepResult::Done;
        });
        AddDirection(direction);
        for (int point = 1; point <= points_; ++point) {
            const int entry = point * entriesPerPoint_;
            const int step = entry * stepsPerEntry_;
            Add([this, step] {
                devices_.loco->RunAt(step);
                return StepResult::Done;
            });
            AddPause(TachoSettleMs);
            Add([this, direction, entry, step] {
                // Three readings are stable when each lies within 1 of their integer mean: 50, 51,
                // 52 pass, while 50, 50, 53 have mean 51 and are read again. All tries happen
                // within one Tick, up to 30 meter reads.
                for (int attempt = 0; attempt < TachoTries; ++attempt) {
                    std::array<int, 3> readings{};
                    for (int& reading : readings) {
                        int32_t count = 0;
                        const int error = devices_.tacho->SumTachoCounts(count, 1);
                        if (error != 0) return Fail(error);
                        reading = static_cast<int>(count * settings_.PulseFactor + 0.5);
                    }
                    const int mean = (readings[0] + readings[1] + readings[2]) / 3;
                    const bool stable =
                        std::all_of(readings.begin(), readings.end(),
                                    [mean](int r) { return std::abs(r - mean) <= 1; });
                    if (stable) {
                        Record(direction, entry, mean);
                        if (display_.step) display_.step(step);
                        return StepResult::Done;
                    }
                }
                return Fail(TachoUnstable);
            });
        }
        AddStop();
        if (direction == 0) AddPause(TachoTurnPauseMs);
    }
}

void LocoMeasuring::PlanRailSpeed(int locoNumber, int scale) {
    if (devices_.railSpeed == nullptr) {
        Show(display_.caption, "Lok einmessen mit uCon Railspeed Fehler: kein Interface");
        error_ = NoRailSpeedStation;
        return;
    }
    Show(display_.caption, "Lok einmessen mit uCon Railspeed Version: ");
    Clear();
    for (int point = 1; point <= points_; ++point) {
        const int entry = point * entriesPerPoint_;
        const int step = entry * stepsPerEntry_;
        for (int direction : {1, 0}) {
            Add([this, direction, step, locoNumber] {
                devices_.railSpeed->SendRailSpeedText(LocoStepText(locoNumber, step));
                Show(display_.direction, DirectionName(direction));
                if (display_.step) display_.step(step);
                return StepResult::Done;
            });
            AddDirection(direction);
            // A report left from before is taken and dropped ahead of the start, otherwise the
            // next step would record it as this point's speed.
            Add([this, step] {
                int stale = 0;
                devices_.railSpeed->TakeRailSpeedReport(stale);
                devices_.loco->RunAt(step);
                return StepResult::Done;
            });
            // Stays at the front of the queue until a report comes or the run is stopped. 500 mm/s
            // at scale 87 is 156.6, rounded to 157.
            Add([this, direction, entry, scale] {
                int speed = 0;
                if (!devices_.railSpeed->TakeRailSpeedReport(speed)) return StepResult::Wait;
                Record(direction, entry,
                       static_cast<int>(std::lround(speed * MmPerSecondToScaleKmh * scale)));
                return StepResult::Done;
            });
        }
        AddPause(point * 50);
        AddStop();
        AddPause(point * 400);
    }
    Add([this] {
        devices_.railSpeed->SendRailSpeedText("Quorailixcenter");
        return StepResult::Done;
    });
}

// Entries without a filled_ bit keep the profile's old value. Both directions share the one
// MeasuredMask, and only directly measured entries add their bits to it; interpolated ones are
// copied without.
void LocoMeasuring::CopyInto(LocoRecord& loco) const {
    for (int direction : {0, 1}) {
        for (int entry = 0; entry < ProfileEntryCount && entry < TableSize; ++entry) {
            if (filled_[direction] & (1u << entry))
                loco.Profiles[direction][entry] = static_cast<uint16_t>(tables_[direction][entry]);
        }
        loco.MeasuredMask |= measured_[direction];
    }
}

void LocoMeasuring::OnSensorChanged(int sensor, bool on) {
    if (sensor == settings_.MiddleSensor) {
        middleOccupied_ = on;
        if (on && onMiddleOccupied_) onMiddleOccupied_();
        return;
    }
    if (!on) return;
    const int direction = direction_;
    // With rightFirst_ clear, the right sensor ends a forward run and the left one a backward run;
    // with it set, either sensor ends a run in either direction.
    if ((sensor == settings_.RightSensor && (direction == 1 || rightFirst_)) ||
        (sensor == settings_.LeftSensor && (direction == 0 || rightFirst_)))
        endReached_ = true;
}
