/*
 * Checks how function outputs that are on for a limited time go off again, and how a loco's
 * function slots are read out for display. A test gives a slot a Duration, switches its output on
 * with SetFunction, moves now_ forward and calls ExpireMomentaryFunctions itself. The result is
 * read from the output mask and from the timer state in the record, MomentaryMask and OffTimes.
 * The last two tests use no clock: they fill slots directly and compare what the lookup methods
 * return.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "operation/Lok.h"
#include "support/RecordingMainWindow.h"

namespace {

// Two locos on a test clock, with no station: every switch is announced at once. The store's
// thread is not started; a test makes its passes with ExpireMomentaryFunctions.
class MomentaryFunctions : public testing::Test {
  protected:
    void SetUp() override {
        locos_.SetClock([this] { return now_; });
        first_ = locos_.AddLoco("BR 01", 3, STEPS_DCC28);
        second_ = locos_.AddLoco("V 200", 4, STEPS_DCC28);
        window_.mode = OperatingMode::GO;
    }
    LocoRecord& Record(int loco) { return *locos_.GetRecord(loco); }
    bool IsOn(int loco, int output) {
        return (locos_.GetLocoFunctionMask(loco) & (1u << output)) != 0;
    }

    int64_t now_ = 50000;
    // Declared before locos_, so it is constructed first and still exists while the store is
    // destroyed.
    RecordingMainWindow window_;
    TLoks locos_;
    int first_ = 0, second_ = 0;
};

// Duration counts tenths of a second: 30 gives 3000 ms. The comparison is strict, so a pass at
// exactly 3000 ms leaves the output on and one at 3001 ms switches it off. In STOP and EDIT the
// output and its timer both stay, however late the pass.
TEST_F(MomentaryFunctions, ATimedOutputGoesOffInTheFirstPassAfterItsTimeInGoOnly) {
    struct Row {
        const char* name;
        OperatingMode mode;
        int64_t passAfter;  // ms after switching on
        bool stillOn;
    };
    const Row rows[] = {
        {"GO, at the off time", OperatingMode::GO, 3000, true},
        {"GO, just after it", OperatingMode::GO, 3001, false},
        {"GO, long after it", OperatingMode::GO, 60000, false},
        {"STOP, long after it", OperatingMode::STOP, 60000, true},
        {"EDIT, long after it", OperatingMode::EDIT, 60000, true},
    };
    Record(first_).FunctionSlots[5].Duration = 30;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int64_t switchedOn = now_;
        locos_.SetFunction(first_, true, 5, true, false);
        window_.mode = row.mode;
        now_ = switchedOn + row.passAfter;
        locos_.ExpireMomentaryFunctions();
        EXPECT_EQ(IsOn(first_, 5), row.stillOn);
        EXPECT_EQ(Record(first_).MomentaryMask != 0, row.stillOn);
        locos_.SetFunction(first_, false, 5, true, false);
    }
}

// With the last argument true a Momentary slot gets 1500 ms; with false it gets no off time and
// stays on. After expiry OffTimes goes back to 0, which stands for no timer.
TEST_F(MomentaryFunctions, AMomentarySlotSwitchedAsMomentaryLastsOneAndAHalfSeconds) {
    Record(first_).FunctionSlots[2].Duration = LocoFunctionSlot::Momentary;
    locos_.SetFunction(first_, true, 2, true, true);
    now_ += 1500;
    EXPECT_EQ(locos_.FirstExpiredMomentary(first_), -1);
    locos_.ExpireMomentaryFunctions();
    EXPECT_TRUE(IsOn(first_, 2));
    now_ += 1;
    EXPECT_EQ(locos_.FirstExpiredMomentary(first_), 2);
    locos_.ExpireMomentaryFunctions();
    EXPECT_FALSE(IsOn(first_, 2));
    EXPECT_EQ(Record(first_).OffTimes[2], 0);

    locos_.SetFunction(first_, true, 2, true, false);  // held: no off time
    now_ += 60000;
    locos_.ExpireMomentaryFunctions();
    EXPECT_TRUE(IsOn(first_, 2));
}

// Outputs 3 and 7 of the first loco are both overdue at 1001 ms, yet one pass takes only the
// lowest, 3. Output 7 waits for the second pass, while the second loco's output 9 already goes off
// in the first.
TEST_F(MomentaryFunctions, OnePassSwitchesOneOutputOfEveryLoco) {
    for (int output : {3, 7}) {
        Record(first_).FunctionSlots[output].Duration = 10;
        locos_.SetFunction(first_, true, output, true, false);
    }
    Record(second_).FunctionSlots[9].Duration = 10;
    locos_.SetFunction(second_, true, 9, true, false);
    now_ += 1001;
    window_.posted.clear();

    locos_.ExpireMomentaryFunctions();
    EXPECT_EQ(locos_.GetLocoFunctionMask(first_), 1u << 7);
    EXPECT_EQ(locos_.GetLocoFunctionMask(second_), 0u);
    // Switched off as a command: announced like any other.
    const std::vector<RecordingMainWindow::Posted> announced = {
        {WM_LOCO_CHANGED, static_cast<int16_t>(first_), LOCO_SHOW_FUNCTIONS},
        {WM_LOCO_CHANGED, static_cast<int16_t>(second_), LOCO_SHOW_FUNCTIONS},
    };
    EXPECT_EQ(window_.posted, announced);

    locos_.ExpireMomentaryFunctions();
    EXPECT_EQ(locos_.GetLocoFunctionMask(first_), 0u);
    EXPECT_EQ(locos_.FirstExpiredMomentary(first_), -1);
    EXPECT_EQ(Record(first_).MomentaryMask, 0u);
}

// The off time is set when the output goes on, here 2000 ms ahead, so changing the slot to
// Latching later does not cancel it. Expiry must still clear the timer bit, or
// FirstExpiredMomentary would keep returning 6.
TEST_F(MomentaryFunctions, AnOutputWhoseSlotBecameLatchingStillLosesItsTimer) {
    Record(first_).FunctionSlots[6].Duration = 20;
    locos_.SetFunction(first_, true, 6, true, false);
    Record(first_).FunctionSlots[6].Duration = LocoFunctionSlot::Latching;
    now_ += 2001;
    locos_.ExpireMomentaryFunctions();
    EXPECT_FALSE(IsOn(first_, 6));
    EXPECT_EQ(Record(first_).OffTimes[6], 0);
    EXPECT_EQ(Record(first_).MomentaryMask, 0u);
    EXPECT_EQ(locos_.FirstExpiredMomentary(first_), -1);
}

// The type carries MomentaryTypeFlag only for a Momentary slot; the timed slot 2 gives plain 16.
// An unknown type comes back unchanged but without name or picture, and slots -1 and 32 give zeros
// and an empty name.
TEST_F(MomentaryFunctions, SlotTypesNamesAndPicturesAsTheWindowsReadThem) {
    LocoFunctionSlots& slots = Record(first_).FunctionSlots;
    slots[1] = {10, 12, LocoFunctionSlot::Momentary};  // "Lokpfiff" on output 12
    slots[2] = {16, 2, 40};                            // "Rauch", timed
    slots[3].Type = FUNCTION_TYPE_NONE;
    slots[7].Type = LocoFunctionTypeCount;  // unknown to the table
    struct Row {
        int slot, type, output;
        const char* name;
        FunctionPicture picture;
    };
    for (const Row row : {
             Row{0, FUNCTION_TYPE_LIGHT, 0, "Licht", FunctionPicture::Light},
             Row{1, 10 + TLoks::MomentaryTypeFlag, 12, "Lokpfiff", FunctionPicture::Whistle},
             Row{2, 16, 2, "Rauch", FunctionPicture::Smoke},
             Row{3, 0, 3, "- keine -", FunctionPicture::None},
             Row{7, LocoFunctionTypeCount, 7, "", FunctionPicture::None},
             Row{31, FUNCTION_TYPE_F0 + 31, 31, "F31", FunctionPicture::None},
             Row{32, 0, 0, "", FunctionPicture::None},
             Row{-1, 0, 0, "", FunctionPicture::None},
         }) {
        SCOPED_TRACE(row.slot);
        EXPECT_EQ(locos_.GetFunctionType(first_, row.slot), row.type);
        EXPECT_EQ(locos_.GetFunctionOutput(first_, row.slot), row.output);
        EXPECT_EQ(locos_.GetFunctionSlotName(first_, row.slot), row.name);
        EXPECT_EQ(locos_.GetFunctionSlotBitmap(first_, row.slot), row.picture);
    }
    EXPECT_EQ(locos_.GetFunctionSlotName(LocoCount, 0), "");
}

// Outputs 12, 3 and 5 are on. Slot 3 has no type, so it shows as neither defined nor on; slot 4
// stays defined, but its output 40 lies beyond the 32-bit mask and counts as off.
TEST_F(MomentaryFunctions, SlotStatesShowDefinedSlotsAndThoseWhoseOutputIsOn) {
    LocoFunctionSlots& slots = Record(first_).FunctionSlots;
    slots[1].Output = 12;
    slots[3].Type = FUNCTION_TYPE_NONE;
    slots[4].Output = 40;  // no such output
    Record(first_).FunctionMask = (1u << 12) | (1u << 3) | (1u << 5);
    uint32_t defined = 1, on = 1;
    locos_.GetFunctionSlotStates(first_, defined, on);
    EXPECT_EQ(defined, ~(1u << 3));
    EXPECT_EQ(on, (1u << 1) | (1u << 5) | (1u << 12));  // slots 1 and 12 share output 12
    locos_.GetFunctionSlotStates(LocoCount, defined, on);
    EXPECT_EQ(defined, 0u);
    EXPECT_EQ(on, 0u);
}

}  // namespace
