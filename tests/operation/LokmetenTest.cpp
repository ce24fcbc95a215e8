/*
 * Drives LocoMeasuring from plan to result on a simulated track with a hand-moved clock. A run
 * command to FakeLoco reaches FakeStretch through the onRun hook, which queues sensor changes;
 * RunToEnd then advances the clock, delivers the changes that are due and ticks the measurement,
 * which answers with its next command. The tacho and rail speed tests hand in a fake device that
 * supplies the readings instead. Tests that run a measurement choose the method first, then call
 * Plan, then Start, and read speeds, mask and error after it has stopped.
 */
#include "operation/Lokmeten.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "operation/Lok.h"
#include "platform/Clock.h"

namespace {

constexpr int Left = 10;
constexpr int Middle = 11;
constexpr int Right = 12;
// At 1:87, 1 mm/s on the track is 0.0036 * 87 = 0.3132 scale km/h. The expected speeds of the
// stretch and rail speed tests follow from this factor.
constexpr int Scale = 87;

// Keeps the commands in order, so the last entry tells whether the loco was left standing. The
// step is stored before onRun is called, so a hook or device that looks at the steps already sees
// the new one.
struct FakeLoco : MeasuringLoco {
    void RunAt(int step) override {
        steps.push_back(step);
        if (onRun) onRun(step, direction);
    }
    void SetDirection(int d) override {
        direction = d;
        // A direction change counts as a halt: the last step becomes 0 until the next RunAt. The
        // hook is not called here, so no sensor changes are queued.
        steps.push_back(0);
    }
    int direction = -1;
    std::vector<int> steps;
    std::function<void(int step, int direction)> onRun;
};

// The measuring stretch: left end, middle and right end sensor. Direction 0 runs toward the
// right end. A run from an end passes the middle 100 ms after starting and reaches the other
// end `travelMs` later; a run from the middle leaves it at once and, when `seekFindsEnd`,
// lands on the end it runs to.
class FakeStretch {
  public:
    FakeStretch(LocoMeasuring& measuring, ManualClock& clock, FakeLoco& loco)
        : measuring_(measuring), clock_(clock) {
        // A test that assigns its own onRun cuts this link: the stretch then queues nothing and
        // RunToEnd merely moves the clock and ticks.
        loco.onRun = [this](int step, int direction) { Run(step, direction); };
        // The loco starts on the middle sensor, which makes the first run a seek toward an end.
        on_[Middle] = true;
    }

    // Time from the middle sensor to the far end. Since the tests give the stretch length as 100
    // cm, 2000 ms means 50 cm/s.
    int travelMs = 2000;
    bool seekFindsEnd = true;

    // A sensor without an entry counts as free; the lookup must not insert one because the method
    // is const.
    bool On(int sensor) const { return on_.count(sensor) != 0 && on_.at(sensor); }

    // Ticks until the measurement ends; false when it hangs.
    bool RunToEnd(int stepMs = 10) {
        // The cap turns a measurement that waits for a missing event into a failed test instead of
        // an endless loop. At 10 ms per tick it allows 1000 simulated seconds.
        for (int i = 0; i < 100000 && measuring_.Running(); ++i) {
            clock_.Advance(stepMs);
            // The front of the queue is looked up anew each round, because delivering one change
            // can make the loco run and queue more.
            while (!events_.empty() && events_.begin()->first <= clock_.Now()) {
                // The pair is copied out before the erase, and the erase comes before the
                // callback, which may itself add events to the map.
                const auto [sensor, on] = events_.begin()->second;
                events_.erase(events_.begin());
                // Stored before the callback so that a query through the sensor function in
                // Devices agrees with the change being reported.
                on_[sensor] = on;
                measuring_.OnSensorChanged(sensor, on);
            }
            measuring_.Tick();
        }
        return !measuring_.Running();
    }

  private:
    void At(int64_t delay, int sensor, bool on) {
        // Entries with the same time keep their insertion order. With travelMs 0 the middle and
        // the far end both fall due after 100 ms, and the middle is still reported first.
        events_.emplace(clock_.Now() + delay, std::make_pair(sensor, on));
    }
    void Run(int step, int direction) {
        // A stop queues nothing, but changes queued by an earlier run stay and are delivered when
        // due.
        if (step == 0) return;
        const int target = direction == 0 ? Right : Left;
        const int from = direction == 0 ? Left : Right;
        // The middle sensor being occupied is what marks a run from the middle. The end is
        // reported after 5 ms and the middle clears after 10, so with 10 ms ticks both arrive
        // before the same Tick, end first.
        if (On(Middle)) {
            At(10, Middle, false);
            if (seekFindsEnd) At(5, target, true);
            return;
        }
        // The loco is taken to stand on the end it runs away from. With 10 ms ticks the middle is
        // reported 100 ms and the far end 2100 ms after the start, so the measured difference is
        // exactly travelMs.
        At(50, from, false);
        At(100, Middle, true);
        At(150, Middle, false);
        At(100 + travelMs, target, true);
    }

    LocoMeasuring& measuring_;
    ManualClock& clock_;
    std::map<int, bool> on_;
    std::multimap<int64_t, std::pair<int, bool>> events_;
};

// The members are declared in dependency order: measuring refers to settings and clock, and
// stretch refers to measuring, clock and loco.
class Measuring : public testing::Test {
  protected:
    Measuring() {
        settings.LeftSensor = Left;
        settings.MiddleSensor = Middle;
        settings.RightSensor = Right;
        settings.StretchLength = 100;
        // A factor of 1 makes the fake tacho's count come out directly as the speed, as in 28 * 5
        // = 140.
        settings.PulseFactor = 1.0;
    }
    LocoMeasuring::Devices Devices(TachoMeter* tacho = nullptr, RailSpeedUnit* unit = nullptr) {
        // The tacho and the rail speed unit stay null unless a test passes one. The sensor
        // function asks the stretch at the moment of the call, so it follows the changes delivered
        // by RunToEnd.
        return {&loco, tacho, unit, [this](int sensor) { return stretch.On(sensor); }};
    }

    // The tests change this record after measuring has been built from it, so they rely on
    // measuring seeing those later changes.
    MeasuringSettingsRecord settings;
    ManualClock clock{1000};
    LocoMeasuring measuring{settings, clock};
    FakeLoco loco;
    FakeStretch stretch{measuring, clock, loco};
};

TEST_F(Measuring, TheStretchTurnsTheTimeBetweenTheSensorsIntoScaleKmh) {
    settings.Method = LocoMeasuring::Stretch;
    measuring.Plan(14);
    ASSERT_TRUE(measuring.Start(Devices(), {}, 1, false, Scale));
    ASSERT_TRUE(stretch.RunToEnd());
    ASSERT_EQ(measuring.Error(), 0);
    // 100 cm in 2000 ms: 50 cm/s, 156.6 scale km/h at 1:87, truncated.
    for (int direction : {0, 1}) {
        for (int entry = 1; entry <= 15; ++entry)
            EXPECT_EQ(measuring.Speeds(direction)[entry], 156);
        // Bit n stands for entry n, so 0xFFFE marks entries 1 to 15 and leaves out entry 0, the
        // standstill.
        EXPECT_EQ(measuring.MeasuredMask(direction), 0xFFFEu);
    }
    EXPECT_EQ(loco.steps.back(), 0);
    EXPECT_EQ(loco.direction, 1);  // back to the middle
}

// In fast mode a point is run in one direction and its speed is used for both. Halving travelMs
// gives 100 cm/s, which is 313.2 scale km/h and truncates to 313.
TEST_F(Measuring, FastRunsEachPointOnceAndFillsBothDirections) {
    settings.Method = LocoMeasuring::Stretch;
    stretch.travelMs = 1000;
    measuring.Plan(28);
    ASSERT_TRUE(measuring.Start(Devices(), {}, 1, true, Scale));
    ASSERT_TRUE(stretch.RunToEnd());
    ASSERT_EQ(measuring.Error(), 0);
    std::vector<int> runs;
    // Stops and direction changes are stored as 0, so filtering them out leaves the real runs.
    // Index 0 is the seek, index i from 1 to 14 is step 2 * i, and index 15 is the return.
    for (int step : loco.steps)
        if (step > 0) runs.push_back(step);
    // The seek, 14 points at steps 2 .. 28, the return.
    ASSERT_EQ(runs.size(), 16u);
    EXPECT_EQ(runs[1], 2);
    EXPECT_EQ(runs[14], 28);
    EXPECT_EQ(measuring.Speeds(0), measuring.Speeds(1));
    EXPECT_EQ(measuring.Speeds(0)[28], 313);
    // Odd steps are not run but interpolated: entry 27 lies between 26 and 28, both 313, and entry
    // 1 between 0 and 313, giving 156.
    EXPECT_EQ(measuring.Speeds(0)[27], 313);
    EXPECT_EQ(measuring.Speeds(0)[1], 156);  // half of step 2
}

TEST_F(Measuring, ALocoOnNeitherEndSensorFailsAndStops) {
    settings.Method = LocoMeasuring::Stretch;
    // The seek then clears the middle sensor without occupying an end, so the loco's position is
    // unknown and nothing may be marked as measured.
    stretch.seekFindsEnd = false;
    measuring.Plan(14);
    ASSERT_TRUE(measuring.Start(Devices(), {}, 1, false, Scale));
    ASSERT_TRUE(stretch.RunToEnd());
    EXPECT_EQ(measuring.Error(), LocoMeasuring::Stopped);
    EXPECT_EQ(loco.steps.back(), 0);
    EXPECT_EQ(measuring.MeasuredMask(0) | measuring.MeasuredMask(1), 0u);
}

TEST_F(Measuring, AStretchTimeOfNothingFails) {
    settings.Method = LocoMeasuring::Stretch;
    // Middle and far end are reported at the same clock time. A time of 0 ms gives no speed, so
    // the measurement must fail rather than divide by it.
    stretch.travelMs = 0;
    measuring.Plan(14);
    ASSERT_TRUE(measuring.Start(Devices(), {}, 1, false, Scale));
    ASSERT_TRUE(stretch.RunToEnd());
    EXPECT_EQ(measuring.Error(), LocoMeasuring::Stopped);
}

// Derives its count from the loco's last command, so the reading follows the step being measured
// and is 0 after a halt or direction change.
struct FakeTacho : TachoMeter {
    explicit FakeTacho(FakeLoco& loco) : loco(loco) {}
    int ReadTachoVersion(std::string& text) override {
        text = "V1.2";
        return 0;
    }
    int SumTachoCounts(int32_t& total, int reports) override {
        EXPECT_EQ(reports, 1);
        const int step = loco.steps.empty() ? 0 : loco.steps.back();
        // The read counter advances only when unstable is set, because the test of that flag comes
        // first. Then every third reading is 3 higher, so three readings in a row at one step
        // cannot agree.
        total = step * 5 + (unstable && (++reads % 3 == 0) ? 3 : 0);
        return 0;
    }
    FakeLoco& loco;
    bool unstable = false;
    int reads = 0;
};

TEST_F(Measuring, TheTachoMeasuresEveryPointUpToTheTopStep) {
    settings.Method = LocoMeasuring::Tacho;
    FakeTacho tacho(loco);
    std::string caption;
    LocoMeasuring::Display display;
    display.caption = [&](const std::string& text) { caption = text; };
    measuring.Plan(28);
    ASSERT_TRUE(measuring.Start(Devices(&tacho), display, 1, false, Scale));
    ASSERT_TRUE(stretch.RunToEnd(100));
    ASSERT_EQ(measuring.Error(), 0);
    EXPECT_EQ(caption, "Lok einmessen mit CdB TachoMesser Version: V1.2");
    for (int direction : {0, 1}) {
        EXPECT_EQ(measuring.Speeds(direction)[28], 140);
        EXPECT_EQ(measuring.Speeds(direction)[27], 135);
        EXPECT_EQ(measuring.Speeds(direction)[2], 10);
        // Bits 2, 4 and so on up to 28 are set: only steps that were really run count as measured.
        // Entry 27 is the mean of 130 and 140 and has no bit.
        EXPECT_EQ(measuring.MeasuredMask(direction), 0x15555554u);
    }
    EXPECT_EQ(loco.steps.back(), 0);
}

TEST_F(Measuring, UnsteadyTachoReadingsFailWith167) {
    settings.Method = LocoMeasuring::Tacho;
    FakeTacho tacho(loco);
    tacho.unstable = true;
    measuring.Plan(14);
    ASSERT_TRUE(measuring.Start(Devices(&tacho), {}, 1, false, Scale));
    ASSERT_TRUE(stretch.RunToEnd(100));
    EXPECT_EQ(measuring.Error(), LocoMeasuring::TachoUnstable);
    // The measurement gives up after a limited number of readings instead of trying forever; the
    // loco must be stopped on this path too.
    EXPECT_EQ(tacho.reads, 30);
    EXPECT_EQ(loco.steps.back(), 0);
}

struct FakeRailSpeed : RailSpeedUnit {
    int SendRailSpeedText(const std::string& text) override {
        texts.push_back(text);
        return 0;
    }
    // A report is handed out once. Until a new one is set the call returns false and leaves speed
    // untouched.
    bool TakeRailSpeedReport(int& speed) override {
        if (!report) return false;
        speed = *report;
        report.reset();
        return true;
    }
    std::vector<std::string> texts;
    std::optional<int> report;
};

TEST_F(Measuring, RailSpeedReportsAreRoundedToScaleKmh) {
    settings.Method = LocoMeasuring::RailSpeed;
    FakeRailSpeed unit;
    // This replaces the stretch's hook, so no sensor changes occur and the run advances on the
    // reports alone. Stops must not produce a report.
    loco.onRun = [&](int step, int) {
        if (step > 0) unit.report = 500;
    };
    measuring.Plan(28);
    ASSERT_TRUE(measuring.Start(Devices(nullptr, &unit), {}, 3, false, Scale));
    ASSERT_TRUE(stretch.RunToEnd());
    ASSERT_EQ(measuring.Error(), 0);
    ASSERT_FALSE(unit.texts.empty());
    EXPECT_EQ(unit.texts.front(), "Lok   3: FS   2");
    EXPECT_EQ(unit.texts.back(), "Quorailixcenter");
    // 500 mm/s: 156.6 scale km/h at 1:87, rounded.
    EXPECT_EQ(measuring.Speeds(1)[28], 157);
    EXPECT_EQ(measuring.Speeds(0)[2], 157);

    LocoRecord record;
    // The highest bit lies outside the entries of this run. CopyInto has to add its bits to the
    // mask: 0x80000000 with 0x15555554 gives 0x95555554.
    record.MeasuredMask = 0x80000000u;
    const LocoRecord before = record;
    measuring.CopyInto(record);
    EXPECT_EQ(record.MeasuredMask, 0x95555554u);
    EXPECT_EQ(record.Profiles[1][28], 157);
    // Halfway between 0 and 157 is 78.5, stored as 78.
    EXPECT_EQ(record.Profiles[0][1], 78);                       // interpolated from entry 0
    EXPECT_EQ(record.Profiles[0][29], before.Profiles[0][29]);  // beyond the run: kept
}

TEST_F(Measuring, A127StepDecoderFillsEntriesOneToFifteen) {
    settings.Method = LocoMeasuring::RailSpeed;
    FakeRailSpeed unit;
    loco.onRun = [&](int step, int) {
        if (step > 0) unit.report = step * 10;
    };
    // With 127 steps the entries lie four steps apart, so entry 1 is step 4 and entry 15 is step
    // 60. 600 mm/s is 187.9 scale km/h, rounded to 188.
    measuring.Plan(127);
    ASSERT_TRUE(measuring.Start(Devices(nullptr, &unit), {}, 1, false, Scale));
    ASSERT_TRUE(stretch.RunToEnd());
    ASSERT_EQ(measuring.Error(), 0);
    EXPECT_EQ(unit.texts[0], "Lok   1: FS   4");

    LocoRecord record;
    const LocoRecord before = record;
    measuring.CopyInto(record);
    EXPECT_EQ(record.MeasuredMask, 0xFFFEu);
    // Entry 15 is step 60: 600 mm/s.
    EXPECT_EQ(record.Profiles[0][15], 188);
    EXPECT_EQ(record.Profiles[0][16], before.Profiles[0][16]);
}

// Without a completed run CopyInto must leave both the mask and the profile as they were, or an
// existing calibration would be lost.
TEST_F(Measuring, WithoutAMeasurementTheProfileKeepsItsCalibration) {
    LocoRecord record;
    record.MeasuredMask = 0x6;
    record.Profiles[0][2] = 33;
    const LocoRecord before = record;
    measuring.CopyInto(record);
    EXPECT_EQ(record.MeasuredMask, before.MeasuredMask);
    EXPECT_EQ(record.Profiles, before.Profiles);
}

TEST_F(Measuring, WithoutAUconStationRailSpeedFailsWith2) {
    settings.Method = LocoMeasuring::RailSpeed;
    EXPECT_FALSE(measuring.Start(Devices(), {}, 1, false, Scale));
    EXPECT_EQ(measuring.Error(), LocoMeasuring::NoRailSpeedStation);
    // The missing device is noticed before the loco receives a command.
    EXPECT_TRUE(loco.steps.empty());
}

TEST_F(Measuring, AbortingMidRunStopsTheLoco) {
    settings.Method = LocoMeasuring::RailSpeed;
    FakeRailSpeed unit;
    measuring.Plan(14);
    ASSERT_TRUE(measuring.Start(Devices(nullptr, &unit), {}, 1, false, Scale));
    // The clock is moved by hand and the unit has no report, so after one simulated second the
    // measurement is still waiting at its first point, step 1.
    for (int i = 0; i < 100; ++i) {
        clock.Advance(10);
        measuring.Tick();
    }
    ASSERT_TRUE(measuring.Running());
    ASSERT_EQ(loco.steps.back(), 1);
    // Abort takes effect inside the call, whereas RequestStop in the next test is carried out by
    // the following Tick.
    measuring.Abort();
    EXPECT_FALSE(measuring.Running());
    EXPECT_EQ(measuring.Error(), LocoMeasuring::Stopped);
    EXPECT_EQ(loco.steps.back(), 0);
}

TEST_F(Measuring, AStopRequestEndsTheRunAtItsNextStep) {
    settings.Method = LocoMeasuring::RailSpeed;
    FakeRailSpeed unit;
    measuring.Plan(14);
    ASSERT_TRUE(measuring.Start(Devices(nullptr, &unit), {}, 1, false, Scale));
    measuring.RequestStop();
    EXPECT_FALSE(measuring.Tick());
    EXPECT_EQ(measuring.Error(), LocoMeasuring::Stopped);
    EXPECT_EQ(loco.steps.back(), 0);
}

struct PulseRow {
    int sensor;
    double mmPerPulse;
    double factor;
};
class PulseFactors : public testing::TestWithParam<PulseRow> {};

// The factor turns pulses per second into scale km/h: scale * millimetres per pulse * 0.0036.
// Sensors 0 and 1 have a fixed pulse length and ignore the 7.0 passed in; sensor 2 uses its
// argument, giving 87 * 2.5 * 0.0036 = 0.783.
TEST_P(PulseFactors, ComeFromTheSensorsPulseLength) {
    EXPECT_NEAR(LocoMeasuring::PulseFactor(GetParam().sensor, GetParam().mmPerPulse, Scale),
                GetParam().factor, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sensors, PulseFactors,
                         testing::Values(PulseRow{0, 7.0, 87 * 0.1099 * 0.0036},  // "Bima"
                                         PulseRow{1, 7.0, 87 * 4.712 * 0.0036},   // "Märklin"
                                         PulseRow{2, 2.5, 87 * 2.5 * 0.0036}));   // "Sonstiger"

}  // namespace
