/*
 * Checks the table of BiDiB nodes and the file that keeps it. PlaceNode puts a node, known by its
 * unique ID, at a bus address and moves entries so that settings are not lost. The file tests go
 * through the table's byte image: they write it, read it back, and damage it to see what a reader
 * accepts.
 */
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <vector>

#include "interfaces/BiDiBNodes.h"
#include "platform/BinaryFile.h"
#include "support/ScratchFolder.h"

namespace {

// A unique ID: class, class extension, vendor, product and serial bytes.
std::array<uint8_t, 7> UniqueId(uint8_t classBits, uint8_t serial) {
    // The product number is stored low byte first: 78 56 reads as 0x5678.
    return {classBits, 0, 13, 0x78, 0x56, 0x34, serial};
}

void Place(BiDiBNodeTable& table, uint8_t address, const std::array<uint8_t, 7>& id) {
    table.PlaceNode(address, std::span<const uint8_t, 7>(id));
}

TEST(BiDiBNodeTable, ANodeFoundAtAnotherAddressTakesItsSettingsAlong) {
    BiDiBNodeTable table;
    Place(table, 3, UniqueId(0x40, 1));
    table[3].FirstSensor = 100;
    table[3].LastSensor = 115;
    Place(table, 7, UniqueId(0x04, 2));
    table[7].FirstAccessory = 20;

    // Node 1 was known at address 3 and now appears at 7. The two entries change places, so the
    // node displaced from 7 is found at 3 with its accessory 20, and both Address fields are set
    // to the new positions.
    Place(table, 7, UniqueId(0x40, 1));

    EXPECT_EQ(table[7].FirstSensor, 100);
    EXPECT_EQ(table[7].LastSensor, 115);
    EXPECT_EQ(table[7].Address, 7);
    EXPECT_EQ(table[7].Present, 1);
    EXPECT_EQ(table[3].FirstAccessory, 20);
    EXPECT_EQ(table[3].Class(), 0x04);
    EXPECT_EQ(table[3].Address, 3);
    EXPECT_EQ(table[7].ProductNumber(), 0x5678);
}

TEST(BiDiBNodeTable, ANewNodeParksTheOldOneInTheFirstFreeEntry) {
    BiDiBNodeTable table;
    Place(table, 0, UniqueId(0x90, 9));
    Place(table, 4, UniqueId(0x04, 2));
    table[4].FirstAccessory = 20;
    table[4].LastAccessory = 27;

    // An unknown node arrives at an occupied address. Entry 0 is taken, so the old node goes to
    // entry 1 with its settings and is marked absent, since it no longer answers on the bus.
    Place(table, 4, UniqueId(0x40, 5));

    EXPECT_EQ(table[1].Class(), 0x04);
    EXPECT_EQ(table[1].Address, 1);
    EXPECT_EQ(table[1].FirstAccessory, 20);
    EXPECT_EQ(table[1].Present, 0);
    EXPECT_EQ(table[4].Class(), 0x40);
    EXPECT_EQ(table[4].FirstAccessory, 20);  // the entry keeps its settings
    EXPECT_EQ(table[4].Present, 1);
    // The same node again moves nothing.
    Place(table, 4, UniqueId(0x40, 5));
    EXPECT_EQ(table[4].Class(), 0x40);
    EXPECT_EQ(table[2].Class(), 0);
}

// The four numbers differ in both bytes or in sign, so a swapped byte order or a lost sign would
// show.
TEST(BiDiBNodeFile, RoundTripsItsRecordsLittleEndian) {
    ScratchFolder folder("bidib-nodes");
    const std::string path = (folder / "Anlage.bidib").string();
    BiDiBNodeTable table;
    Place(table, 2, UniqueId(0x05, 7));
    table[2].FirstAccessory = 0x0102;
    table[2].LastAccessory = 0x0203;
    table[2].FirstSensor = -1;
    table[2].LastSensor = 300;
    ASSERT_EQ(WriteBiDiBNodeFile(path, table), 0);

    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadWholeFile(path, bytes), 0);
    ASSERT_EQ(bytes.size(), 2176u);
    // The file holds 128 records of 17 bytes, so record 2 covers bytes 34 to 50. It is the
    // address, four 16-bit numbers low byte first and the seven ID bytes; 300 is 2C 01 and -1 is
    // FF FF.
    const std::vector<uint8_t> record(bytes.begin() + 34, bytes.begin() + 51);
    EXPECT_EQ(record, (std::vector<uint8_t>{2, 0x02, 0x01, 0x03, 0x02, 0xFF, 0xFF, 0x2C, 0x01,
                                            0x05, 0, 13, 0, 0x78, 0x56, 0x34, 7}));
    // An entry without a node is written with address 255.
    EXPECT_EQ(bytes[0], 255);

    BiDiBNodeTable read;
    ASSERT_EQ(ReadBiDiBNodeFile(path, read), 0);
    EXPECT_EQ(read.FileImage(), table.FileImage());
    EXPECT_EQ(read[2].Present, 0);  // presence is the bus's, not the file's
}

TEST(BiDiBNodeFile, AMissingOrDamagedFileChangesNothing) {
    ScratchFolder folder("bidib-nodes");
    BiDiBNodeTable table;
    Place(table, 2, UniqueId(0x05, 7));
    const std::vector<uint8_t> before = table.FileImage();

    EXPECT_EQ(ReadBiDiBNodeFile((folder / "none.bidib").string(), table), ENOENT);
    // One byte short is enough to refuse the whole file; the table must not be left partly filled.
    std::vector<uint8_t> shortFile(before.begin(), before.end() - 1);
    ASSERT_TRUE(SaveFileReplacing((folder / "short.bidib").string(), shortFile).Ok());
    EXPECT_EQ(ReadBiDiBNodeFile((folder / "short.bidib").string(), table), EIO);
    EXPECT_EQ(table.FileImage(), before);
}

TEST(BiDiBNodeFile, AnEntryClaimingAnotherAddressIsFree) {
    BiDiBNodeTable table;
    Place(table, 2, UniqueId(0x05, 7));
    std::vector<uint8_t> bytes = table.FileImage();
    // The first byte of a record is its address, and record 2 now says 9. The image is still
    // accepted, and just this entry is freed.
    bytes[2 * BiDiBNodeTable::RecordBytes] = 9;
    BiDiBNodeTable read;
    ASSERT_EQ(read.TakeFileImage(bytes), 0);
    EXPECT_EQ(read[2].Address, BiDiBNode::FreeAddress);
    EXPECT_FALSE(read[2].HoldsNode());
}

TEST(BiDiBNodeFile, LivesBesideTheLayoutElseInTheOptionsFolder) {
    EXPECT_EQ(BiDiBNodeFilePath("/home/me/Anlage.zvw"), "/home/me/Anlage.bidib");
    // The folder depends on the user's machine, so the end of the path alone is compared.
    EXPECT_TRUE(BiDiBNodeFilePath("").ends_with("/Quorailix.bidib"));
}

}  // namespace
