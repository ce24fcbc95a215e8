#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "model/MeasuringSettings.h"
#include "model/SensorListeners.h"
#include "operation/MeasuringDevices.h"

class Clock;
struct LocoRecord;

// The loco being measured, as the measuring drives it. GUI thread.
class MeasuringLoco {
  public:
    virtual ~MeasuringLoco() = default;
    // At once, without a ramp, also as the requested speed.
    virtual void RunAt(int step) = 0;
    // 0 backward, 1 forward; the loco stops.
    virtual void SetDirection(int direction) = 0;
};

// Loco speed measuring without its window: a step machine that drives the loco through its
// speed steps and records the scale speed reached at each, for both directions. It runs in
// small steps on the GUI thread (Tick, from a window timer) and never waits inside a call
// except in the tacho's own reads. The sensor store's thread reaches it only through
// OnSensorChanged, which sets atomic flags.
class LocoMeasuring : public SensorListener {
  public:
    enum Method { Stretch = 0, Tacho = 1, RailSpeed = 2 };
    enum Error { NoRailSpeedStation = 2, Stopped = 128, TachoUnstable = 167 };
    static constexpr int DirectionPauseMs = 500;
    static constexpr int TachoSettleMs = 2000;
    static constexpr int TachoTurnPauseMs = 5000;
    static constexpr int TachoTries = 10;
    static constexpr int TableSize = 33;
    using Table = std::array<int16_t, TableSize>;

    // What one measurement uses. The loco and the sensor states must outlive it; the tacho
    // and the RailSpeed unit may be absent.
    struct Devices {
        MeasuringLoco* loco = nullptr;
        TachoMeter* tacho = nullptr;
        RailSpeedUnit* railSpeed = nullptr;
        std::function<bool(int sensor)> sensorOn;
    };

    // What the window shows while a measurement runs; each may be empty.
    struct Display {
        std::function<void(const std::string&)> caption;
        std::function<void(const std::string&)> direction;  // "Vorwärts", "Rückwärts"
        std::function<void(int step)> step;                 // the step run now, also progress
        std::function<void(int kmh)> speed;
        std::function<void(int position)> picture;  // 0 left end, 1 middle, 2 right end
    };

    // `middleOccupied` is told on the sensor store's thread whenever the middle sensor comes
    // on, so that the window can offer the start.
    LocoMeasuring(MeasuringSettingsRecord& settings, Clock& clock,
                  std::function<void()> middleOccupied = {});

    // Scale km/h per counted pulse per second, by the pulse sensor: 0 "Bima", 1 "Märklin",
    // 2 "Sonstiger" with its millimetres per pulse.
    static double PulseFactor(int pulseSensor, double millimetresPerPulse, int scale);

    // Points and steps by the loco's highest step: 27 and 28 measure 14 points two entries
    // apart, 127 measures entries 1..15 at steps 4, 8, ..., 60, others entries 1..15.
    void Plan(int highestStep);
    int Points() const { return points_; }
    int EntriesPerPoint() const { return entriesPerPoint_; }
    int StepsPerEntry() const { return stepsPerEntry_; }
    int LastEntry() const { return points_ * entriesPerPoint_; }

    // Starts the method of the settings on the planned points; `locoNumber` is what the
    // RailSpeed module shows. False with Error() when it cannot start.
    bool Start(const Devices& devices, const Display& display, int locoNumber, bool fast,
               int scale);
    // Runs the measurement on as far as it can without waiting; true while it runs.
    bool Tick();
    // Ends a running measurement with error 128 at its next step, as the user's stop does.
    void RequestStop() { stopRequested_ = true; }
    // Ends a running measurement at once: the loco stops, the error becomes 128.
    void Abort();

    bool Running() const { return running_; }
    int Error() const { return error_; }
    const Table& Speeds(int direction) const { return tables_[direction]; }
    uint32_t MeasuredMask(int direction) const { return measured_[direction]; }

    // Copies what this run measured, and the entries it interpolated, into the loco's profile
    // and sets their bits in its measured mask; entries the run did not reach keep theirs.
    void CopyInto(LocoRecord& loco) const;

    // The sensor store's thread.
    void OnSensorChanged(int sensor, bool on) override;

  private:
    enum class StepResult { Done, Wait, Failed };
    using Step = std::function<StepResult()>;

    void Clear();
    void PlanStretch(bool fast, int scale);
    void PlanTacho();
    void PlanRailSpeed(int locoNumber, int scale);
    void Add(Step step) { plan_.push_back(std::move(step)); }
    void AddDirection(int direction);
    void AddPause(int64_t ms);
    void AddWait(std::function<bool()> condition);
    void AddStop() {
        Add([this] {
            devices_.loco->RunAt(0);
            return StepResult::Done;
        });
    }
    StepResult Fail(int error) {
        error_ = error;
        return StepResult::Failed;
    }
    void Record(int direction, int entry, int kmh);
    void Finish();
    void Show(const std::function<void(const std::string&)>& target, const std::string& text) {
        if (target) target(text);
    }

    MeasuringSettingsRecord& settings_;
    Clock& clock_;
    const std::function<void()> onMiddleOccupied_;
    Devices devices_;
    Display display_;
    std::deque<Step> plan_;
    int points_ = 15;
    int entriesPerPoint_ = 1;
    int stepsPerEntry_ = 1;
    std::array<Table, 2> tables_{};
    std::array<uint32_t, 2> measured_{};
    std::array<uint32_t, 2> filled_{};
    int error_ = 0;
    bool running_ = false;
    int64_t timingStart_ = 0;

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> middleOccupied_{false};
    std::atomic<bool> endReached_{false};
    std::atomic<bool> rightFirst_{false};
    std::atomic<int> direction_{1};
};
