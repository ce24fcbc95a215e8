/*
 * Checks that a turnout store survives its binary forms: the layout section, the run state section
 * and the CSV export. Most cases fill a store through the fixture, write it to bytes in memory and
 * read those into a second, bare store, then compare fields and bytes. Older versions and damaged
 * input come from hand-built or patched bytes, so field offsets must agree with what the writer
 * produces. Refused input has to leave the receiving store exactly as it was. Picture loading is
 * covered here too, because reading a layout triggers it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "model/Wissel.h"
#include "model/WisselFakes.h"
#include "platform/BinaryFile.h"
#include "support/CaseNames.h"
#include "support/OldLayoutSections.h"

namespace {

constexpr int CurrentLayoutVersion = 104;
constexpr int CurrentRunStateVersion = 18;
// A layout record without a picture name, and the places of some of its fields.
constexpr size_t RecordSize = 95;
// Two little-endian 16-bit values: the record count at 0 and the record version at 2.
constexpr size_t SectionHeaderSize = 4;
constexpr size_t PositionCountOffset = 62;
// The length takes four bytes, so its upper half lies at 66. The name's bytes follow it, which is
// why the later offsets hold only in a record with no picture name.
constexpr size_t PictureLengthOffset = 64;
constexpr size_t OccupancySensorOffset = 68;
// Two bytes per input: input 2 is at 81 + 4 and input 3 at 81 + 6.
constexpr size_t MonitorInputsOffset = 81;

// Gathers what the layout section must preserve into one comparable tuple. AutomaticOrClosed
// appears here and in RunStateOf because both sections carry it. A field added to the layout needs
// adding here, or its loss is noticed only if the written bytes differ.
auto ConfigurationOf(const WISSELGEGEVENS& r) {
    return std::make_tuple(r.Defined, r.Type, r.Addresses, r.Outputs, r.Interface, r.Protocol,
                           r.BasicPosition, r.Coupled, r.InvertCoupling, r.Dependency, r.PulseTime,
                           r.OccupancySensor, r.OccupancyLevel, r.SwitchWithoutGroupKey, r.Name,
                           r.PositionCount, r.AlwaysSwitch, r.MonitorMode, r.MonitorInputs,
                           r.MonitorLevels, r.PictureFile, r.SsbGoal, r.SsbGoalIsKey,
                           r.AutomaticOrClosed.Load());
}

// The counterpart for the run state section. Load() takes plain values out of the fields, so the
// tuple holds a snapshot that can be compared.
auto RunStateOf(const WISSELGEGEVENS& r) {
    return std::make_tuple(r.RequestedPosition.Load(), r.RouteStatus.Load(),
                           r.RouteLockCount.Load(), r.IndividualLock.Load(),
                           r.AutomaticOrClosed.Load(), r.ReservedPosition.Load(),
                           r.RouteRequest.Load(), r.TrackFault.Load(), r.StraightFault.Load(),
                           r.DivergingFault.Load(), r.Trailed.Load());
}

// Overwrites two bytes, low byte first: 1001 (0x03E9) becomes E9 03 and -2 becomes FE FF. There is
// no bounds check, so at + 1 must lie inside the vector.
void PutInt16(std::vector<uint8_t>& bytes, size_t at, int16_t value) {
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

class TurnoutFiles : public TurnoutFixture {
  protected:
    // Fills the first and the last two records, so that a round trip covers both ends of the
    // table. Values in record 0 are chosen to differ between neighbouring fields, which exposes
    // swapped or shifted ones.
    void DefineSample() {
        Define(0, TURNOUT_SIMPLE, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, [](WISSELGEGEVENS& r) {
            r.Outputs = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
            r.Interface = 2;
            r.Protocol = 0x0306;
            r.BasicPosition = 0x81;
            r.Coupled = 998;
            r.InvertCoupling = 1;
            r.Dependency = 60;
            r.PulseTime = 250;
            r.OccupancySensor = 2079;
            r.OccupancyLevel = 0;
            r.SwitchWithoutGroupKey = 1;
            // Ten characters, which fill the ten bytes of the name field once ü is stored as a
            // single byte.
            r.Name = "Südkopf 12";
            r.AlwaysSwitch = 0;
            r.MonitorMode = 1;
            r.MonitorInputs = {0, 1, 2, 3};
            r.MonitorLevels = {0, 1, 0, 1};
            r.SsbGoal = 17;
            r.SsbGoalIsKey = 1;
        });
        // The only record with a picture name; it shifts everything behind it, so record 999
        // starts 23 bytes later than 999 * RecordSize suggests.
        Define(998, TURNOUT_OWN_DEFINITION, {321}, [](WISSELGEGEVENS& r) {
            r.PositionCount = 3;
            r.PictureFile = "bilder/Drehscheibe.bmp";
        });
        Define(999, TURNOUT_SBB_MAIN, {44}, [](WISSELGEGEVENS& r) { r.Name = "abcdefghij"; });
    }

    std::vector<uint8_t> LayoutBytes(const WISSELS& store) const {
        BinaryWriter out;
        store.WriteLayout(out);
        return out.Bytes();
    }
};

TEST_F(TurnoutFiles, LayoutSectionRoundTrip) {
    DefineSample();
    turnouts_.SetAutoSignal(0, true);
    const std::vector<uint8_t> bytes = LayoutBytes(turnouts_);
    // The name takes one byte more than its length: 22 + 1 = 23, making the section 4 + 95000 + 23
    // = 95027 bytes.
    const size_t picture = std::string("bilder/Drehscheibe.bmp").size() + 1;
    ASSERT_EQ(bytes.size(), SectionHeaderSize + 1000 * RecordSize + picture);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 1000);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, WISSELS::RecordVersion);
    // The name in Windows-1252, its tenth character without a terminator.
    EXPECT_EQ(bytes[SectionHeaderSize + 52 + 1], 0xFC);
    // The name field spans offsets 52 to 61 of a record, and the position count follows at 62.
    EXPECT_EQ(bytes[SectionHeaderSize + 999 * RecordSize + picture + 52 + 9], 'j');

    WISSELS read;
    BinaryReader in(bytes);
    ASSERT_TRUE(read.ReadLayout(in, CurrentLayoutVersion));
    EXPECT_TRUE(in.AtEnd());
    // Record 1 was never defined, so it shows that empty records come back unchanged as well.
    for (int n : {0, 1, 998, 999}) {
        EXPECT_EQ(ConfigurationOf(read.GetRecord(n)), ConfigurationOf(turnouts_.GetRecord(n))) << n;
    }
    EXPECT_EQ(read.GetUsedCount(), 1000);
    // Writing the copy again catches differences in fields the tuple does not list.
    EXPECT_EQ(LayoutBytes(read), bytes);
}

TEST_F(TurnoutFiles, RunStateSectionRoundTrip) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Define(1, TURNOUT_BLOCK_SIGNAL, {2, 2}, [](WISSELGEGEVENS& r) { r.SsbGoal = 5; });
    // Operation starts before the states are set, so the reset cannot disturb the values under
    // test.
    Start();
    turnouts_.SetTurnoutPosition(0, 1, true, false);
    turnouts_.SetRouteStatus(0, 3, 1);
    turnouts_.SetLocked(0, true);
    turnouts_.SetFaultFlags(0, 15);
    turnouts_.SetAutoSignal(1, true);
    turnouts_.SetOperatorRequest(1);
    BinaryWriter out;
    turnouts_.WriteState(out);
    // Thirteen bytes for each of the 1000 records, defined or not.
    ASSERT_EQ(out.Size(), 1000u * 13u);

    WISSELS read;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadState(in, CurrentRunStateVersion));
    EXPECT_TRUE(in.AtEnd());
    for (int n : {0, 1, 2})
        EXPECT_EQ(RunStateOf(read.GetRecord(n)), RunStateOf(turnouts_.GetRecord(n))) << n;
    EXPECT_EQ(read.GetRecord(0).RouteLockCount, 1);
    EXPECT_FALSE(read.IsInEndPosition(0));  // trailed
}

TEST_F(TurnoutFiles, RunStateOfVersion12HasNoRouteRequests) {
    // Twelve bytes per record instead of thirteen, so record 1 starts at byte 12. Reading with the
    // newer size would take its first byte for record 0's trailed flag.
    std::vector<uint8_t> bytes(1000 * 12, 0);
    bytes[0] = 2;   // requested
    bytes[11] = 1;  // trailed of record 0; the route request is absent
    bytes[12] = 1;  // record 1 requested
    WISSELS read;
    BinaryReader in(bytes);
    ASSERT_TRUE(read.ReadState(in, 12));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.GetRecord(0).RequestedPosition, 2);
    EXPECT_TRUE(read.IsTrailed(0));
    EXPECT_EQ(read.GetRecord(1).RequestedPosition, 1);
}

TEST_F(TurnoutFiles, ShortRunStateChangesNothing) {
    Define(0, TURNOUT_SIMPLE);
    Start();
    turnouts_.SetStateWithoutCommand(0, 1, 0);
    // One byte short of 13000. Record 0 is complete and all zero, so a reader that stored records
    // as it went would turn its position from 1 into 0 before noticing the end.
    std::vector<uint8_t> bytes(1000 * 13 - 1, 0);
    BinaryReader in(bytes);
    EXPECT_FALSE(turnouts_.ReadState(in, CurrentRunStateVersion));
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
}

TEST_F(TurnoutFiles, Version53HasFourSlots) {
    // Only four address and output slots are stored; the other six must read as 0. AlwaysSwitch is
    // absent from this version and must come out as 1.
    BinaryReader in(OldTurnoutSection({.slots = 4, .ssbGoalIsKey = false, .alwaysSwitch = false}));
    ASSERT_TRUE(turnouts_.ReadLayout(in, 53));
    EXPECT_TRUE(in.AtEnd());
    const WISSELGEGEVENS& record = turnouts_.GetRecord(0);
    EXPECT_EQ(record.Name, "Alt");
    EXPECT_EQ(record.Addresses, (std::array<int16_t, 10>{0, 7, 7, 7, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(record.Outputs, (std::array<int16_t, 10>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(record.AlwaysSwitch, 1);
}

// The same stored 2041 is read twice: under version 89 it becomes 0, under the current version it
// is an ordinary address and stays.
TEST_F(TurnoutFiles, Version89MarksNoAddressWith2041) {
    BinaryReader in(
        OldTurnoutSection({.ssbGoalIsKey = false, .alwaysSwitch = false, .address0 = 2041}));
    ASSERT_TRUE(turnouts_.ReadLayout(in, 89));
    EXPECT_EQ(turnouts_.GetFirstAddress(0), 0);
    BinaryReader current(OldTurnoutSection({.address0 = 2041}));
    ASSERT_TRUE(turnouts_.ReadLayout(current, CurrentLayoutVersion));
    EXPECT_EQ(turnouts_.GetFirstAddress(0), 2041);
}

// The change falls between 95 and 96: in the older version 255 turns into -1 for all three
// references, while from 96 on it is a real record number.
TEST_F(TurnoutFiles, Version95MarksNoReferenceWith255) {
    BinaryReader in(OldTurnoutSection({.reference = 255}));
    ASSERT_TRUE(turnouts_.ReadLayout(in, 95));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(turnouts_.GetRecord(0).Coupled, -1);
    EXPECT_EQ(turnouts_.GetRecord(0).Dependency, -1);
    EXPECT_EQ(turnouts_.GetRecord(0).SsbGoal, -1);
    BinaryReader current(OldTurnoutSection({.reference = 255}));
    ASSERT_TRUE(turnouts_.ReadLayout(current, 96));
    EXPECT_EQ(turnouts_.GetRecord(0).Coupled, 255);
}

TEST_F(TurnoutFiles, RecordsBeyondTheCountKeepTheirContents) {
    Define(1, TURNOUT_THREE_WAY);
    // A section holding a single record: record 0 is replaced and record 1 is left alone rather
    // than cleared.
    BinaryReader in(OldTurnoutSection({}, 1));
    ASSERT_TRUE(turnouts_.ReadLayout(in, CurrentLayoutVersion));
    EXPECT_EQ(turnouts_.GetType(0), TURNOUT_SIMPLE);
    EXPECT_EQ(turnouts_.GetType(1), TURNOUT_THREE_WAY);
}

// One way to spoil a valid section: either a 16-bit value is written at offset, or the section is
// shortened. When cutTo is set, offset and value are ignored.
struct DamageCase : NamedCase {
    size_t offset;  // from the start of the section
    int16_t value;
    size_t cutTo = 0;  // the section cut to this length, when not 0
};

class DamagedTurnoutSection : public TurnoutFiles,
                              public testing::WithParamInterface<DamageCase> {};

// The damage sits in the header or in record 3, so in the latter cases records 0 to 2 are valid
// and would already have been taken over by a reader that stores while it parses. Comparing the
// whole written layout before and after rules that out.
TEST_P(DamagedTurnoutSection, IsRefusedAndChangesNothing) {
    Define(3, TURNOUT_SIMPLE, {5, 5}, [](WISSELGEGEVENS& r) { r.Name = "Vorher"; });
    WISSELS source;
    for (int n = 0; n < 5; ++n) {
        WISSELGEGEVENS record;
        record.Defined = 1;
        record.Type = TURNOUT_BLOCK_SIGNAL;
        record.PositionCount = 2;
        record.Name = "Neu";
        source.SetRecord(n, record);
    }
    std::vector<uint8_t> bytes = LayoutBytes(source);
    const DamageCase& c = GetParam();
    if (c.cutTo) {
        bytes.resize(c.cutTo);
    } else {
        PutInt16(bytes, c.offset, c.value);
    }
    const std::vector<uint8_t> before = LayoutBytes(turnouts_);
    BinaryReader in(bytes);
    EXPECT_FALSE(turnouts_.ReadLayout(in, CurrentLayoutVersion));
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(LayoutBytes(turnouts_), before);
    EXPECT_EQ(turnouts_.GetName(3), "Vorher");
}

// Byte 289, the start of the fourth record. It holds because the records before it have no picture
// name.
constexpr size_t Record3 = SectionHeaderSize + 3 * RecordSize;

// The limits probed are 1000 records and 10 positions, each exceeded by one, and a picture length
// of 1024. Writing -1 at PictureLengthOffset + 2 sets the upper half of the four-byte length,
// which makes the whole value negative. The last row cuts the section at byte 329, in the middle
// of record 3.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedTurnoutSection,
    testing::Values(DamageCase{"TooManyRecords", 0, 1001}, DamageCase{"NegativeCount", 0, -1},
                    DamageCase{"PositionCountAboveTheSlots", Record3 + PositionCountOffset, 11},
                    DamageCase{"NegativePositionCount", Record3 + PositionCountOffset, -1},
                    DamageCase{"PictureNameTooLong", Record3 + PictureLengthOffset, 1024},
                    DamageCase{"NegativePictureName", Record3 + PictureLengthOffset + 2, -1},
                    DamageCase{"Cut", 0, 0, Record3 + 40}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// Sensor numbers no sensor has are kept as stored and written back; the turnout then has no
// occupancy sensor and no position report on that input.
TEST_F(TurnoutFiles, SensorNumbersBeyondTheSensorsAreKeptAndStandForNone) {
    Define(3, TURNOUT_SIMPLE, {5, 5}, [](WISSELGEGEVENS& r) {
        r.MonitorMode = 1;
        r.OccupancyLevel = 0;
    });
    std::vector<uint8_t> bytes = LayoutBytes(turnouts_);
    // Patched into the bytes, so the numbers arrive by way of the reader, as from a stored layout.
    PutInt16(bytes, Record3 + OccupancySensorOffset, 2080);
    PutInt16(bytes, Record3 + MonitorInputsOffset + 4, -2);
    PutInt16(bytes, Record3 + MonitorInputsOffset + 6, 30000);
    WISSELS read;
    BinaryReader in(bytes);
    ASSERT_TRUE(read.ReadLayout(in, CurrentLayoutVersion));
    EXPECT_EQ(read.GetRecord(3).OccupancySensor, 2080);
    EXPECT_EQ(read.GetRecord(3).MonitorInputs[2], -2);
    EXPECT_FALSE(read.IsOccupied(3));
    read.Reset(false, true);
    // 2079 lies just below the stored 2080. The change must pass without finding a turnout input,
    // although record 3 has its monitoring switched on.
    read.ProcessSensorChange(2079, false);
    EXPECT_EQ(read.MonitorSensorIndex(2079), -1);
    EXPECT_EQ(LayoutBytes(read), bytes);
}

// --- Pictures ---

struct FakePicture : TurnoutPicture {
    // Keeps the column count it was asked for, so the test can see what the store passed to the
    // loader.
    explicit FakePicture(int cells) : columns(cells) {}
    int columns;
};

TEST_F(TurnoutFiles, OwnDefinitionsLoadTheirPicturesWhenRead) {
    DefineSample();
    const std::vector<uint8_t> bytes = LayoutBytes(turnouts_);
    std::vector<std::string> asked;
    WISSELS read;
    // The loader must be in place before ReadLayout, which is when pictures are fetched. It refers
    // to the local list, which is declared before the store and so outlives it.
    read.SetPictureLoader([&](const std::string& file, int columns) {
        asked.push_back(file);
        return std::make_unique<FakePicture>(columns);
    });
    BinaryReader in(bytes);
    ASSERT_TRUE(read.ReadLayout(in, CurrentLayoutVersion));
    EXPECT_EQ(asked, std::vector<std::string>{"bilder/Drehscheibe.bmp"});
    const auto* picture = dynamic_cast<const FakePicture*>(read.GetPicture(998));
    ASSERT_NE(picture, nullptr);
    // The column count is the record's PositionCount, 3 in the sample.
    EXPECT_EQ(picture->columns, 3);
    // The store owns the pictures: the pointer obtained above must not be used after this call.
    read.FreePictures();
    EXPECT_EQ(read.GetPicture(998), nullptr);
}

TEST_F(TurnoutFiles, MissingPictureIsReported) {
    Define(4, TURNOUT_OWN_DEFINITION, {}, [](WISSELGEGEVENS& r) { r.PictureFile = "weg.bmp"; });
    turnouts_.SetPictureLoader([](const std::string&, int) { return nullptr; });
    turnouts_.LoadPicture(4);
    EXPECT_EQ(turnouts_.GetPicture(4), nullptr);
    ASSERT_EQ(window_.boxes.size(), 1u);
    // Messages number turnouts from 1, so index 4 is shown as 5.
    EXPECT_EQ(window_.boxes[0].text, "Kann Weicheabbildung weg.bmp bei Weiche 5 nicht finden.");
    EXPECT_EQ(window_.boxes[0].caption, "Weichenfigur");
    EXPECT_EQ(window_.boxes[0].buttons, MessageButtons::Ok);
}

// --- CSV export ---

std::string ReadText(const std::string& path) {
    // Returns the raw bytes without converting the character set, so expected texts must be
    // written in the file's own encoding. A failed read is recorded but does not stop the caller.
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadWholeFile(path, bytes), 0);
    return std::string(bytes.begin(), bytes.end());
}

// Record 0 exercises quoting and the number conversions, record 4 the fallbacks. Indexes are
// written plus one: Interface 1 as 2, Coupled 4 as 5, Dependency 60 as 61, and an absent reference
// as 0. BasicPosition is written as it is, 0x81 as 129. Of the ten slots, the first four are
// exported.
TEST_F(TurnoutFiles, CsvExportListsDefinedAccessoriesWithQuotedFields) {
    Define(0, TURNOUT_SIMPLE, {12, 12, 0, 0}, [](WISSELGEGEVENS& r) {
        r.Outputs = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        r.Name = "Ost \"A\",1";
        r.Protocol = 0x0306;
        r.Interface = 1;
        r.BasicPosition = 0x81;
        r.Coupled = 4;
    });
    Define(4, 77, {}, [](WISSELGEGEVENS& r) { r.Dependency = 60; });
    // The comma in this text forces quotes around the last column.
    plan_.positionText[0] = "(3,5)";
    const std::string path = testing::TempDir() + "wissel_export.csv";
    ASSERT_TRUE(turnouts_.ExportCsv(path));
    const std::string expected =
        "Quorailixcenter Export Magnetartikel\n"
        ";=================================================================================\n"
        "Nummer, Typ, Name, Adresse1, Ausgang, Adresse2, Ausgang, Adresse3, Ausgang, Adresse4, "
        "Ausgang, Protokoll, Zentrale, Grundstellung, Gleiche Stellung wie, Steht bei / Vmax, "
        "Gleisbild (y, x)\n"
        "   1,Weiche,\"Ost \"\"A\"\",1\",  12,1,  12,0,   0,1,   0,0,BiDiB Zubeh\xF6r,2, 129, 5, "
        "0, \"(3,5)\"\n"
        "   5,-,,   0,1,   0,0,   0,1,   0,0,Motorola,0, 0, 0, 61, -\n";
    EXPECT_EQ(ReadText(path), expected);
    std::remove(path.c_str());
    EXPECT_FALSE(turnouts_.ExportCsv(testing::TempDir() + "no/such/folder/x.csv"));
}

}  // namespace
