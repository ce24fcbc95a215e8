/*
 * Checks how a block changes the speed of a loco: by a limit with BaanvakSnelheid, or by a braking
 * planned with BrakeToStop and BrakeToSpeed. These methods write the target step, the deceleration
 * and the time of the next send into the loco's record; the ramp itself is not run here. A braking
 * plan depends on how long the loco has been in its block, which follows from the entry time in
 * FakeBlocks and the clock now_. Options is global, so the fixture resets it before and after a
 * test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/RecordingMainWindow.h"

namespace {

// The entry times of the blocks, and the stops they heard of.
class FakeBlocks : public LocoBlocksInterface {
  public:
    // The at call throws when the block has no entry time, so a test has to fill entered before it
    // plans a braking.
    int64_t GetOccupiedSince(int block) const override { return entered.at(block); }
    void SetTrainStopped(int block) override { stopped.push_back(block); }
    std::map<int, int64_t> entered;
    std::vector<int> stopped;
};

// A 28-step loco whose default profile runs 5 km/h per step; its requested speed is step 10
// (50 km/h), its crawl speed step 4 (20 km/h). No station is connected, so nothing is sent.
class LocoInBlock : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        loco_ = locos_.AddLoco("BR 01", 3, STEPS_DCC28);
        locos_.SetClock([this] { return now_; });
        locos_.SetBlocks(&blocks_);
        Record().RequestedSpeed = 10;
        Record().TargetSpeed = 12;
        Record().CurrentSpeed = 12;
    }
    void TearDown() override { Options = OPTIES(); }

    LocoRecord& Record() { return *locos_.GetRecord(loco_); }
    int TargetStep() { return Record().TargetSpeed & SpeedStepBits; }
    int RequestedStep() { return Record().RequestedSpeed & SpeedStepBits; }

    RecordingMainWindow window_;
    FakeBlocks blocks_;
    TLoks locos_;
    int loco_ = 0;
    int64_t now_ = 100000;
};

struct BlockSpeedCase {
    const char* name;
    bool manual;
    int requested, kmh, mode;
    bool force;
    int target, requestedAfter;
};

// Steps are km/h / 5 here. Unless forced, the result is capped at the requested step: 100 km/h is
// step 20 and ends at 10. Force makes the result the requested step too, but not for a loco in
// manual. 200 km/h is held to the default maximum of 140, step 28.
TEST_F(LocoInBlock, ABlockSpeedLimitKeepsToTheRequestedSpeedUnlessForced) {
    for (const BlockSpeedCase& c : {
             BlockSpeedCase{"accelerate in manual does nothing", true, 10, 100, SPEED_ACCELERATE,
                            false, 12, 10},
             BlockSpeedCase{"an unknown mode does nothing", false, 10, 100, 3, true, 12, 10},
             BlockSpeedCase{"accelerate, capped at the requested step", false, 10, 100,
                            SPEED_ACCELERATE, false, 10, 10},
             BlockSpeedCase{"brake below the requested step", false, 10, 30, SPEED_BRAKE, false, 6,
                            10},
             BlockSpeedCase{"forced, it becomes the requested step", false, 10, 100, SPEED_BOTH,
                            true, 20, 20},
             BlockSpeedCase{"manual is never forced", true, 10, 100, SPEED_BOTH, true, 10, 10},
             BlockSpeedCase{"the requested speed again, even in manual", true, 10,
                            RequestedSpeedAgain, SPEED_BRAKE, false, 10, 10},
             BlockSpeedCase{"crawl", false, 10, CrawlSpeed, SPEED_BRAKE, false, 4, 10},
             BlockSpeedCase{"crawl capped at the requested step", false, 2, CrawlSpeed, SPEED_BRAKE,
                            false, 2, 2},
             BlockSpeedCase{"forced crawl becomes the requested step", false, 2, CrawlSpeed,
                            SPEED_BOTH, true, 4, 4},
             BlockSpeedCase{"capped at the maximum speed", false, 30, 200, SPEED_BOTH, true, 28,
                            28},
         }) {
        SCOPED_TRACE(c.name);
        Record().Manual = c.manual ? 1 : 0;
        Record().RequestedSpeed = static_cast<uint8_t>(c.requested);
        // No row in which the call acts expects step 12, so an unchanged 12 means that it did
        // nothing.
        Record().TargetSpeed = 12;
        locos_.BaanvakSnelheid(loco_, c.kmh, c.mode, c.force, false);
        EXPECT_EQ(TargetStep(), c.target);
        EXPECT_EQ(RequestedStep(), c.requestedAfter);
        EXPECT_EQ(Record().CurrentSpeed, 12);  // the ramp runs from the sending side
    }
}

// The last argument makes the limit apply at once: CurrentSpeed takes step 6 together with the
// target instead of being left to the ramp. The forced 100 km/h is held to MaxSpeed, 60 km/h or
// step 12.
TEST_F(LocoInBlock, ABlockSpeedLimitKeepsTheDirectionAndMayApplyAtOnce) {
    Record().MaxSpeed = 60;
    Record().TargetSpeed = SpeedDirectionBit | 12;
    Record().CurrentSpeed = SpeedDirectionBit | 12;
    locos_.BaanvakSnelheid(loco_, 100, SPEED_BOTH, true, true);
    EXPECT_EQ(Record().TargetSpeed, SpeedDirectionBit | 12);  // 60 km/h at most
    locos_.BaanvakSnelheid(loco_, 30, SPEED_BRAKE, false, true);
    EXPECT_EQ(Record().TargetSpeed, SpeedDirectionBit | 6);
    EXPECT_EQ(Record().CurrentSpeed, SpeedDirectionBit | 6);
    EXPECT_LT(Record().Acceleration, 0);
}

// A moving, calibrated loco at step 16: 80 km/h, 25.54 cm/s at 1:87 (v² = 652.43).
class BrakingLoco : public LocoInBlock {
  protected:
    static constexpr int Block = 3;
    static constexpr int Step = 16;
    void SetUp() override {
        LocoInBlock::SetUp();
        Record().MeasuredMask = 1u << Step;
        Record().CurrentSpeed = Step;
        Record().TargetSpeed = Step;
        // A mark: still 7 after a call means that no braking was planned.
        Record().NextSendTime = 7;
        blocks_.entered[Block] = now_;
    }
};

// Each row takes away one condition of a plan: a measured entry, a stop point beyond the block's
// entry, or a speed. BrakeToStop then returns false and leaves the target and the send time as
// they were.
TEST_F(BrakingLoco, NoBrakingIsPlannedWithoutAProfileAStopPointOrSpeed) {
    struct Case {
        const char* name;
        uint32_t measured;
        int current, stopCm;
    };
    for (const Case& c :
         {Case{"not calibrated", 0, Step, 300}, Case{"stop point 0", 1u << Step, Step, 0},
          Case{"stop point behind the entry", 1u << Step, Step, -10},
          Case{"standing", 1u << Step, 0, 300}}) {
        SCOPED_TRACE(c.name);
        Record().MeasuredMask = c.measured;
        Record().CurrentSpeed = static_cast<uint8_t>(c.current);
        EXPECT_FALSE(locos_.BrakeToStop(loco_, 0, c.stopCm, 100, Block));
        EXPECT_EQ(TargetStep(), Step);
        EXPECT_EQ(Record().NextSendTime, 7);
    }
}

struct BrakingCase {
    const char* name;
    int stopCm, brakeCm, stopCorrection;
    int64_t inBlockMs;
    double deceleration;
    int32_t startsAfterMs;
    double distanceLeft;
};

// Before the brake point the loco runs on at its speed: 100 cm at 25.54 cm/s take 3915 ms. A
// correction of -30 on 20 cm would fall before the entry, so it is dropped and 20 - 10 = 10 cm
// remain. Where nothing is left to brake over, the deceleration is -100: at the brake point of 300
// cm after 11745 ms, or at once after 20 s, when 510.9 cm have been run.
TEST_F(BrakingLoco, TheBrakingIsAimedAtTheStopPoint) {
    for (const BrakingCase& c : {
             // v² / 2 / (300 - 100); the brake point is 100 cm away at 25.54 cm/s.
             BrakingCase{"before the brake point", 300, 100, 0, 0, -1.63108, 3915, 200},
             BrakingCase{"with the stop correction", 330, 100, -30, 0, -1.63108, 3915, 200},
             BrakingCase{"a correction past the entry is left out", 20, 10, -30, 0, -32.6217, 391,
                         10},
             // -0.5 is too gentle: -1.5, from 800 - v² / 3 = 582.52 cm on.
             BrakingCase{"a gentle braking starts later", 800, 148, 0, 0, -1.5, 22805, 217.478},
             // 10 s in the block: 255.43 cm run, v² / 2 / (400 - 255.43).
             BrakingCase{"past the brake point it starts at once", 400, 100, 0, 10000, -2.25643, 0,
                         144.572},
             BrakingCase{"no distance to brake over", 200, 300, 0, 0, -100, 11745, 0},
             BrakingCase{"past the stop point", 400, 100, 0, 20000, -100, 0, 0},
         }) {
        SCOPED_TRACE(c.name);
        Record().StopCorrection = static_cast<int16_t>(c.stopCorrection);
        Record().TargetSpeed = Step;
        blocks_.entered[Block] = now_ - c.inBlockMs;
        ASSERT_TRUE(locos_.BrakeToStop(loco_, 0, c.stopCm, c.brakeCm, Block));
        EXPECT_EQ(TargetStep(), 0);
        EXPECT_EQ(RequestedStep(), 10);
        EXPECT_NEAR(Record().Acceleration, c.deceleration, 1e-4);
        EXPECT_NEAR(Record().NextSendTime, now_ + c.startsAfterMs, 1);
        // NextRampStepTime takes the distance run since LastRampStepTime off BrakingDistanceLeft.
        // With any earlier time the way to the brake point would be taken off as well.
        EXPECT_EQ(Record().LastRampStepTime, Record().NextSendTime);
        EXPECT_NEAR(Record().BrakingDistanceLeft, c.distanceLeft, 1e-3);
        EXPECT_EQ(Record().CurrentSpeed, Step);
    }
}

// 40 km/h is step 8; CrawlSpeed stands for the loco's own crawl speed, 20 km/h or step 4.
TEST_F(BrakingLoco, BrakingToASpeedAimsAtItsStepAndCrawlIsTheLocosCrawlSpeed) {
    ASSERT_TRUE(locos_.BrakeToSpeed(loco_, 0, 300, 100, 40, Block));
    EXPECT_EQ(TargetStep(), 8);
    Record().TargetSpeed = Step;
    ASSERT_TRUE(locos_.BrakeToSpeed(loco_, 0, 300, 100, CrawlSpeed, Block));
    EXPECT_EQ(TargetStep(), 4);
}

// -1 means no block, both for a loco that has none and for an index out of range.
TEST_F(LocoInBlock, TheBlockOfALocoIsKeptForTheRunOnly) {
    EXPECT_EQ(locos_.GetLocoBlock(loco_), -1);
    locos_.SetLocoBlock(loco_, 17);
    EXPECT_EQ(locos_.GetLocoBlock(loco_), 17);
    EXPECT_EQ(locos_.GetLocoBlock(LocoCount), -1);
    locos_.ResetForOperation(false, true);
    EXPECT_EQ(locos_.GetLocoBlock(loco_), -1);
}

}  // namespace
