/*
 * Drives the loco commands of TLoks (speed, direction, functions) on one loco and checks what they
 * leave in its LocoRecord. A command writes the wanted state into the record; if the loco's
 * station is connected it also sets pending flags and counts the loco at that station, otherwise
 * it posts WM_LOCO_CHANGED straight away. The recording station slots and main window capture
 * these two outcomes. Nothing here performs the sending itself, so the tests see the state between
 * a command and its transmission.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "model/Opties.h"
#include "operation/Lok.h"
#include "platform/Clock.h"
#include "support/RecordingMainWindow.h"

namespace {

// Stations 0 and 2 connected; counts the locos each was told of.
class RecordingStations : public LocoStationSlots {
  public:
    bool IsConnected(int station) const override { return station == 0 || station == 2; }
    // Indexes without a range check, so station must be 0 to 3.
    void IncrementPendingLocos(int station) override { ++pending[station]; }
    std::array<int, 4> pending{};
};

// Gives each test a fresh loco on connected station 0. stations_ is declared before locos_ and so
// is destroyed after it, which keeps the pointer given to SetStationSlots valid for as long as
// locos_ exists.
class LocoCommands : public testing::Test {
  protected:
    void SetUp() override {
        // Options is global, so it is reset before AddLoco and again in TearDown; otherwise the
        // LocoStation one test sets would carry over into the next.
        Options = OPTIES();
        loco_ = locos_.AddLoco("BR 01", 3, STEPS_DCC28);
        locos_.GetRecord(loco_)->Station = 0;
        locos_.SetStationSlots(&stations_);
    }
    void TearDown() override { Options = OPTIES(); }

    // Looks the record up on every call and returns a reference, so writes through it change the
    // state that the commands work on. Needs the loco_ that SetUp added.
    LocoRecord& Record() { return *locos_.GetRecord(loco_); }

    RecordingMainWindow window_;
    RecordingStations stations_;
    TLoks locos_;
    int loco_ = 0;
};

TEST_F(LocoCommands, TheAccelerationFollowsTheMass) {
    struct Case {
        int mass, from, to;
        float acceleration;
    };
    // The size is 20 / Mass, so mass 10 gives 2, and the sign is negative when the target lies
    // below the current speed. Mass 0 gives 100 instead of a division by zero, and equal speeds (7
    // to 7) still give a positive value.
    for (const Case c : {Case{10, 5, 20, 2}, Case{10, 20, 5, -2}, Case{0, 5, 20, 100},
                         Case{0, 20, 5, -100}, Case{30, 7, 7, 20.0f / 30}}) {
        SCOPED_TRACE(testing::Message() << c.mass << ": " << c.from << " -> " << c.to);
        Record().Mass = static_cast<uint8_t>(c.mass);
        Record().CurrentSpeed = static_cast<uint8_t>(c.from);
        locos_.SetLocoSpeed(loco_, c.to, false, false);
        EXPECT_FLOAT_EQ(Record().Acceleration, c.acceleration);
        EXPECT_EQ(Record().TargetSpeed, c.to);
        EXPECT_EQ(Record().CurrentSpeed, c.from);  // the ramp runs from the sending side
    }
}

TEST_F(LocoCommands, TheTargetIsCappedAndKeepsItsDirection) {
    struct Case {
        int decoder, startStep, current, step;
        int target;
    };
    // The decoder type sets the upper limit: step 40 becomes 28 on DCC28. A step below StartStep
    // is not kept: with StartStep 4, step 2 becomes 4 from standstill but 0 when the loco runs at
    // 10.
    for (const Case c : {
             Case{DECODER_DCC28, 0, 0, 40, 28},
             Case{DECODER_DCC128, 0, 0, 0xFF, 127},  // the direction bit of the step is ignored
             Case{DECODER_MM14, 0, 0, 20, 14},
             Case{DECODER_DCC28, 4, 0, 2, 4},   // standing: the start step
             Case{DECODER_DCC28, 4, 10, 2, 0},  // slowing down: stop
             Case{DECODER_DCC28, 4, 10, 0, 0},
             Case{DECODER_DCC28, 4, 0, 6, 6},
         }) {
        SCOPED_TRACE(testing::Message() << c.decoder << " step " << c.step);
        Record().Decoder = static_cast<uint8_t>(c.decoder);
        Record().StartStep = static_cast<uint8_t>(c.startStep);
        Record().CurrentSpeed = static_cast<uint8_t>(c.current);
        // Only the target carries the direction bit here, so the expected result shows that the
        // direction comes from the old target and not from CurrentSpeed or the step.
        Record().TargetSpeed = SpeedDirectionBit;
        locos_.SetLocoSpeed(loco_, c.step, false, false);
        EXPECT_EQ(Record().TargetSpeed, SpeedDirectionBit | c.target);
    }
}

TEST_F(LocoCommands, ImmediateAndAlsoRequestedSetTheOtherSpeeds) {
    for (const bool immediate : {false, true}) {
        for (const bool alsoRequested : {false, true}) {
            SCOPED_TRACE(testing::Message() << immediate << alsoRequested);
            // All four combinations share one loco, so the three speeds go back to step 3 with the
            // direction bit set before each pass.
            Record().CurrentSpeed = SpeedDirectionBit | 3;
            Record().RequestedSpeed = SpeedDirectionBit | 3;
            Record().TargetSpeed = SpeedDirectionBit | 3;
            const int64_t before = MillisecondClock();
            locos_.SetLocoSpeed(loco_, 12, alsoRequested, immediate);
            EXPECT_EQ(Record().CurrentSpeed, SpeedDirectionBit | (immediate ? 12 : 3));
            EXPECT_EQ(Record().RequestedSpeed, SpeedDirectionBit | (alsoRequested ? 12 : 3));
            // The getter strips the direction bit: a stored 0x8C reads as 12.
            EXPECT_EQ(locos_.GetRequestedSpeed(loco_), alsoRequested ? 12 : 3);
            EXPECT_GE(Record().NextSendTime, before);  // the first ramp step is due at once
            EXPECT_EQ(Record().LastRampStepTime, Record().NextSendTime);
        }
    }
}

TEST_F(LocoCommands, ALocoIsMarkedForItsConnectedStationOnce) {
    locos_.SetLocoSpeed(loco_, 10, false, false);
    // The speed command has already counted the loco at station 0. This one adds its flags to the
    // same record but must not count it again, so the count stays 1.
    locos_.SetFunction(loco_, true, 2, true, false);
    EXPECT_EQ(Record().PendingFlags,
              LOCO_SPEED_PENDING | LOCO_FUNCTIONS_PENDING | LOCO_SHOW_SPEED | LOCO_SHOW_FUNCTIONS);
    EXPECT_EQ(stations_.pending, (std::array<int, 4>{1, 0, 0, 0}));
    EXPECT_TRUE(window_.posted.empty());  // announced once sent

    // The default loco station of the options, here station 2.
    Options.LocoStation = 2;
    const int other = locos_.AddLoco("V 200", 4, STEPS_DCC28);
    locos_.VeranderLokRichting(other, 1);
    // Direction has no pending flag of its own; it shares a byte with the speed and goes out as
    // speed work.
    EXPECT_EQ(locos_.GetRecord(other)->PendingFlags,
              LOCO_SPEED_PENDING | LOCO_SHOW_SPEED | LOCO_SHOW_DIRECTION);
    EXPECT_EQ(stations_.pending, (std::array<int, 4>{1, 0, 1, 0}));
}

TEST_F(LocoCommands, WithoutAConnectedStationTheChangeIsAnnouncedAtOnce) {
    // Station 1 is one that RecordingStations reports as not connected.
    Record().Station = 1;
    locos_.SetLocoSpeed(loco_, 10, false, false);
    locos_.VeranderLokRichting(loco_, 0);
    locos_.SetFunction(loco_, true, 2, true, false);
    EXPECT_EQ(Record().PendingFlags, 0);
    EXPECT_EQ(stations_.pending, (std::array<int, 4>{}));
    using P = RecordingMainWindow::Posted;
    // One message per command, in call order and not merged. The direction change also shows the
    // speed, because it sets that to 0.
    const std::vector<P> expected = {
        {WM_LOCO_CHANGED, int16_t(loco_), LOCO_SHOW_SPEED},
        {WM_LOCO_CHANGED, int16_t(loco_), LOCO_SHOW_SPEED | LOCO_SHOW_DIRECTION},
        {WM_LOCO_CHANGED, int16_t(loco_), LOCO_SHOW_FUNCTIONS}};
    EXPECT_EQ(window_.posted, expected);
}

// Direction 1 sets the bit, 0 clears it and 99 flips it: 0x85 with 99 becomes 0x00. The speed
// steps are dropped even when the direction stays, so 0x85 with 1 becomes 0x80 without a call to
// the listener.
TEST_F(LocoCommands, ADirectionChangeStopsTheLocoAndTellsTheBlocksOnlyWhenItTurns) {
    std::vector<int> reversed;
    locos_.SetDirectionListener([&](int loco) { reversed.push_back(loco); });
    struct Case {
        uint8_t target;
        int direction;
        uint8_t expected;
        bool turns;
    };
    for (const Case c :
         {Case{12, 1, 0x80, true}, Case{0x85, 99, 0x00, true}, Case{0x00, 99, 0x80, true},
          Case{0x85, 1, 0x80, false}, Case{0x80, 7, 0x80, false}, Case{0x80, 0, 0x00, true}}) {
        SCOPED_TRACE(testing::Message() << int(c.target) << " direction " << c.direction);
        reversed.clear();
        Record().TargetSpeed = c.target;
        Record().RequestedSpeed = c.target;
        Record().CurrentSpeed = c.target;
        locos_.VeranderLokRichting(loco_, c.direction);
        EXPECT_EQ(Record().TargetSpeed, c.expected);
        EXPECT_EQ(Record().RequestedSpeed, c.expected);
        EXPECT_EQ(Record().CurrentSpeed, c.target);  // changed by sending
        EXPECT_EQ(reversed, c.turns ? std::vector<int>{loco_} : std::vector<int>{});
    }
}

// The direction change must add to PendingFlags, not overwrite them, or the function switched just
// before would never be sent. The station still counts the loco once.
TEST_F(LocoCommands, ADirectionChangeKeepsPendingFunctionWork) {
    locos_.SetFunction(loco_, true, 2, true, false);
    locos_.VeranderLokRichting(loco_, 99);
    EXPECT_EQ(Record().PendingFlags & (LOCO_FUNCTIONS_PENDING | LOCO_SPEED_PENDING),
              LOCO_FUNCTIONS_PENDING | LOCO_SPEED_PENDING);
    EXPECT_EQ(stations_.pending[0], 1);
}

TEST_F(LocoCommands, FunctionsSwitchTheirOwnBitOnly) {
    struct Case {
        int number;
        bool isOutput;
        uint32_t bit;  // 0: nothing is switched
    };
    // With isOutput the number is the bit itself, valid from 0 to 31: 18 gives 1 << 18 = 0x40000.
    // Without it the number is a function type, and the bit is the index of the slot holding that
    // type, so F5 in slot 5 gives 0x20.
    for (const Case c : {
             Case{18, true, 0x40000}, Case{31, true, 0x80000000}, Case{32, true, 0},
             Case{-1, true, 0}, Case{FUNCTION_TYPE_LIGHT, false, 0x1},  // slot 0 "Licht"
             Case{FUNCTION_TYPE_F0 + 5, false, 0x20},                   // slot 5 "F5"
             Case{FUNCTION_TYPE_F0 + 0, false, 0},                      // slot 0 is "Licht" now
             Case{FUNCTION_TYPE_F0 + 32, false, 0},                     // "F32": no slot has it
             Case{FUNCTION_TYPE_NONE, false, 0},                        // an empty slot
         }) {
        SCOPED_TRACE(testing::Message() << c.number << (c.isOutput ? " output" : " type"));
        // Bit 8 is already on and must survive both switching on and switching off.
        Record().FunctionMask = 0x100;
        Record().ChangedFunctions = 0;
        locos_.SetFunction(loco_, true, c.number, c.isOutput, false);
        EXPECT_EQ(locos_.GetLocoFunctionMask(loco_), 0x100 | c.bit);
        EXPECT_EQ(Record().ChangedFunctions, c.bit);
        locos_.SetFunction(loco_, false, c.number, c.isOutput, false);
        EXPECT_EQ(locos_.GetLocoFunctionMask(loco_), 0x100u);
    }
}

TEST_F(LocoCommands, TimedAndMomentaryFunctionsGetAnOffTime) {
    // Duration counts tenths of a second, so 30 becomes 3000 ms. A Momentary slot gets 1500 ms
    // here.
    Record().FunctionSlots[3].Duration = 30;
    Record().FunctionSlots[6].Duration = LocoFunctionSlot::Momentary;
    // The commands read the clock themselves, so the exact off time is unknown. Readings before
    // and after them bound it from both sides.
    const int64_t before = MillisecondClock();
    locos_.SetFunction(loco_, true, 3, true, false);
    locos_.SetFunction(loco_, true, 6, true, true);
    locos_.SetFunction(loco_, true, 7, true, true);  // latching: no off time
    const int64_t after = MillisecondClock();
    EXPECT_GE(Record().OffTimes[3], before + 3000);
    EXPECT_LE(Record().OffTimes[3], after + 3000);
    EXPECT_GE(Record().OffTimes[6], before + 1500);
    EXPECT_LE(Record().OffTimes[6], after + 1500);
    EXPECT_EQ(Record().OffTimes[7], 0);
    EXPECT_EQ(Record().MomentaryMask, (1u << 3) | (1u << 6));
    // Switching off by hand also cancels the timer: the off time returns to 0 and only bit 3
    // leaves MomentaryMask, while function 6 keeps running.
    locos_.SetFunction(loco_, false, 3, true, false);
    EXPECT_EQ(Record().OffTimes[3], 0);
    EXPECT_EQ(Record().MomentaryMask, 1u << 6);
}

TEST_F(LocoCommands, FunctionsFiveToEightOfASecondAddressAreMarkedForIt) {
    Record().SecondAddressForF5toF8 = 1;
    locos_.SetFunction(loco_, true, 4, true, false);
    // The mask leaves out the LOCO_SHOW flags, which SetFunction sets as well. Function 4 lies
    // just below the range of the second address, and function 5 is the first inside it.
    EXPECT_EQ(Record().PendingFlags & 0xF000, LOCO_FUNCTIONS_PENDING);
    locos_.SetFunction(loco_, true, 5, true, false);
    EXPECT_EQ(Record().PendingFlags & 0xF000, LOCO_FUNCTIONS_PENDING | LOCO_SECOND_ADDRESS_PENDING);
}

TEST_F(LocoCommands, LocosOutOfRangeUnusedOrWithoutSpeedAreLeftAlone) {
    // A valid index at which no loco was added, unlike -1 and LocoCount, which lie outside the
    // table.
    const int unused = 100;
    const int functionDecoder = locos_.AddLoco("Kran", 9, STEPS_MM_FUNCTION);
    // A full copy, so the comparison after the loop catches a change to any field that the
    // record's == covers.
    const LocoRecord before = *locos_.GetRecord(unused);
    for (const int loco : {-1, LocoCount, unused}) {
        locos_.SetLocoSpeed(loco, 10, true, true);
        locos_.VeranderLokRichting(loco, 99);
        locos_.SetFunction(loco, true, 2, true, false);
        EXPECT_EQ(locos_.GetLocoSpeed(loco), 0);
        EXPECT_EQ(locos_.GetRequestedSpeed(loco), 0);
        EXPECT_EQ(locos_.GetLocoFunctionMask(loco), 0u);
        // The unused record exists and yields 1, while an index outside the table yields 0.
        EXPECT_EQ(locos_.MaxSpeedStep(loco), loco == unused ? 1 : 0);
        EXPECT_EQ(locos_.IsElectric(loco), 0);
    }
    EXPECT_EQ(*locos_.GetRecord(unused), before);
    // A function decoder has no speed to set, so even an immediate, requested step leaves the
    // target at 0 and causes neither a message nor a station count.
    locos_.SetLocoSpeed(functionDecoder, 1, true, true);
    EXPECT_EQ(locos_.GetRecord(functionDecoder)->TargetSpeed, 0);
    EXPECT_TRUE(window_.posted.empty());
    EXPECT_EQ(stations_.pending, (std::array<int, 4>{}));
}

}  // namespace
