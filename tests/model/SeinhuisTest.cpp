/*
 * Checks that signal box panels survive a save and a load, that older file layouts are still read,
 * and that a refused file changes nothing. Header and AppendPanel assemble the expected bytes by
 * hand, FileOf strings them together into a whole file, and WriteBytes puts that on disk for
 * LoadFromFile. The saving code is thus compared with an independent description of the format,
 * and old versions can be produced without an old writer. A change to the record layout must
 * therefore be made in AppendPanel as well.
 */
#include "model/Seinhuis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/BinaryFile.h"
#include "support/CaseNames.h"
#include "support/ScratchFolder.h"

namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement and the
// caller can load the file at once. Opening truncates, which lets one path be reused for several
// files in turn.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The header is 15 bytes: nine letters, two version digits at offsets 9 and 10, and four zero
// bytes. The string must hold at least two characters.
std::vector<uint8_t> Header(const char* digits) {
    std::vector<uint8_t> bytes(15, 0);
    std::memcpy(bytes.data(), "STELLWERK", 9);
    bytes[9] = static_cast<uint8_t>(digits[0]);
    bytes[10] = static_cast<uint8_t>(digits[1]);
    return bytes;
}

// One panel record as a file of `version` stores it.
void AppendPanel(BinaryWriter& out, int version, const std::string& name, PanelCellRect rect,
                 int16_t zoomX, int16_t zoomY, int16_t style) {
    out.WriteFixedText(64, name);
    out.Write(rect.Left);
    out.Write(rect.Top);
    out.Write(rect.Right);
    out.Write(rect.Bottom);
    out.Write(uint8_t{1});
    // Zoom exists in the record from version 6 on; writing it earlier would shift the appearance
    // block and each record after it.
    if (version >= 6) {
        out.Write(zoomX);
        out.Write(zoomY);
    }
    // The appearance goes through a writer of its own, so that its tail can be cut off before it
    // joins the record.
    BinaryWriter block;
    TVormgeving appearance;
    appearance.Style = style;
    appearance.SbbSignals = 1;
    appearance.WriteToFile(block);
    std::vector<uint8_t> bytes = block.Bytes();
    if (version < 5) bytes.resize(bytes.size() - 33);  // no SBB, ESTW keys, reserved bytes
    out.WriteBytes(bytes.data(), bytes.size());
}

// Null digits give a file that starts directly with the first record. The digits and the layout
// are passed separately, so the caller has to keep them in step.
std::vector<uint8_t> FileOf(const char* digits, int version) {
    BinaryWriter out;
    if (digits != nullptr) {
        const std::vector<uint8_t> header = Header(digits);
        out.WriteBytes(header.data(), header.size());
    }
    // The values depend on the index, so a record read from the wrong offset shows up: panel 24
    // gets the rectangle 24, 1, 34, 20 and style 24 % 8 = 0, panel 23 gets style 7.
    for (int i = 0; i < TSeinhuizen::PanelCount; ++i)
        AppendPanel(out, version, i == 3 ? "Nord" : "", {i, 1, i + 10, 20}, 150, 80,
                    static_cast<int16_t>(i % 8));
    return out.Bytes();
}

TEST(SignalBoxPanels, NewPanelsAreEmptyAndKnowTheirIndex) {
    const TSeinhuizen panels;
    EXPECT_EQ(panels.Panels[24].IndexText, "24");
    EXPECT_TRUE(panels.Panels[0].Name.empty());
    EXPECT_EQ(panels.Panels[0].ZoomX, 100);
    EXPECT_EQ(panels.Panels[0].CellRect, PanelCellRect{});
    EXPECT_EQ(panels.Loaded, 0);
}

TEST(SignalBoxPanels, SaveWritesTheHeaderAndReadsBackEveryField) {
    TSeinhuizen panels;
    TSeinhuis& panel = panels.Panels[7];
    panel.Name = "Stellwerk Süd";
    panel.CellRect = {2, 3, 199, 99};
    panel.Exclusive = 1;
    panel.ZoomX = 75;
    panel.ZoomY = 250;
    panel.Appearance.Style = 5;
    panel.Appearance.EstwKeys = 1;
    const ScratchFolder folder("stw");
    const std::string path = (folder / "round.stw").string();
    ASSERT_TRUE(panels.SaveToFile(path));
    // Saving also sets the version of the saved object itself, so it agrees with the digits 06 in
    // the file.
    EXPECT_EQ(panels.Version, 6);

    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadWholeFile(path, bytes), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 15), Header("06"));

    TSeinhuizen read;
    ASSERT_TRUE(read.LoadFromFile(path));
    // Compares the whole array, so the untouched panels must come back with their defaults too.
    EXPECT_EQ(read.Panels, panels.Panels);
    EXPECT_EQ(read.Version, 6);
    EXPECT_EQ(read.Loaded, 1);
}

TEST(SignalBoxPanels, NamesAreCutTo63Characters) {
    TSeinhuizen panels;
    panels.Panels[0].Name = std::string(70, 'x');
    BinaryWriter out;
    panels.WriteFile(out);
    // Panel 0 starts right after the 15 header bytes. Its name field is 64 bytes, so the last
    // character lies at 15 + 62 = 77 and byte 78 remains the terminating zero.
    EXPECT_EQ(out.Bytes()[15 + 62], 'x');
    EXPECT_EQ(out.Bytes()[15 + 63], 0);
    BinaryReader in(out.Bytes());
    TSeinhuizen read;
    ASSERT_TRUE(read.ReadFile(in));
    EXPECT_EQ(read.Panels[0].Name, std::string(63, 'x'));
}

struct VersionCase {
    const char* digits;  // null: no header
    int storedVersion;   // the layout of the records
    int readVersion;
    // 150 where the file stores a zoom, otherwise the default of 100.
    int16_t zoom;
    // 1 where the appearance block is complete, 0 where its last 33 bytes are absent.
    uint8_t sbbSignals;
};

void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << (c.digits != nullptr ? std::string("version ") + c.digits : "no header");
}

class PanelFileVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PanelFileVersions, OlderFilesAreReadInTheirLayout) {
    const VersionCase& v = GetParam();
    const ScratchFolder folder("stw");
    const std::string path = (folder / "version.stw").string();
    WriteBytes(path, FileOf(v.digits, v.storedVersion));
    TSeinhuizen panels;
    ASSERT_TRUE(panels.LoadFromFile(path));
    EXPECT_EQ(panels.Version, v.readVersion);
    EXPECT_EQ(panels.Panels[3].Name, "Nord");
    EXPECT_EQ(panels.Panels[24].CellRect, (PanelCellRect{24, 1, 34, 20}));
    EXPECT_EQ(panels.Panels[24].Exclusive, 1);
    EXPECT_EQ(panels.Panels[24].ZoomX, v.zoom);
    // Panels this far back are reached correctly only if the record size is right for the version;
    // an error of one byte would add up over the records before them.
    EXPECT_EQ(panels.Panels[24].Appearance.Style, 0);
    EXPECT_EQ(panels.Panels[23].Appearance.Style, 7);
    EXPECT_EQ(panels.Panels[23].Appearance.SbbSignals, v.sbbSignals);
}

// A file without a header counts as version 0. Version 7 is written in the layout of version 6 and
// read the same way, while the number 7 is kept.
INSTANTIATE_TEST_SUITE_P(SignalBoxPanels, PanelFileVersions,
                         ::testing::Values(VersionCase{nullptr, 0, 0, 100, 0},
                                           VersionCase{"05", 5, 5, 100, 1},
                                           VersionCase{"06", 6, 6, 150, 1},
                                           VersionCase{"07", 7, 7, 150, 1}),
                         PrintedCaseName());

TEST(SignalBoxPanels, ABadFileIsRefusedAndChangesNothing) {
    std::vector<uint8_t> shortRecord = FileOf("06", 6);
    // The missing byte belongs to the last record, so the records before it are complete when the
    // reading fails.
    shortRecord.resize(shortRecord.size() - 1);
    std::vector<uint8_t> badDigits = FileOf("06", 6);
    badDigits[10] = 'x';
    BinaryWriter wideRect;
    const std::vector<uint8_t> header = Header("06");
    wideRect.WriteBytes(header.data(), header.size());
    AppendPanel(wideRect, 6, "Breit", {0, 0, 200, 10}, 100, 100, 1);
    BinaryWriter tinyZoom;
    tinyZoom.WriteBytes(header.data(), header.size());
    AppendPanel(tinyZoom, 6, "Klein", {0, 0, 10, 10}, 0, 100, 1);
    BinaryWriter upsideDown;
    upsideDown.WriteBytes(header.data(), header.size());
    AppendPanel(upsideDown, 6, "Kopf", {0, 9, 10, 8}, 100, 100, 1);

    const std::vector<std::vector<uint8_t>> files = {
        {'S', 'T', 'E'},  Header("06"),     shortRecord,       badDigits,
        wideRect.Bytes(), tinyZoom.Bytes(), upsideDown.Bytes()};
    const ScratchFolder folder("stw");
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = (folder / "bad.stw").string();
        WriteBytes(path, files[i]);
        TSeinhuizen panels;
        // Panel 0 has an empty name in the short file, so a load that stored records while reading
        // would wipe this one out.
        panels.Panels[0].Name = "Bleibt";
        EXPECT_FALSE(panels.LoadFromFile(path)) << i;
        EXPECT_EQ(panels.Panels[0].Name, "Bleibt") << i;
        EXPECT_EQ(panels.Loaded, 0) << i;
    }
    TSeinhuizen panels;
    EXPECT_FALSE(panels.LoadFromFile((folder / "missing.stw").string()));
}

// Saving does not create the missing folder; the failure comes back as false.
TEST(SignalBoxPanels, ASaveThatCannotBeWrittenFails) {
    const ScratchFolder folder("stw");
    TSeinhuizen panels;
    EXPECT_FALSE(panels.SaveToFile((folder / "no-such-folder" / "panels.stw").string()));
}

}  // namespace
