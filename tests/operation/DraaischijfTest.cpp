#include "operation/Draaischijf.h"

#include <gtest/gtest.h>

#include "platform/BinaryFile.h"

namespace {

std::vector<uint8_t> LayoutBytes(const DRAAISCHIJF& turntable) {
    BinaryWriter out;
    turntable.WriteLayoutSection(out);
    return out.Bytes();
}

TEST(Turntable, StartsWithoutConnectionsAtPositionZero) {
    const DRAAISCHIJF turntable;
    EXPECT_EQ(turntable.Position(), 0);
    EXPECT_EQ(turntable.Target(), 0);
    EXPECT_EQ(turntable.BaseAddress(), 225);
    EXPECT_FALSE(turntable.HasConnections());
    EXPECT_EQ(turntable.PendingCommand(), TurntableCommand());
    EXPECT_EQ(turntable.QueuedCommand(), TurntableCommand());
    for (int slot = 0; slot < DRAAISCHIJF::ConnectionCount; ++slot) {
        EXPECT_FALSE(turntable.IsPresent(slot));
        EXPECT_EQ(turntable.SlotNumber(slot), slot + 1);
    }
}

TEST(Turntable, ResetNumbersThePresentSlotsAndAimsAtThePosition) {
    DRAAISCHIJF turntable;
    for (int slot : {3, 10, 30})
        turntable.TogglePresent(slot);
    BinaryReader position({7, 0, 0, 0});
    ASSERT_TRUE(turntable.ReadRunState(position));
    turntable.Reset();
    EXPECT_TRUE(turntable.HasConnections());
    EXPECT_EQ(turntable.SlotNumber(3), 0);
    EXPECT_EQ(turntable.SlotNumber(10), 1);
    EXPECT_EQ(turntable.SlotNumber(30), 2);
    EXPECT_EQ(turntable.Target(), 7);

    turntable.Clear();
    EXPECT_FALSE(turntable.IsPresent(10));
    EXPECT_EQ(turntable.SlotNumber(10), 11);
}

TEST(Turntable, LayoutSectionIsOneFlagPerSlotAndRoundTrips) {
    DRAAISCHIJF written;
    written.TogglePresent(0);
    written.TogglePresent(47);
    const std::vector<uint8_t> bytes = LayoutBytes(written);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[47], 1);

    DRAAISCHIJF read;
    BinaryReader in(bytes);
    ASSERT_TRUE(read.ReadLayoutSection(in, 104));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(LayoutBytes(read), bytes);
}

TEST(Turntable, DamagedSectionsChangeNothing) {
    DRAAISCHIJF turntable;
    turntable.TogglePresent(5);
    std::vector<uint8_t> badFlag(48, 0);
    badFlag[20] = 2;
    const std::vector<std::vector<uint8_t>> layouts = {badFlag, std::vector<uint8_t>(47, 1)};
    for (const auto& bytes : layouts) {
        BinaryReader in(bytes);
        EXPECT_FALSE(turntable.ReadLayoutSection(in, 104));
        EXPECT_TRUE(turntable.IsPresent(5));
        EXPECT_FALSE(turntable.IsPresent(20));
    }
    const std::vector<std::vector<uint8_t>> positions = {
        {24, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, {3, 0, 0}};
    for (const auto& bytes : positions) {
        BinaryReader in(bytes);
        EXPECT_FALSE(turntable.ReadRunState(in));
        EXPECT_EQ(turntable.Position(), 0);
    }
}

TEST(Turntable, RunStateIsThePositionInFourBytes) {
    DRAAISCHIJF written;
    BinaryReader set({23, 0, 0, 0});
    ASSERT_TRUE(written.ReadRunState(set));
    BinaryWriter out;
    written.WriteRunState(out);
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{23, 0, 0, 0}));
}

}  // namespace
