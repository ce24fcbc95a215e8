/*
 * Checks the speed profile of a loco, a table per direction that gives the km/h of each entry and
 * through which steps, km/h and model cm/s are converted. The ramp methods BepaalNieuweSnelheid
 * and NextRampStepTime work with these speeds, and StoreMeasuredSpeed writes new values into the
 * table. MeasuredMask has a bit per measured entry; while it is 0 the ramp goes by fixed strides
 * and by Mass, otherwise it can use Acceleration and the model speed. Model speeds depend on the
 * global Options.Scale, so the fixture sets that first.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/SavedGlobals.h"

namespace {

// One loco of a chosen decoder type on the default profile (entry k is 5 k km/h) at scale 87.
class SpeedProfileTest : public testing::Test {
  protected:
    void SetUp() override {
        Options.Scale = 87;
        loco_ = locos_.AddLoco("BR 01", 3, STEPS_DCC28);
        locos_.SetModifiedListener([this] { ++modified_; });
        modified_ = 0;
    }

    LocoRecord& Record() { return *locos_.GetRecord(loco_); }
    void UseDecoder(int decoder) { Record().Decoder = static_cast<uint8_t>(decoder); }

    SavedValue<OPTIES> savedOptions_{Options};
    TLoks locos_;
    int loco_ = 0;
    int modified_ = 0;
};

enum class Conversion { StepToKmh, KmhToStep };

// With 28 steps, step k is entry k and the nearest entry wins: 12 km/h is below 12.5, half-way
// between steps 2 and 3, so it gives 2. With 127 steps the entries lie four steps apart: step 6 is
// half-way between 5 km/h at step 4 and 10 km/h at step 8, and 7.5 is cut to 7. Back again, 7 km/h
// lies at 5.6 and gives step 6. Speeds above the last entry give the highest step.
TEST_F(SpeedProfileTest, StepsAndKmhConvertThroughTheProfile) {
    struct Case {
        const char* name;
        int decoder;
        Conversion conversion;
        int value, expected;
    };
    const Case cases[] = {
        {"below half-way takes the lower step", DECODER_DCC28, Conversion::KmhToStep, 12, 2},
        {"past half-way takes the upper step", DECODER_DCC28, Conversion::KmhToStep, 13, 3},
        {"above the table the highest step", DECODER_DCC28, Conversion::KmhToStep, 200, 28},
        {"standing", DECODER_DCC28, Conversion::KmhToStep, 0, 0},
        {"14 steps end at 14", DECODER_MM14, Conversion::KmhToStep, 200, 14},
        {"an entry of 28 steps", DECODER_DCC28, Conversion::StepToKmh, 17, 85},
        {"the step's own bits only", DECODER_DCC28, Conversion::StepToKmh, 0x80 | 17, 85},
        {"127 steps between entries", DECODER_DCC128, Conversion::StepToKmh, 6, 7},
        {"127 steps on an entry", DECODER_DCC128, Conversion::StepToKmh, 8, 10},
        {"127 steps at the last entry", DECODER_DCC128, Conversion::StepToKmh, 124, 155},
        {"127 steps past the last entry", DECODER_DCC128, Conversion::StepToKmh, 125, 155},
        {"the top of 127 steps", DECODER_DCC128, Conversion::StepToKmh, 127, 155},
        {"127 steps below the next mark", DECODER_DCC128, Conversion::KmhToStep, 7, 6},
        {"127 steps on an entry's speed", DECODER_DCC128, Conversion::KmhToStep, 10, 8},
        {"127 steps at the last entry's speed", DECODER_DCC128, Conversion::KmhToStep, 155, 124},
        {"127 steps above the table", DECODER_DCC128, Conversion::KmhToStep, 1000, 127},
        {"Sx2 above the table", DECODER_SX2, Conversion::KmhToStep, 156, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseDecoder(c.decoder);
        const int result = c.conversion == Conversion::StepToKmh ? locos_.StepToKmh(loco_, c.value)
                                                                 : locos_.KmhToStep(loco_, c.value);
        EXPECT_EQ(result, c.expected);
    }
}

// The table follows the direction bit of CurrentSpeed, not of the step passed in. Table 1 has 33
// km/h at entry 4, so 33 km/h gives step 4 there; by the default table it would be step 7, at 35
// km/h.
TEST_F(SpeedProfileTest, TheCurrentSpeedsDirectionChoosesTheTable) {
    Record().Profiles[1][4] = 33;
    Record().CurrentSpeed = 4;
    EXPECT_EQ(locos_.StepToKmh(loco_, 4), 20);
    EXPECT_EQ(locos_.GetLocoSpeedKmh(loco_), 20);
    Record().CurrentSpeed = SpeedDirectionBit | 4;
    EXPECT_EQ(locos_.StepToKmh(loco_, 4), 33);
    EXPECT_EQ(locos_.GetLocoSpeedKmh(loco_), 33);
    EXPECT_EQ(locos_.KmhToStep(loco_, 33), 4);

    for (const int outside : {-1, LocoCount}) {
        EXPECT_EQ(locos_.StepToKmh(outside, 4), 0);
        EXPECT_EQ(locos_.KmhToStep(outside, 33), 0);
        EXPECT_EQ(locos_.StepToCmPerSec(outside, 4), 0);
        EXPECT_EQ(locos_.GetLocoSpeedCmPerSec(outside), 0);
    }
}

TEST_F(SpeedProfileTest, ModelSpeedFollowsTheScale) {
    struct Case {
        int scale;
        double cmPerSec;
        int truncated;
    };
    Record().Profiles[0][3] = 87;
    Record().CurrentSpeed = 3;
    for (const Case c : {Case{87, 27.78, 27}, Case{160, 15.10, 15}, Case{32, 75.52, 75}}) {
        SCOPED_TRACE(c.scale);
        Options.Scale = static_cast<int16_t>(c.scale);
        EXPECT_NEAR(locos_.StepToCmPerSec(loco_, 3), c.cmPerSec, 0.005);
        EXPECT_EQ(locos_.GetLocoSpeedCmPerSec(loco_), c.truncated);
    }
}

// The request is limited to MaxSpeed and then converted: 1000 km/h becomes 140, entry 28, which is
// step 28 * 4 = 112 of 127. The direction bit is taken over from the old RequestedSpeed.
// TargetSpeed stays 0, so a request alone sets no target.
TEST_F(SpeedProfileTest, ARequestedKmhSpeedIsCappedAndKeepsItsDirection) {
    struct Case {
        const char* name;
        int decoder, maxSpeed, kmh;
        uint8_t expected;
    };
    const uint8_t before = SpeedDirectionBit | 9;
    const Case cases[] = {
        {"capped at 140 km/h", DECODER_DCC128, 140, 1000, SpeedDirectionBit | 112},
        {"within the maximum", DECODER_DCC28, 140, 62, SpeedDirectionBit | 12},
        {"the loco's own maximum", DECODER_DCC28, 60, 100, SpeedDirectionBit | 12},
        {"standing", DECODER_DCC28, 140, 0, SpeedDirectionBit},
        {"a negative speed changes nothing", DECODER_DCC28, 140, -2, before},
        {"a function decoder has no speed", DECODER_FUNCTION, 140, 50, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseDecoder(c.decoder);
        Record().MaxSpeed = static_cast<uint16_t>(c.maxSpeed);
        Record().RequestedSpeed = before;
        locos_.SetRequestedSpeedKmh(loco_, c.kmh);
        EXPECT_EQ(Record().RequestedSpeed, c.expected);
        EXPECT_EQ(Record().TargetSpeed, 0);
    }
}

// Without a measured profile the ramp walks its fixed stride and stays between the lowest
// moving step and the target.
TEST_F(SpeedProfileTest, AnUncalibratedRampStepsTowardsTheTarget) {
    struct Case {
        const char* name;
        int decoder, startStep;
        float acceleration;
        int from, target;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"starts at the start step", DECODER_DCC28, 4, 2, 0, 7, {4, 5, 6, 7}},
        {"four steps at a time", DECODER_DCC128, 4, 2, 0, 10, {4, 8, 10}},
        {"stops below the start step", DECODER_DCC28, 4, -2, 7, 0, {6, 5, 4, 0}},
        {"brakes four steps at a time", DECODER_DCC128, 0, -2, 10, 0, {6, 2, 0}},
        {"slows to a moving target", DECODER_DCC128, 0, -2, 20, 14, {16, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseDecoder(c.decoder);
        Record().Acceleration = c.acceleration;
        std::vector<int> steps;
        int current = c.from;
        bool reached = false;
        // The method changes current through a reference and returns true once the target is
        // reached; the limit of 40 ends a ramp that never gets there.
        while (!reached && steps.size() < 40) {
            const int previous = current;
            reached = locos_.BepaalNieuweSnelheid(loco_, c.target, current, c.startStep, 100);
            EXPECT_EQ(Record().PreviousStep, previous);
            steps.push_back(current);
        }
        EXPECT_EQ(steps, c.steps);
    }
    // Without a measured entry the next step comes Mass * 100 ms later: 5000 + 700.
    Record().Mass = 7;
    EXPECT_EQ(locos_.NextRampStepTime(loco_, 5000), 5700);
}

// The new speed is the model speed plus Acceleration times the elapsed time. At 20 cm/s² for a
// second, 15.96 becomes 35.96 cm/s, about 112 km/h and so step 22. With no time elapsed the step
// still moves by one.
TEST_F(SpeedProfileTest, ACalibratedRampStepsByTheModelSpeed) {
    struct Case {
        const char* name;
        float acceleration;
        int elapsedMs, expected;
    };
    // Step 10 runs at 15.96 cm/s; 2 cm/s more for a second is 56 km/h, nearest to step 11.
    const Case cases[] = {
        {"faster by the acceleration", 2, 1000, 11},
        {"faster by at least one step", 2, 0, 11},
        {"much faster", 20, 1000, 22},
        {"slower by at least one step", -2, 0, 9},
        {"never below standing", -100, 1000, 0},
    };
    Record().MeasuredMask = 1u << 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record().Acceleration = c.acceleration;
        int current = 10;
        const int target = c.acceleration > 0 ? 28 : 0;
        EXPECT_EQ(locos_.BepaalNieuweSnelheid(loco_, target, current, 0, c.elapsedMs),
                  c.expected == target);
        EXPECT_EQ(current, c.expected);
    }
}

// While braking towards a stop point, the deceleration is worked out again as v² / 2 / distance:
// 15.96² / 200 = 1.2743, and 1.60 / 1.2743 gives 1253 ms to the next step. In the second row 2 s
// at 15.96 cm/s use up 31.93 cm, so 68.07 cm are left and the deceleration rises to 1.8720. Within
// a centimetre, or with no distance set, Acceleration stays and 1.60 / 2 gives 798 ms.
TEST_F(SpeedProfileTest, TheNextRampStepTimeAimsAtTheStopPoint) {
    struct Case {
        const char* name;
        int step;
        float acceleration, distanceLeft;
        int sinceLastStepMs;
        int32_t expected;  // ms after now, or the absolute time 0
        float acceleration2, distanceLeft2;
    };
    constexpr int32_t now = 100000;
    // At step 10 (15.96 cm/s) the step below is 1.60 cm/s slower.
    const Case cases[] = {
        {"re-aimed at the stop point", 10, -1, 100, 0, 1253, -1.2743f, 100},
        {"the distance run since the last step counts", 10, -1, 100, 2000, 853, -1.8720f, 68.07f},
        {"standing with distance left: at once", 0, -1, 50, 0, -now, -1, 50},
        {"within a centimetre the deceleration stays", 10, -2, 1, 0, 798, -2, 1},
        {"no braking point", 10, -2, 0, 0, 798, -2, 0},
        {"accelerating", 10, 2, 0, 0, 798, 2, 0},
        {"at the top: at once", 28, 2, 0, 0, 0, 2, 0},
        {"no acceleration: by the mass", 10, 0, 0, 0, 500, 0, 0},
    };
    Record().MeasuredMask = 1u << 10;
    Record().Mass = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record().CurrentSpeed = static_cast<uint8_t>(c.step);
        Record().PreviousStep = static_cast<uint16_t>(c.step);
        Record().Acceleration = c.acceleration;
        Record().BrakingDistanceLeft = c.distanceLeft;
        Record().LastRampStepTime = now - c.sinceLastStepMs;
        EXPECT_NEAR(locos_.NextRampStepTime(loco_, now), now + c.expected, 1);
        EXPECT_NEAR(Record().Acceleration, c.acceleration2, 0.0005);
        EXPECT_NEAR(Record().BrakingDistanceLeft, c.distanceLeft2, 0.005);
    }
}

// A 28-step loco with measured entries 4 and 20 measures 62 km/h (20 cm/s) at step 10.
TEST_F(SpeedProfileTest, AMeasuredSpeedFillsTheProfileOnLinesToTheMeasuredNeighbours) {
    SpeedProfile& profile = Record().Profiles[1];
    profile[4] = 30;
    profile[20] = 120;
    Record().MeasuredMask = (1u << 4) | (1u << 20);
    Record().CurrentSpeed = SpeedDirectionBit | 10;
    Record().SpeedChangeTime = 100;
    const SpeedProfile otherDirection = Record().Profiles[0];

    locos_.StoreMeasuredSpeed(loco_, 20, 200);

    const std::vector<int> lowerLine = {30, 35, 40, 46, 51, 56, 62};
    const std::vector<int> upperLine = {62, 67, 73, 79, 85, 91, 96, 102, 108, 114, 120};
    EXPECT_EQ(std::vector<int>(profile.begin() + 4, profile.begin() + 11), lowerLine);
    EXPECT_EQ(std::vector<int>(profile.begin() + 10, profile.begin() + 21), upperLine);
    EXPECT_EQ(profile[3], 15);
    EXPECT_EQ(profile[21], 105);
    EXPECT_EQ(Record().MeasuredMask, (1u << 4) | (1u << 10) | (1u << 20));
    EXPECT_EQ(Record().Profiles[0], otherDirection);
    EXPECT_EQ(modified_, 1);
}

// The upper line ends at the entry of the highest step: 28 with 28 steps, so entry 29 keeps 145,
// and 31 with 127 steps. Step 42 falls at 42 / 4 = 10.5 and goes to entry 11. Step 126 falls at
// 31.5 but is held at entry 31, where no upper line remains.
TEST_F(SpeedProfileTest, WithoutMeasuredNeighboursTheLinesRunToEntryZeroAndTheLastEntry) {
    struct Case {
        const char* name;
        int decoder, step, entry;
        std::vector<int> probes;  // entries below and above
        std::vector<int> speeds;
    };
    const Case cases[] = {
        {"28 steps", DECODER_DCC28, 10, 10, {5, 19, 28, 29}, {31, 101, 140, 145}},
        {"127 steps at the nearest entry", DECODER_DCC128, 42, 11, {5, 19, 31}, {28, 99, 155}},
        {"step 126 into the last entry", DECODER_DCC128, 126, 31, {15, 30}, {30, 60}},
        {"step 127 into the last entry", DECODER_DCC128, 127, 31, {15, 30}, {30, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings back the default profile and clears MeasuredMask, so the previous case's entry is
        // not taken for a measured neighbour.
        locos_.ResetLocoRecord(loco_);
        UseDecoder(c.decoder);
        Record().CurrentSpeed = static_cast<uint8_t>(c.step);
        locos_.StoreMeasuredSpeed(loco_, 20, 1);
        const SpeedProfile& profile = Record().Profiles[0];
        EXPECT_EQ(profile[c.entry], 62);
        EXPECT_EQ(Record().MeasuredMask, 1u << c.entry);
        std::vector<int> speeds;
        for (const int probe : c.probes)
            speeds.push_back(profile[probe]);
        EXPECT_EQ(speeds, c.speeds);
    }
}

// A measurement counts only if the speed last changed before its start: a change at exactly 200,
// the start time, already refuses it. A standing loco leaves the profile alone too, yet the
// modified listener is still called once.
TEST_F(SpeedProfileTest, AMeasurementIsRefusedWhenItCannotBeTrusted) {
    struct Case {
        const char* name;
        uint8_t calibration;
        int step, speedChangeTime, modified;
    };
    const Case cases[] = {
        {"calibration off", 0, 10, 100, 0},
        {"the speed changed at the start", 1, 10, 200, 0},
        {"the speed changed during the measurement", 1, 10, 300, 0},
        {"standing, but the locos are marked", 1, 0, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        locos_.ResetLocoRecord(loco_);
        UseDecoder(DECODER_DCC28);
        modified_ = 0;
        const std::array<SpeedProfile, 2> before = Record().Profiles;
        Record().AutomaticCalibration = c.calibration;
        Record().CurrentSpeed = static_cast<uint8_t>(c.step);
        Record().SpeedChangeTime = c.speedChangeTime;
        locos_.StoreMeasuredSpeed(loco_, 20, 200);
        EXPECT_EQ(Record().Profiles, before);
        EXPECT_EQ(Record().MeasuredMask, 0u);
        EXPECT_EQ(modified_, c.modified);
    }
}

}  // namespace
