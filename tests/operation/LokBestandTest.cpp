/*
 * Tests how a store of 250 locos reads and writes its files. Loco files of versions 45 to 51 and
 * the older blocks embedded in layout files are built byte by byte here and read back, because the
 * store itself writes only the newest form. Operating hours lie in a separate file whose name
 * follows from the loco file's, so that name must be set before hours are read or written. The
 * run-state section carries speeds and functions and writes the hours file along the way. Damaged
 * input of each kind has to leave the records as they were.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "operation/Lok.h"
#include "platform/BinaryFile.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

namespace {

// Size of a version 51 record without a picture, including the one zero byte that ends the empty
// path; a path adds its own length.
constexpr size_t RecordSize = 388;
// Header, two 16-bit words, the records and the control line make 48 + 4 + 97000 + 20 = 97072
// bytes.
constexpr size_t FileSize = 48 + 4 + 250 * RecordSize + 20;

// The prefix is 19 characters long, which puts the two version digits at 19 and 20; the rest is
// filled with # up to 48.
std::vector<uint8_t> Header(int version) {
    std::string header = "Quorailix Loks 7.0-" + std::to_string(version);
    header.resize(48, '#');
    return {header.begin(), header.end()};
}

// Pads with zeros up to the width and cuts off what is longer, so a text that fills the field has
// no closing zero.
void WriteText(BinaryWriter& out, const std::string& text, size_t width) {
    std::string bytes = text;
    bytes.resize(width, '\0');
    out.WriteBytes(bytes.data(), width);
}

// The text has 19 characters, and the twentieth byte is the zero added by the padding.
void WriteControlLine(BinaryWriter& out) {
    WriteText(out, "Controleregel ----#", 20);
}

// The fields of an older loco record, as a test writes them.
struct OldLoco {
    uint16_t decoder = DECODER_DCC28;
    std::string name = "V 100";
    uint16_t address = 300;
    uint8_t startStep = 2;
    std::string functionName = "Licht";
    uint8_t mass = 6;
    uint8_t steps = 28;
    uint32_t identification = 0x1234;
    uint32_t limit = 7200;
    std::string picture = "v100.jpg";
    std::vector<uint8_t> oldCodes = {0x87, 2, 0, 0, 0, 0, 0, 16};  // F1 to F8
    uint8_t secondAddress = 1;
    int16_t station = 2;
    uint16_t maxSpeed = 100;
    uint8_t electric = 1;
    uint8_t favourite = 1;
    std::vector<uint16_t> profile = std::vector<uint16_t>(64);  // direction 0, then 1
    uint16_t crawl = 12;
    uint32_t measured = 0xF0;
    int16_t stopCorrection = -7;
    uint8_t calibration = 0;

    OldLoco() {
        // The two directions get clearly different values, so a reader that takes the wrong half
        // of the 64 entries is caught.
        for (int k = 0; k < 64; ++k)
            profile[k] = static_cast<uint16_t>(k < 32 ? 3 * k : 1000 + k);
    }
};

// A record of the loco file, version 45 to 51, from the file's field table.
void WriteFormB(BinaryWriter& out, int version, const OldLoco& loco) {
    out.Write(loco.decoder);
    WriteText(out, loco.name, 26);
    out.Write(loco.address);
    out.Write(loco.startStep);
    WriteText(out, loco.functionName, 8);
    out.Write(loco.mass);
    out.Write(loco.steps);
    out.Write(loco.identification);
    out.Write(loco.limit);
    // The length leaves out the closing zero, which is written all the same; an empty path
    // therefore takes one byte after its length.
    out.Write(static_cast<uint16_t>(loco.picture.size()));
    WriteText(out, loco.picture, loco.picture.size() + 1);
    // Up to version 48 a function is one code byte; from 49 on the slots at the end of the record
    // replace these.
    if (version <= 48) out.WriteBytes(loco.oldCodes.data(), 8);
    out.Write(loco.secondAddress);
    out.Write(loco.station);
    out.Write(loco.maxSpeed);
    out.Write(loco.electric);
    if (version >= 50) out.Write(loco.favourite);
    // Before version 48 there are 16 profile values for both directions together. The record ends
    // with them, followed in versions 46 and 47 by two more bytes.
    if (version < 48) {
        for (int k = 0; k < 16; ++k)
            out.Write(loco.profile[k]);
        if (version >= 46) out.WriteZeros(2);
        return;
    }
    for (uint16_t entry : loco.profile)
        out.Write(entry);
    if (version >= 49) out.Write(loco.crawl);
    out.Write(loco.measured);
    out.Write(loco.stopCorrection);
    out.Write(loco.calibration);
    if (version >= 49) {
        // A slot takes 6 bytes: type, one zero, output and duration. Outputs run backwards so that
        // none equals its slot index, and slot 3 alone has a duration other than -1.
        for (int slot = 0; slot < 32; ++slot) {
            out.Write(static_cast<uint8_t>(slot == 3 ? 10 : 20 + slot));
            out.WriteZeros(1);
            out.Write(static_cast<int16_t>(31 - slot));
            out.Write(static_cast<int16_t>(slot == 3 ? 25 : -1));
        }
    }
}

// A loco file whose record 1 is `loco` and whose other records are unused.
std::vector<uint8_t> FormBFile(int version, const OldLoco& loco, int count = 250) {
    BinaryWriter out;
    out.WriteBytes(Header(version).data(), 48);
    out.Write(static_cast<int16_t>(count));
    out.Write(static_cast<int16_t>(24));
    OldLoco unused;
    // A decoder of 0 marks a record as unused.
    unused.decoder = 0;
    unused.name.clear();
    unused.picture.clear();
    // The loco goes into record 1, so the reader must get the size of record 0 right to find it.
    for (int n = 0; n < count; ++n)
        WriteFormB(out, version, n == 1 ? loco : unused);
    // Files before version 48 end without a control line.
    if (version >= 48) WriteControlLine(out);
    return out.Bytes();
}

class LocoFiles : public testing::Test {
  protected:
    // The hours file is named after this path, so setting it also keeps that file inside the
    // scratch folder.
    void SetUp() override { locos_.SetLocoFileName(Path("layout.lok")); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    void Save(const std::string& name, const std::vector<uint8_t>& bytes) const {
        ASSERT_TRUE(SaveFileReplacing(Path(name), bytes).Ok());
    }
    std::vector<uint8_t> Load(const std::string& name) const {
        std::vector<uint8_t> bytes;
        // EXPECT instead of ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(ReadWholeFile(Path(name), bytes), 0);
        return bytes;
    }
    int ReadFile(const std::vector<uint8_t>& bytes) {
        Save("in.lok", bytes);
        // The null reader makes the store read the named file. The same version argument serves
        // files of versions 45 to 51, whose own version comes from their header.
        return locos_.ReadLocoFile(nullptr, TLoks::ImportVersion, Path("in.lok"));
    }

    // Two locos with every stored field away from its default.
    void FillLocos() {
        // Records 0 and 7 leave a gap of unused ones between them, which matters for the used
        // count.
        for (int loco : {0, 7}) {
            LocoRecord& r = *locos_.GetRecord(loco);
            r.Decoder = loco == 0 ? DECODER_DCC128 : DECODER_SX2;
            // 26 letters fill the name field completely, leaving no zero in the file to end it.
            // The other name has an umlaut, which takes two bytes in memory.
            locos_.SetLocoName(loco, loco == 0 ? std::string(26, 'N') : "Köf III");
            r.Address = static_cast<uint16_t>(1000 + loco);
            r.StartStep = 3;
            locos_.SetFunctionName(loco, "Hupe");
            r.Mass = 12;
            r.SpeedSteps = 127;
            r.Identification = 0xDEADBEEF;
            r.RunningTimeLimit = 3600;
            r.SecondAddressForF5toF8 = 1;
            r.Station = 3;
            r.MaxSpeed = 160;
            r.Electric = 1;
            r.Favourite = 1;
            for (int k = 0; k < ProfileEntryCount; ++k) {
                r.Profiles[0][k] = static_cast<uint16_t>(k * 4 + loco);
                r.Profiles[1][k] = static_cast<uint16_t>(k * 6 + loco);
            }
            r.CrawlSpeed = 15;
            r.MeasuredMask = 0x80000001;
            r.StopCorrection = -12;
            r.AutomaticCalibration = 0;
            // Output and duration are set apart from the type, and slot 31 checks the end of the
            // table.
            r.FunctionSlots[5] = {8, 17, 30};
            r.FunctionSlots[31] = {0, 2, 0};
        }
        locos_.SetPicturePath(7, "bilder/köf.jpg");
    }

    void ExpectSameRecords(const TLoks& a, const TLoks& b) {
        for (int loco = 0; loco < LocoCount; ++loco) {
            // Picture paths are compared separately because they are held outside the records.
            ASSERT_EQ(*a.GetRecord(loco), *b.GetRecord(loco)) << loco;
            ASSERT_EQ(a.GetPicturePath(loco), b.GetPicturePath(loco)) << loco;
        }
    }

    ScratchFolder folder_{"locos"};
    TLoks locos_;
};

TEST_F(LocoFiles, AWrittenFileHasTheHeaderRecordsAndControlLine) {
    ASSERT_TRUE(locos_.WriteLocoFile(nullptr, Path("empty.lok")));
    const std::vector<uint8_t> bytes = Load("empty.lok");
    ASSERT_EQ(bytes.size(), FileSize);
    // Whatever version was read before, the store writes version 51.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 48), Header(51));
    EXPECT_EQ(std::string(bytes.begin() + 19, bytes.begin() + 48), "51" + std::string(27, '#'));
    EXPECT_EQ(bytes[48] | bytes[49] << 8, 250);
    EXPECT_EQ(bytes[50] | bytes[51] << 8, 24);
    EXPECT_EQ(std::string(bytes.end() - 20, bytes.end() - 1), "Controleregel ----#");
    EXPECT_EQ(bytes.back(), 0);
}

TEST_F(LocoFiles, TheLocoFileComesBackAsItWasWritten) {
    FillLocos();
    locos_.GetRecord(7)->TargetSpeed = 0x85;  // run state: not in the loco file
    ASSERT_TRUE(locos_.WriteLocoFile(nullptr, Path("layout.lok")));
    // The path has 15 bytes in memory but 14 in the file, where ö is a single byte; hence the 1
    // taken off.
    EXPECT_EQ(Load("layout.lok").size(), FileSize + std::strlen("bilder/köf.jpg") - 1);

    TLoks read;
    read.SetLocoFileName(Path("layout.lok"));
    ASSERT_EQ(read.ReadLocoFile(nullptr, 104, Path("layout.lok")), 0);
    // The run state was not stored and comes back as 0, so it is cleared here before the records
    // are compared.
    locos_.GetRecord(7)->TargetSpeed = 0;
    ExpectSameRecords(locos_, read);
    // The count is the highest used index plus one, 7 + 1 = 8, and not the two locos in use.
    EXPECT_EQ(read.GetUsedCount(), 8);
    EXPECT_STREQ(read.GetLocoName(7), "Köf III");
}

TEST_F(LocoFiles, ReadingReplacesEveryRecord) {
    FillLocos();
    ASSERT_TRUE(locos_.WriteLocoFile(nullptr, Path("a.lok")));
    locos_.AddLoco("extra", 9, STEPS_DCC28);  // record 1
    ASSERT_EQ(locos_.ReadLocoFile(nullptr, 999, Path("a.lok")), 0);
    // Record 1 is unused in the file, so the loco added after saving has to disappear.
    EXPECT_FALSE(locos_.GetRecord(1)->InUse());
}

TEST_F(LocoFiles, AVersion50FileUsesDirection0ForBothDirections) {
    const OldLoco loco;
    ASSERT_EQ(ReadFile(FormBFile(50, loco)), 0);
    const LocoRecord& r = *locos_.GetRecord(1);
    for (int k = 0; k < ProfileEntryCount; ++k) {
        EXPECT_EQ(r.Profiles[0][k], 3 * k);
        // The file has 1032 to 1063 for the second direction; before version 51 these are dropped
        // in favour of the first direction's values.
        EXPECT_EQ(r.Profiles[1][k], 3 * k);
    }
    EXPECT_EQ(r.Favourite, 1);
    EXPECT_EQ(r.CrawlSpeed, 12);
    // Slot 3 was written with type 10, output 31 - 3 = 28 and duration 25.
    EXPECT_EQ(r.FunctionSlots[3], (LocoFunctionSlot{10, 28, 25}));
    EXPECT_EQ(r.FunctionSlots[0], (LocoFunctionSlot{20, 31, -1}));
    EXPECT_EQ(locos_.GetUsedCount(), 2);
}

TEST_F(LocoFiles, AVersion49FileHasNoFavourite) {
    const OldLoco loco;
    ASSERT_EQ(ReadFile(FormBFile(49, loco)), 0);
    const LocoRecord& r = *locos_.GetRecord(1);
    // The test loco is a favourite, but version 49 has no field for it, so the record gets the
    // default.
    EXPECT_EQ(r.Favourite, 0);
    EXPECT_EQ(r.CrawlSpeed, 12);
    EXPECT_EQ(r.Profiles[1], r.Profiles[0]);
    EXPECT_EQ(r.FunctionSlots[3].Duration, 25);
}

TEST_F(LocoFiles, AVersion48FileTurnsOldFunctionCodesIntoSlots) {
    const OldLoco loco;
    ASSERT_EQ(ReadFile(FormBFile(48, loco)), 0);
    const LocoRecord& r = *locos_.GetRecord(1);
    // The crawl speed of 12 is not in a version 48 file, so the default of 20 applies.
    EXPECT_EQ(r.CrawlSpeed, 20);
    EXPECT_EQ(r.MeasuredMask, 0xF0u);
    EXPECT_EQ(r.StopCorrection, -7);
    EXPECT_EQ(r.AutomaticCalibration, 0);
    EXPECT_EQ(r.Profiles[1], r.Profiles[0]);
    const LocoFunctionSlots defaults = TLoks::DefaultFunctionSlots();
    // The old codes start at F1; slot 0 gets the front light without any code of its own.
    EXPECT_EQ(r.FunctionSlots[0], (LocoFunctionSlot{FUNCTION_TYPE_FRONT_LIGHT, 0, -1}));
    // F1 has the code 0x87: the low bits, 7, select the type and the set high bit gives duration
    // 0. F2 has code 2 without that bit and so gets -1.
    EXPECT_EQ(LocoFunctionTypes[r.FunctionSlots[1].Type].Name, "Scheinwerfer");
    EXPECT_EQ(r.FunctionSlots[1].Duration, 0);
    EXPECT_EQ(LocoFunctionTypes[r.FunctionSlots[2].Type].Name, "Rauch");
    EXPECT_EQ(r.FunctionSlots[2].Duration, -1);
    EXPECT_EQ(r.FunctionSlots[3].Type, 0);
    // This code has no counterpart among the new types and becomes type 0, while the slot keeps
    // its own output 8.
    EXPECT_EQ(r.FunctionSlots[8], (LocoFunctionSlot{0, 8, -1}));  // old code 16
    for (int slot = 9; slot < FunctionSlotCount; ++slot)
        EXPECT_EQ(r.FunctionSlots[slot], defaults[slot]);
    EXPECT_EQ(locos_.GetPicturePath(1), "v100.jpg");
    EXPECT_EQ(r.Address, 300);
    EXPECT_EQ(r.Station, 2);
}

TEST_F(LocoFiles, Version47And45FilesSpreadTheSixteenOldProfileValues) {
    OldLoco loco;
    ASSERT_EQ(ReadFile(FormBFile(47, loco)), 0);  // 28 steps: two entries per value
    const LocoRecord& r = *locos_.GetRecord(1);
    for (int direction = 0; direction < 2; ++direction) {
        for (int k = 0; k < 16; ++k) {
            // Sixteen values fill 32 entries, so value k goes to entries 2k and 2k + 1; value 5,
            // which is 15, lands in entries 10 and 11.
            EXPECT_EQ(r.Profiles[direction][2 * k], 3 * k);
            EXPECT_EQ(r.Profiles[direction][2 * k + 1], 3 * k);
        }
    }
    // The record ended before these fields, so they hold defaults; the calibration of 0 in the
    // test loco was not written.
    EXPECT_EQ(r.MeasuredMask, 0u);
    EXPECT_EQ(r.AutomaticCalibration, 1);

    loco.steps = 14;
    ASSERT_EQ(ReadFile(FormBFile(45, loco)), 0);  // 14 steps: one entry per value
    // Value k stays at entry k, and the entries from 16 on get the default curve, 5 * k. The
    // reference still holds because the second read replaces the records in place.
    for (int k = 0; k < ProfileEntryCount; ++k)
        EXPECT_EQ(r.Profiles[1][k], k < 16 ? 3 * k : 5 * k);
    EXPECT_EQ(r.Identification, 0x1234u);
    EXPECT_EQ(r.RunningTimeLimit, 7200u);
}

// A loco block of a layout file before version 45, from the old field table.
struct FormABlock {
    int version;
    BinaryWriter out;

    // A block opens with the number of records and a zero word. Records, pictures and functions
    // must then be added in that order, as the reader expects them.
    explicit FormABlock(int v, int count) : version(v) {
        out.Write(static_cast<int16_t>(count));
        out.Write(static_cast<int16_t>(0));
    }
    void Record(uint16_t oldType, const std::string& name, uint16_t address, uint8_t steps) {
        // The decoder is given as an old type number, which the reader translates: 3, 6, 7 and 11
        // occur in the tests below.
        out.Write(oldType);
        WriteText(out, name, 26);
        // Addresses take one byte before version 18 and two from then on.
        if (version < 18) {
            out.Write(static_cast<uint8_t>(address));
        } else {
            out.Write(address);
        }
        out.Write(static_cast<uint8_t>(1));  // start step
        WriteText(out, "Fkt", 8);
        out.WriteZeros(2);
        out.Write(static_cast<uint8_t>(4));  // mass
        // Later fields were appended at the end, so an older record is just shorter.
        if (version >= 16) out.Write(steps);
        if (version >= 24) out.Write(static_cast<uint32_t>(55));
        if (version >= 28) out.Write(static_cast<uint32_t>(9000));
    }
    // Pictures follow all records as a list with its own count, and their length has four bytes
    // here instead of two.
    void Pictures(const std::vector<std::string>& paths) {
        out.Write(static_cast<int16_t>(paths.size()));
        for (const std::string& path : paths) {
            out.Write(static_cast<uint32_t>(path.size()));
            WriteText(out, path, path.size() + 1);
        }
    }
    void Functions(const std::vector<std::vector<uint8_t>>& codes) {
        out.Write(static_cast<int16_t>(codes.size()));
        for (const std::vector<uint8_t>& entry : codes) {
            // The caller must supply at least this many codes: eight from version 33 on, four
            // before.
            out.WriteBytes(entry.data(), version >= 33 ? 8 : 4);
            if (version >= 34) out.Write(static_cast<uint8_t>(1));
            if (version >= 43) out.Write(static_cast<int16_t>(1));
        }
    }
};

TEST_F(LocoFiles, AnEmbeddedBlockOfVersion17ReadsOneByteAddresses) {
    FormABlock block(17, 2);
    block.Record(7, "BR 50", 78, 27);
    block.Record(0, "", 0, 0);
    block.Pictures({"br50.bmp"});
    // This byte belongs to whatever follows the block; finding exactly one byte left shows that
    // the reader stopped in the right place.
    block.out.Write(static_cast<uint8_t>(0x55));  // the next section
    BinaryWriter hours;  // not read: version 17 ends before the operating hours
    hours.Write(1u);
    for (int loco = 0; loco < 250; ++loco)
        hours.Write(99u);
    // Saved under the name the store would look for, so the 99 in each entry would show up as
    // running time if the file were read.
    Save("layout.bst", hours.Bytes());

    BinaryReader layout(block.out.Bytes());
    ASSERT_EQ(locos_.ReadLocoFile(&layout, 17, ""), 0);
    EXPECT_EQ(layout.Remaining(), 1u);
    const LocoRecord& r = *locos_.GetRecord(0);
    EXPECT_EQ(r.Decoder, DECODER_DCC27);
    EXPECT_STREQ(r.Name.data(), "BR 50");
    EXPECT_EQ(r.Address, 78);
    EXPECT_EQ(r.SpeedSteps, 27);
    // Identification came with version 24 and the limit with 28, so both hold their defaults here.
    EXPECT_EQ(r.Identification, 0u);
    EXPECT_EQ(r.RunningTimeLimit, 144000u);
    EXPECT_EQ(r.RunningTime, 0u);
    // No function list was written for this version, which leaves each slot at its default.
    EXPECT_EQ(r.FunctionSlots, TLoks::DefaultFunctionSlots());
    EXPECT_EQ(locos_.GetPicturePath(0), "br50.bmp");
    EXPECT_EQ(locos_.GetUsedCount(), 1);
}

TEST_F(LocoFiles, AnEmbeddedBlockOfVersion44ReadsEveryOldField) {
    FormABlock block(44, 3);
    block.Record(11, "Mfx", 3, 28);
    block.Record(0, "", 0, 0);
    block.Record(3, "Funktion", 500, 14);
    block.Pictures({"", "", "f.bmp"});
    // Two entries for three locos: the last one has none and must keep default slots and station
    // -1.
    block.Functions({{0x81, 4, 5, 6, 7, 8, 9, 12}, {0, 0, 0, 0, 0, 0, 0, 0}});

    BinaryReader layout(block.out.Bytes());
    ASSERT_EQ(locos_.ReadLocoFile(&layout, 44, ""), 0);
    EXPECT_TRUE(layout.AtEnd());
    const LocoRecord& mfx = *locos_.GetRecord(0);
    EXPECT_EQ(mfx.Decoder, DECODER_MFX);
    EXPECT_EQ(mfx.Identification, 55u);
    EXPECT_EQ(mfx.RunningTimeLimit, 9000u);
    EXPECT_EQ(mfx.SecondAddressForF5toF8, 1);
    EXPECT_EQ(mfx.Station, 1);
    EXPECT_EQ(mfx.Favourite, 0);
    // Slot 0 is the added front light; the others are the translated codes, for instance 4 to 15,
    // 5 to 18 and 12 to 12.
    const uint8_t types[] = {1, 1, 15, 18, 19, 2, 3, 11, 12};
    for (int slot = 0; slot <= 8; ++slot)
        EXPECT_EQ(mfx.FunctionSlots[slot].Type, types[slot]) << slot;
    // The high bit of 0x81 again sets the duration to 0.
    EXPECT_EQ(mfx.FunctionSlots[1].Duration, 0);
    const LocoRecord& function = *locos_.GetRecord(2);
    EXPECT_EQ(function.Decoder, DECODER_FUNCTION);
    EXPECT_EQ(function.Address, 500);
    EXPECT_EQ(function.FunctionSlots, TLoks::DefaultFunctionSlots());
    EXPECT_EQ(function.Station, -1);
    EXPECT_EQ(locos_.GetPicturePath(2), "f.bmp");
    EXPECT_EQ(locos_.GetUsedCount(), 3);
}

TEST_F(LocoFiles, BeforeVersion33OnlyFourFunctionsAreRead) {
    FormABlock block(30, 1);
    block.Record(6, "D", 3, 14);
    block.Pictures({});
    // The four codes belong to F1 to F4. Codes 4 and 5 give the same types as in version 44, and
    // F5 to F8 end up as type 0.
    block.Functions({{2, 3, 4, 5}});
    BinaryReader layout(block.out.Bytes());
    ASSERT_EQ(locos_.ReadLocoFile(&layout, 30, ""), 0);
    EXPECT_TRUE(layout.AtEnd());
    const LocoRecord& r = *locos_.GetRecord(0);
    EXPECT_EQ(r.Decoder, DECODER_DCC14);
    EXPECT_EQ(r.FunctionSlots[3].Type, 15);
    EXPECT_EQ(r.FunctionSlots[4].Type, 18);
    for (int slot = 5; slot <= 8; ++slot)
        EXPECT_EQ(r.FunctionSlots[slot].Type, 0);
}

TEST_F(LocoFiles, TheLayoutSectionIsAPlaceholder) {
    BinaryWriter out;
    ASSERT_TRUE(locos_.WriteLocoFile(&out, ""));
    // A zero length and the zero byte that ends an empty text; the locos themselves go into their
    // own file.
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0, 0, 0}));

    // The reader has to skip the text by its length and the closing zero, leaving the byte of the
    // next section.
    BinaryReader section({3, 0, 'a', 'b', 'c', 0, 0x55});
    EXPECT_EQ(locos_.ReadLocoFile(&section, 104, ""), 0);
    EXPECT_EQ(section.Remaining(), 1u);

    BinaryReader none({0x55});
    EXPECT_EQ(locos_.ReadLocoFile(&none, 49, ""), 0);  // versions 48 and 49 have none
    EXPECT_EQ(none.Remaining(), 1u);
    EXPECT_EQ(locos_.ReadLocoFile(nullptr, 104, ""), 0);

    // The length is -1. The call reports damage and also puts the reader into its failed state, so
    // the sections after it cannot be read by mistake.
    BinaryReader negative({0xFF, 0xFF, 0});
    EXPECT_EQ(locos_.ReadLocoFile(&negative, 104, ""), TLoks::FileDamaged);
    EXPECT_FALSE(negative.Ok());
}

TEST_F(LocoFiles, DamagedFilesAreRefusedAndChangeNothing) {
    // One overwrite of a good file: where, with which bytes, and the result expected.
    struct Damage {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        int result;
    };
    // Record 1 starts at 52 + 388; its picture path is "v100.jpg".
    constexpr size_t R1 = 52 + RecordSize;
    // Offsets in the record follow from the field widths. The picture length is at 49, and with 8
    // characters and a zero after it the station is at 61. The slots begin at 204, with the output
    // two bytes into a slot. The values are just past what is allowed, such as station 4 where 3
    // is valid.
    const Damage damages[] = {
        {"header prefix", 0, {'X'}, TLoks::FileBadHeader},
        {"version digit", 20, {'x'}, TLoks::FileBadHeader},
        {"newer version", 20, {'2'}, TLoks::FileBadHeader},
        {"record count", 48, {251, 0}, TLoks::FileDamaged},
        {"decoder type", R1, {11, 0}, TLoks::FileDamaged},
        {"picture length", R1 + 49, {0xFF, 0xFF}, TLoks::FileDamaged},
        {"command station", R1 + 61, {4, 0}, TLoks::FileDamaged},
        {"slot type", R1 + 204, {53}, TLoks::FileDamaged},
        {"slot output", R1 + 206, {32, 0}, TLoks::FileDamaged},
    };
    const OldLoco loco;
    const std::vector<uint8_t> good = FormBFile(51, loco);
    Save("good.lok", good);
    TLoks before;
    before.SetLocoFileName(Path("layout.lok"));
    // Proves that the undamaged bytes are accepted, so each refusal below comes from the altered
    // bytes.
    ASSERT_EQ(before.ReadLocoFile(nullptr, 999, Path("good.lok")), 0);  // the offsets are right
    FillLocos();
    ASSERT_TRUE(locos_.WriteLocoFile(nullptr, Path("before.lok")));
    // Both stores read the same file, so they start out equal and any later difference is caused
    // by a damaged one.
    ASSERT_EQ(locos_.ReadLocoFile(nullptr, 999, Path("before.lok")), 0);
    ASSERT_EQ(before.ReadLocoFile(nullptr, 999, Path("before.lok")), 0);

    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::vector<uint8_t> bytes = good;
        std::copy(damage.bytes.begin(), damage.bytes.end(), bytes.begin() + damage.offset);
        EXPECT_EQ(ReadFile(bytes), damage.result);
        ExpectSameRecords(locos_, before);
        EXPECT_EQ(locos_.GetUsedCount(), 8);
    }
    std::vector<uint8_t> badControl = good;
    // The last byte is the zero, so this changes the final # of the control line.
    badControl[badControl.size() - 2] = '-';
    EXPECT_EQ(ReadFile(badControl), TLoks::FileDamaged);
    std::vector<uint8_t> shortFile(good.begin(), good.end() - 1);
    EXPECT_EQ(ReadFile(shortFile), TLoks::FileDamaged);
    // When the file cannot be opened, the result is the system's error number instead of one of
    // the store's own codes.
    EXPECT_EQ(locos_.ReadLocoFile(nullptr, 999, Path("missing.lok")), ENOENT);
    ExpectSameRecords(locos_, before);
    EXPECT_EQ(locos_.GetUsedCount(), 8);
}

TEST_F(LocoFiles, SavingNeedsANameAndAWritableFolder) {
    // Without a name there is nothing to write to, and the call fails before any system error
    // arises.
    EXPECT_FALSE(locos_.WriteLocoFile(nullptr, ""));
    EXPECT_FALSE(locos_.WriteLocoFile(nullptr, Path("no/such/folder.lok")));
    EXPECT_EQ(locos_.GetLastFileError(), ENOENT);
}

TEST_F(LocoFiles, OperatingHoursFileLiesNextToTheLocoFile) {
    EXPECT_EQ(locos_.OperatingHoursFileName(), Path("layout.bst"));
    TLoks unnamed;
    // Without a loco file name a fixed one is used.
    EXPECT_EQ(unnamed.OperatingHoursFileName(), "Quorailix.bst");
    unnamed.SetLocoFileName("a.b/anlage");
    // The dot in the folder name must not be taken for the start of an extension, which would give
    // "a.bst".
    EXPECT_EQ(unnamed.OperatingHoursFileName(), "a.b/anlage.bst");
}

TEST_F(LocoFiles, OperatingHoursComeBackAndAShortFileChangesNothing) {
    locos_.GetRecord(0)->RunningTime = 3600;
    locos_.GetRecord(249)->RunningTime = 7;
    ASSERT_TRUE(locos_.WriteOperatingHours());
    const std::vector<uint8_t> bytes = Load("layout.bst");
    // A leading four-byte word, 1, is followed by one four-byte time per loco. 250 locos make 1004
    // bytes.
    ASSERT_EQ(bytes.size(), 4u + 250 * 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 3600);

    TLoks read;
    read.SetLocoFileName(Path("layout.lok"));
    ASSERT_TRUE(read.ReadOperatingHours());
    EXPECT_EQ(read.GetRecord(0)->RunningTime, 3600u);
    EXPECT_EQ(read.GetRecord(249)->RunningTime, 7u);

    // One byte short of the last time. The 5 set on the next line would be replaced if times were
    // stored while reading.
    Save("layout.bst", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    read.GetRecord(0)->RunningTime = 5;
    EXPECT_FALSE(read.ReadOperatingHours());
    EXPECT_EQ(read.GetRecord(0)->RunningTime, 5u);

    std::filesystem::remove(Path("layout.bst"));
    // Having no hours file is no failure and keeps the times in memory, unlike a file that is too
    // short.
    EXPECT_TRUE(read.ReadOperatingHours());
    EXPECT_EQ(read.GetRecord(0)->RunningTime, 5u);
}

TEST_F(LocoFiles, ReadingALocoFileWithoutAnHoursFileStartsEveryLocoAtNoHours) {
    FillLocos();
    ASSERT_TRUE(locos_.WriteLocoFile(nullptr, Path("other.lok")));
    std::filesystem::remove(Path("other.bst"));
    locos_.GetRecord(7)->RunningTime = 5000;  // the hours of the layout loaded before
    locos_.GetRecord(200)->RunningTime = 9;
    locos_.SetLocoFileName(Path("other.lok"));
    ASSERT_EQ(locos_.ReadLocoFile(nullptr, TLoks::ImportVersion, Path("other.lok")), 0);
    // Reading a loco file brings in other locos, so times already in memory are cleared if no
    // hours file lies beside it.
    EXPECT_EQ(locos_.GetRecord(7)->RunningTime, 0u);
    EXPECT_EQ(locos_.GetRecord(200)->RunningTime, 0u);
    EXPECT_STREQ(locos_.GetLocoName(7), "Köf III");
}

// An hours file that cannot be created. The tests run as root, whom a read-only folder does
// not stop, so the file's folder is missing or is a plain file.
struct UncreatableHours {
    const char* what;
    const char* locoFile;  // below the scratch folder, whose "plain" is a file
    int error;
};

// Adds a parameter to the existing fixture, which is not parametrised itself, so its helpers can
// be used in TEST_P.
class UncreatableHoursFiles : public LocoFiles,
                              public testing::WithParamInterface<UncreatableHours> {};

TEST_P(UncreatableHoursFiles, FailWithALineNamingTheFileAndTheError) {
    // Serves as the path component that is a file in the second row of parameters.
    Save("plain", {1, 2, 3});
    const UncreatableHours& row = GetParam();
    locos_.SetLocoFileName(Path(row.locoFile));
    // Taken from the store after the name is set, so the message and the file check use the name
    // that is really tried.
    const std::string hoursFile = locos_.OperatingHoursFileName();
    locos_.GetRecord(0)->RunningTime = 60;
    // Records the log lines and so has to exist before the first write.
    RecordingMainWindow window;

    EXPECT_FALSE(locos_.WriteOperatingHours());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Datei " + hoursFile +
                                           " kann nicht geschrieben werden (Fehler " +
                                           std::to_string(row.error) + ")");
    EXPECT_EQ(window.messages[0].level, 1);

    // The run-state section is written whole all the same; only its result tells of the hours.
    BinaryWriter out;
    EXPECT_FALSE(locos_.WriteLocoRunState(out));
    // 250 records of 10 bytes and 60 more bytes are complete despite the failed hours file.
    EXPECT_EQ(out.Size(), 250u * 10 + 60);
    // Writing the run state tries the hours file again, which adds a second message.
    EXPECT_EQ(window.messages.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(hoursFile));
}

// The last argument names each case after its first field, which therefore may contain only
// letters, digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(
    LocoFiles, UncreatableHoursFiles,
    testing::Values(UncreatableHours{"MissingFolder", "no/such/layout.lok", ENOENT},
                    UncreatableHours{"FolderIsAFile", "plain/layout.lok", ENOTDIR}),
    [](const testing::TestParamInfo<UncreatableHours>& info) { return info.param.what; });

TEST_F(LocoFiles, TheRunStateSectionComesBackWithTheOperatingHours) {
    LocoRecord& r = *locos_.GetRecord(4);
    r.TargetSpeed = 0x83;
    r.RequestedSpeed = 0x05;
    // Bit 18 is set beside bit 0, so a mask cut to 16 bits would lose a function.
    r.FunctionMask = 0x40001;
    r.TractionLeader = 9;
    r.RunStateWord = -3;
    r.Manual = 1;
    r.RunningTime = 12;
    r.CurrentSpeed = 0x22;  // not part of the run state
    locos_.RegisterShortName("RE 12x");
    BinaryWriter out;
    // This also saves the hours file. The running time comes back from there and not from the
    // section, which is why the second store gets the same loco file name.
    ASSERT_TRUE(locos_.WriteLocoRunState(out));
    EXPECT_EQ(out.Size(), 250u * 10 + 60);

    TLoks read;
    read.SetLocoFileName(Path("layout.lok"));
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadLocoRunState(in, 18));
    EXPECT_TRUE(in.AtEnd());
    // The current speed is not stored, so it is set to 0 before the whole records are compared.
    r.CurrentSpeed = 0;
    EXPECT_EQ(*read.GetRecord(4), r);
    // The short name is cut to five characters.
    EXPECT_EQ(read.ShortTrainNames[0], "RE 12");
}

TEST_F(LocoFiles, OldRunStatesStoreTheLeaderPlusOne) {
    auto section = [](int leader0, int leader1) {
        std::vector<uint8_t> bytes(250 * 10 + 60, 0);
        // The leader is byte 6 of each 10-byte record.
        bytes[6] = static_cast<uint8_t>(leader0);
        bytes[10 + 6] = static_cast<uint8_t>(leader1);
        return bytes;
    };
    BinaryReader old(section(0, 3));
    ASSERT_TRUE(locos_.ReadLocoRunState(old, 17));
    // In version 17 a stored 0 means no leader, 255 in memory, and 3 means loco 2. From 18 on the
    // index is stored directly.
    EXPECT_EQ(locos_.GetRecord(0)->TractionLeader, 255);
    EXPECT_EQ(locos_.GetRecord(1)->TractionLeader, 2);

    // Record 0 holds a valid 0 that would replace its 255. That it stays shows that a bad second
    // record stops the first from being applied too.
    BinaryReader outOfRange(section(0, 250));
    EXPECT_FALSE(locos_.ReadLocoRunState(outOfRange, 18));
    EXPECT_EQ(locos_.GetRecord(0)->TractionLeader, 255);
    EXPECT_EQ(locos_.GetRecord(1)->TractionLeader, 2);

    std::vector<uint8_t> shortSection = section(0, 0);
    shortSection.pop_back();
    BinaryReader truncated(shortSection);
    EXPECT_FALSE(locos_.ReadLocoRunState(truncated, 18));
    EXPECT_EQ(locos_.GetRecord(1)->TractionLeader, 2);
}

TEST_F(LocoFiles, TheCsvExportListsTheLocosInUse) {
    const int br01 = locos_.AddLoco("BR 01", 3, STEPS_DCC28);
    locos_.GetRecord(br01)->Mass = 5;
    // Comma and quotation marks force the name into quotes with the inner ones doubled, and the
    // comma in the picture path has the same effect.
    const int kof = locos_.AddLoco("Köf, \"klein\"", 12, STEPS_MM14);
    locos_.SetPicturePath(kof, "a,b.jpg");
    locos_.GetRecord(kof)->StartStep = 2;
    ASSERT_TRUE(locos_.ExportLocoCsv(Path("export.csv")));
    const std::vector<uint8_t> bytes = Load("export.csv");
    // Loco numbers count from 1 and the start step is padded to two characters. ö is written as
    // the single byte 0xF6; the literal is split there because the f after it is a hex digit.
    const std::string expected =
        "Quorailixcenter Export Loks\n" + std::string(81, '=') +
        "\nNummer, Adresse, Name, Fahrstufen, Fahrstufenart, StartStufe, Masse, Funktion, Bild\n"
        "1,3,BR 01,28,DCC28, 0,5,Licht,\n"
        "2,12,\"K\xF6"
        "f, \"\"klein\"\"\",14,MM14, 2,0,Licht,\"a,b.jpg\"\n";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    EXPECT_FALSE(locos_.ExportLocoCsv(Path("no/such/export.csv")));
}

}  // namespace
