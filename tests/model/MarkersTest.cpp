/*
 * Fills a MarkerTable through Add, frees slots with Remove or Reset and reads them back with Get
 * and GetRect. A slot number may carry placement flags in its high bits: Remove masks them off,
 * while GetRect uses them to choose the side on which the rectangle lies. The run state tests
 * write the table as bytes and read it into another one, with the version number deciding whether
 * the section is there at all.
 */
#include "model/Markers.h"

#include <gtest/gtest.h>

#include "platform/BinaryFile.h"

namespace {

TEST(PanelMarkers, SixteenSlotsThenNoMore) {
    MarkerTable markers;
    for (int slot = 0; slot < 16; ++slot) {
        EXPECT_FALSE(markers.IsFull());
        ASSERT_EQ(markers.Add(slot, 2 * slot, slot + 1), slot);
    }
    EXPECT_TRUE(markers.IsFull());
    EXPECT_EQ(markers.Add(5, 5, 9), -1);
    int x = 0, y = 0;
    // Get returns the marker's third value and hands the position back through the references; a
    // slot outside 0 to 15 gives -1.
    EXPECT_EQ(markers.Get(15, x, y), 16);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(15, 30));
    EXPECT_EQ(markers.Get(16, x, y), -1);
    EXPECT_EQ(markers.Get(-1, x, y), -1);
    markers.Remove(7);
    EXPECT_FALSE(markers.IsFull());
}

TEST(PanelMarkers, RemoveIgnoresThePlacementFlags) {
    MarkerTable markers;
    for (int slot = 0; slot < 5; ++slot)
        markers.Add(1, 1, 7);
    // The flags 0x4000 and 0x8000 are ignored, so this frees slot 3 and the next call slot 1.
    // 0x0010 is no flag: it stays 16 and does not wrap to slot 0.
    markers.Remove(0x4003);
    markers.Remove(static_cast<int16_t>(0x8001));  // as a cell's RunB holds it
    markers.Remove(0x0010);                        // slot 16: nothing
    int x = 0, y = 0;
    EXPECT_EQ(markers.Get(3, x, y), 0);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-1, -1));
    EXPECT_EQ(markers.Get(1, x, y), 0);
    EXPECT_EQ(markers.Get(2, x, y), 7);
    // Slots 1 and 3 are free, and Add takes the lower one.
    EXPECT_EQ(markers.Add(9, 9, 2), 1);
}

TEST(PanelMarkers, GetRectExtendsByTheFlags) {
    MarkerTable markers;
    markers.Add(10, 20, 3);
    EXPECT_EQ(markers.GetRect(0, 32, 24), (MarkerRect{10, 20, 42, 44}));
    // With 0x4000 the width goes to the left, from 10 - 32 = -22 to 10. With 0x8000 the height
    // goes upwards, from 20 - 24 = -4 to 20.
    EXPECT_EQ(markers.GetRect(0x4000, 32, 24), (MarkerRect{-22, 20, 10, 44}));
    EXPECT_EQ(markers.GetRect(static_cast<int16_t>(0x8000), 32, 24), (MarkerRect{10, -4, 42, 20}));
    EXPECT_EQ(markers.GetRect(static_cast<int16_t>(0xC000), 32, 24), (MarkerRect{-22, -4, 10, 20}));
    EXPECT_EQ(markers.GetRect(16, 32, 24), MarkerRect{});
}

TEST(PanelMarkers, ResetFreesOnlyWithoutRestore) {
    MarkerTable markers;
    markers.Add(1, 2, 3);
    int x = 0, y = 0;
    markers.Reset(true);
    EXPECT_EQ(markers.Get(0, x, y), 3);
    markers.Reset(false);
    EXPECT_EQ(markers.Get(0, x, y), 0);
    EXPECT_EQ(x, -1);
}

TEST(PanelMarkers, RunStateRoundTripsTenBytesPerSlot) {
    MarkerTable markers;
    markers.Add(-70000, 5, 2);
    markers.Add(3, 4, 1);
    markers.Remove(0);
    BinaryWriter out;
    markers.WriteRunState(out);
    ASSERT_EQ(out.Size(), 160u);
    // A free slot is stored as two 4-byte positions of -1 and a 2-byte 0. Sixteen slots of ten
    // bytes make the 160.
    const std::vector<uint8_t> free = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    EXPECT_TRUE(std::equal(free.begin(), free.end(), out.Bytes().begin()));
    const std::vector<uint8_t> second = {3, 0, 0, 0, 4, 0, 0, 0, 1, 0};
    EXPECT_TRUE(std::equal(second.begin(), second.end(), out.Bytes().begin() + 10));

    MarkerTable read;
    // Occupies slot 0 beforehand, to show that reading replaces old markers with free slots too.
    read.Add(8, 8, 8);
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadRunState(in, 18));
    int x = 0, y = 0;
    EXPECT_EQ(read.Get(0, x, y), 0);
    EXPECT_EQ(read.Get(1, x, y), 1);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 4));
}

TEST(PanelMarkers, OldOrShortRunStatesLeaveTheMarkersAlone) {
    MarkerTable markers;
    markers.Add(1, 1, 4);
    // One byte less than the 160 a full section needs. Version 10 reads nothing and succeeds;
    // version 11 expects the section, fails and leaves the table as it was.
    const std::vector<uint8_t> bytes(159, 0);
    BinaryReader old(bytes);
    ASSERT_TRUE(markers.ReadRunState(old, 10));
    EXPECT_EQ(old.Position(), 0u);
    BinaryReader shortSection(bytes);
    EXPECT_FALSE(markers.ReadRunState(shortSection, 11));
    int x = 0, y = 0;
    EXPECT_EQ(markers.Get(0, x, y), 4);
}

}  // namespace
