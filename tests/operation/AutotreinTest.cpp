/*
 * Checks the stored side of the automatic trains: starting values, reading and writing the run
 * state, and the reset. A helper builds the expected bytes, one for the mode and then two for each
 * block, and the tests feed them in, compare the records and write them out again. The clock
 * stands still, so due times can be compared with exact values.
 */
#include "operation/Autotrein.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/Blok.h"
#include "model/Opties.h"
#include "platform/BinaryFile.h"
#include "support/SavedGlobals.h"

namespace {

constexpr int64_t Now = 500000;

class AutoTrainStore : public testing::Test {
  protected:
    // No neighbours are attached; the reset test supplies the blocks it needs.
    AutoTrainStore() : autoTrains_([] { return Now; }) {}

    // A section of the given states, block b in state b % 7 and reversing when b is odd.
    static std::vector<uint8_t> Section(uint8_t mode) {
        std::vector<uint8_t> bytes = {mode};
        for (int block = 0; block < BlockCount; ++block) {
            // Every state value occurs and all are valid, so a reader that mixes up blocks or
            // bytes is noticed.
            bytes.push_back(static_cast<uint8_t>(block % AutoTrainStateCount));
            bytes.push_back(static_cast<uint8_t>(block % 2));
        }
        return bytes;
    }

    TAutoTrein autoTrains_;
};

TEST_F(AutoTrainStore, ANewStoreIsOffAndIdle) {
    EXPECT_EQ(autoTrains_.AutomaticMode, 0);
    EXPECT_EQ(autoTrains_.ReverseChance, 50);
    EXPECT_EQ(autoTrains_.StopChance, 50);
    for (int block = 0; block < BlockCount; ++block)
        ASSERT_EQ(*autoTrains_.GetBlockRecord(block), AutoTrainBlockRecord{});
    EXPECT_EQ(autoTrains_.GetBlockRecord(1000), nullptr);
    // The mode has to remain the first thing in the object, at the object's own address.
    EXPECT_EQ(static_cast<const void*>(&autoTrains_), &autoTrains_.AutomaticMode);
}

TEST_F(AutoTrainStore, TheRunStateComesBack) {
    BinaryReader in(Section(1));
    ASSERT_TRUE(autoTrains_.ReadRunState(in, 18));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(autoTrains_.AutomaticMode, 1);
    // For the last block this is state 5, and its odd number gives the reversing mark.
    EXPECT_EQ(autoTrains_.GetBlockRecord(999)->State, 999 % 7);
    EXPECT_EQ(autoTrains_.GetBlockRecord(999)->ReverseAtHalfTime, 1);

    BinaryWriter out;
    autoTrains_.WriteRunState(out);
    EXPECT_EQ(out.Bytes(), Section(1));
}

TEST_F(AutoTrainStore, Version15CarriesOnlyTheModeByte) {
    BinaryReader in({1, 6, 1});
    ASSERT_TRUE(autoTrains_.ReadRunState(in, 15));
    // The two block bytes are left unread for whatever follows, and block 0 stays idle despite the
    // 6 behind the mode byte.
    EXPECT_EQ(in.Remaining(), 2u);
    EXPECT_EQ(autoTrains_.AutomaticMode, 1);
    EXPECT_EQ(autoTrains_.GetBlockRecord(0)->State, AUTO_IDLE);
}

TEST_F(AutoTrainStore, ADamagedRunStateChangesNothing) {
    std::vector<uint8_t> badState = Section(1);
    // The state byte of block 500, set to the first value out of range. The 500 blocks before it
    // are valid, so a reader that stored while reading would leave traces.
    badState[1 + 2 * 500] = AutoTrainStateCount;
    BinaryReader bad(badState);
    EXPECT_FALSE(autoTrains_.ReadRunState(bad, 16));

    std::vector<uint8_t> shortSection = Section(1);
    // Only the last byte, the reversing mark of block 999, is missing.
    shortSection.pop_back();
    BinaryReader truncated(shortSection);
    EXPECT_FALSE(autoTrains_.ReadRunState(truncated, 16));

    EXPECT_EQ(autoTrains_.AutomaticMode, 0);
    for (int block = 0; block < BlockCount; ++block)
        ASSERT_EQ(*autoTrains_.GetBlockRecord(block), AutoTrainBlockRecord{});
}

TEST_F(AutoTrainStore, ResetDrawsTheDwellAndClearsUnlessRestoring) {
    TBLOKKEN blocks;
    BlockRecord& block = *blocks.GetBlock(5);
    block.CurrentDirection = 1;
    // The dwell times are kept per direction, so they go in the place of the current direction, 1.
    block.MinimumDwell[1] = 10;
    block.MaximumDwell[1] = 12;
    TBlokkenForAutoTrains forAutoTrains(blocks);
    autoTrains_.SetNeighbours({.blocks = &forAutoTrains});
    const SavedValue saved(Options.ReversingProbability);
    Options.ReversingProbability = 20;

    BinaryReader in(Section(1));
    ASSERT_TRUE(autoTrains_.ReadRunState(in, 18));
    autoTrains_.ResetBlocks(true);
    EXPECT_EQ(autoTrains_.AutomaticMode, 1);
    EXPECT_EQ(autoTrains_.GetBlockRecord(5)->State, 5);
    EXPECT_EQ(autoTrains_.ReverseChance, 20);
    const int64_t due = autoTrains_.GetBlockRecord(5)->DueTime;
    // The range is 12 less 10, so the draw adds 0 or 1 second to the minimum of 10.
    EXPECT_TRUE(due == Now + 10000 || due == Now + 11000) << due;
    // A block without a running direction has the dwell times -1.
    EXPECT_EQ(autoTrains_.GetBlockRecord(6)->DueTime, Now - 1000);

    // Without restoring, the mode, states and reversing marks that the first reset kept are
    // cleared.
    autoTrains_.ResetBlocks(false);
    EXPECT_EQ(autoTrains_.AutomaticMode, 0);
    EXPECT_EQ(autoTrains_.GetBlockRecord(5)->State, AUTO_IDLE);
    EXPECT_EQ(autoTrains_.GetBlockRecord(7)->ReverseAtHalfTime, 0);
}

}  // namespace
