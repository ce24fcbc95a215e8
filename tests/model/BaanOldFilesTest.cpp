#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/MessageTable.h"
#include "model/Opties.h"
#include "model/Tekst.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "operation/Lok.h"
#include "platform/BinaryFile.h"
#include "support/CaseNames.h"
#include "support/OldLayoutSections.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

namespace {

// How the header names the version.
enum class HeaderForm { Current, PredecessorDigits, PredecessorByte };

struct OldFile : NamedCase {
    int version;
    HeaderForm header = HeaderForm::Current;
};

// The plan cell that carries the block, and the plan's size from version 100.
constexpr int CellRow = 4;
constexpr int CellColumn = 7;
constexpr int16_t CellGlyph = 3;
constexpr int16_t CellBlock = 2;
// Beside it a right-angle turnout stored as glyph 69, which the renumbering of versions 51 to
// 59 takes beyond the glyphs in use (to 73 before version 52, to 71 before 60): such a cell is
// kept as it reads.
constexpr int StoredTurnoutColumn = CellColumn + 1;
constexpr int16_t StoredTurnoutGlyph = 69;
int ReadTurnoutGlyph(int version) {
    return version < 52 ? 73 : version < 60 ? 71 : StoredTurnoutGlyph;
}
constexpr int16_t SizedPlanWidth = 20;
constexpr int16_t SizedPlanHeight = 10;
constexpr int16_t TurnoutAddress = 12;
constexpr const char* TextContent = "Bahnhof";

class Bytes {
  public:
    explicit Bytes(int version) : version(version) {}
    void I8(int value) { out.Write(static_cast<uint8_t>(value)); }
    void I16(int value) { out.Write(static_cast<int16_t>(value)); }
    void I32(int value) { out.Write(static_cast<int32_t>(value)); }
    void Raw(const std::vector<uint8_t>& bytes) { out.WriteBytes(bytes.data(), bytes.size()); }
    void Text(const std::string& text) { out.WriteBytes(text.data(), text.size()); }

    const int version;
    BinaryWriter out;
};

void WriteHeader(Bytes& b, HeaderForm form) {
    std::string header;
    switch (form) {
        case HeaderForm::Current:
            header = "Quorailixcenter 7.0-" + std::to_string(b.version);
            break;
        case HeaderForm::PredecessorDigits:
            header = "PC Ferrovantage 3.0" + std::to_string(b.version);
            break;
        case HeaderForm::PredecessorByte:
            header = "PC Ferrovantage 3.0" + std::string(1, static_cast<char>(b.version));
            break;
    }
    header.resize(48, '#');
    b.Text(header);
    b.I8(0x1A);
}

// One turnout with a recognisable address and the name "Alt".
void WriteTurnouts(Bytes& b) {
    b.Raw(OldTurnoutSection({.slots = b.version < 54 ? 4 : 10,
                             .ssbGoalIsKey = b.version >= 94,
                             .alwaysSwitch = b.version >= 95,
                             .address0 = TurnoutAddress}));
}

void WriteNoRoutes(Bytes& b) {
    b.I16(0);  // count
    b.I16(0);  // format
}

void WriteLocoPlaceholder(Bytes& b) {
    b.I16(0);
    b.I8(0);
}

// Before version 90 a cell is a glyph word and four bytes, 255 meaning none.
void WritePlanCell(Bytes& b, int16_t glyph, int16_t block) {
    if (b.version >= 90) {
        WriteCell(b.out, glyph, block < 0 ? int16_t{-1} : block);
        return;
    }
    b.I16(glyph);
    for (int byte : {0, 0, 255, block < 0 ? 255 : block})
        b.I8(byte);
}

// Before version 100 the plan has no size and 100 columns.
void WriteTrackPlan(Bytes& b) {
    int width = 100;
    int height = 100;
    if (b.version >= 100) {
        width = SizedPlanWidth;
        height = SizedPlanHeight;
        b.I16(width);
        b.I16(height);
    }
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const bool carries = row == CellRow && column == CellColumn;
            const bool turnout = row == CellRow && column == StoredTurnoutColumn;
            WritePlanCell(b,
                          carries   ? CellGlyph
                          : turnout ? StoredTurnoutGlyph
                                    : int16_t{0},
                          carries ? CellBlock : int16_t{-1});
        }
    }
}

// No buses; the sensors' filters from version 52.
void WriteSensors(Bytes& b) {
    b.I16(0);
    if (b.version >= 52) b.Raw(std::vector<uint8_t>(2080, 0));
}

void WriteTexts(Bytes& b) {
    b.I16(1);
    b.I16(static_cast<int>(std::string(TextContent).size()));
    b.Text(TextContent);
}

void WriteBlocks(Bytes& b) {
    b.Raw(OldBlockSection(b.version, 2).Bytes());
}

void WriteNoStations(Bytes& b) {
    b.I16(0);  // count
    b.I16(0);  // format
}

void WriteNoSounds(Bytes& b) {
    b.I32(0);
}

void WriteNoTurntableTracks(Bytes& b) {
    b.Raw(std::vector<uint8_t>(48, 0));
}

void WriteNoAuxKeys(Bytes& b) {
    b.I16(0);
}

void WriteTd88Off(Bytes& b) {
    b.I8(0);   // enabled
    b.I16(0);  // start bit
}

// Nothing before version 103; then the settings at their defaults.
void WriteMeasuringSettings(Bytes& b) {
    if (b.version < 103) return;
    b.I16(-1);  // command station
    b.I16(1);   // pulse sensor
    b.out.Write(1.0f);
    b.I16(1);  // method
    b.I16(5);  // CV number
    b.I8(0);   // main track
    b.out.Write(0.0);
    b.I16(140);  // maximum speed
    b.I16(5);    // tolerance
    for (int sensor = 0; sensor < 3; ++sensor)
        b.I16(-1);
    b.I16(0);  // stretch length
    for (int spare = 0; spare < 5; ++spare)
        b.I16(0);
}

// The sections in file order.
using SectionBuilder = void (*)(Bytes&);
constexpr SectionBuilder Sections[] = {
    WriteTurnouts,  WriteNoRoutes, WriteLocoPlaceholder,   WriteTrackPlan, WriteSensors,
    WriteTexts,     WriteBlocks,   WriteNoStations,        WriteNoSounds,  WriteNoTurntableTracks,
    WriteNoAuxKeys, WriteTd88Off,  WriteMeasuringSettings,
};

std::vector<uint8_t> LayoutFile(const OldFile& file) {
    Bytes b(file.version);
    WriteHeader(b, file.header);
    for (SectionBuilder section : Sections)
        section(b);
    b.Text(std::string("Controleregel ----#") + '\0');
    return b.out.Bytes();
}

class OldLayoutFiles : public testing::TestWithParam<OldFile> {
  protected:
    void SetUp() override {
        layoutPath_ = (folder_ / "Anlage.zvw").string();
        Options.SetDefaults();
        layout_ = std::make_unique<WINBAAN>();
        layout_->FileNames.LayoutFileName = layoutPath_;
        const std::string locoPath = (folder_ / "Anlage.lok").string();
        layout_->FileNames.LocoFileName = locoPath;
        Locos->SetLocoFileName(locoPath);
        // A loco file beside the layout file, so that reading it adds no message.
        ASSERT_TRUE(Locos->WriteLocoFile(nullptr, locoPath));
    }
    void TearDown() override { layout_.reset(); }

    RecordingMainWindow window_;
    ScratchFolder folder_{"oldlayout"};
    std::string layoutPath_;
    std::unique_ptr<WINBAAN> layout_;
};

TEST_P(OldLayoutFiles, AreReadSectionBySection) {
    const OldFile& file = GetParam();
    ASSERT_TRUE(SaveFileReplacing(layoutPath_, LayoutFile(file)).Ok());
    ASSERT_TRUE(layout_->ReadLayoutFile(layoutPath_));
    EXPECT_EQ(layout_->LayoutVersionRead, file.version);

    const WISSELGEGEVENS& turnout = Turnouts->GetRecord(0);
    EXPECT_EQ(turnout.Name, "Alt");
    EXPECT_EQ(turnout.Addresses[0], TurnoutAddress);
    // The record carries the flag (here 0) from version 95; older ones always switch.
    EXPECT_EQ(turnout.AlwaysSwitch, file.version >= 95 ? 0 : 1);

    EXPECT_EQ(TrackPlan->Width(), file.version >= 100 ? SizedPlanWidth : 100);
    EXPECT_EQ(TrackPlan->At(CellRow, CellColumn).Glyph, CellGlyph);
    EXPECT_EQ(TrackPlan->At(CellRow, CellColumn).Block, CellBlock);
    EXPECT_EQ(TrackPlan->At(CellRow, StoredTurnoutColumn).Glyph, ReadTurnoutGlyph(file.version));

    EXPECT_EQ(LayoutTexts->GetText(0), TextContent);

    // Before version 62 a block is named by its number.
    EXPECT_EQ(Blocks->GetBlock(1)->Name, file.version >= 62 ? "Gleis 7" : "2");
    EXPECT_EQ(Blocks->GetBlock(1)->Length, 250);

    if (file.version < 104) {
        ASSERT_EQ(window_.boxes.size(), 1u);
        EXPECT_EQ(window_.boxes[0].text, GetMessageText(24));
        EXPECT_EQ(window_.boxes[0].caption, GetMessageText(25));
        EXPECT_EQ(window_.boxes[0].icon, MessageIcon::Exclamation);
    } else {
        EXPECT_TRUE(window_.boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, OldLayoutFiles,
    testing::Values(OldFile{"Version51", 51}, OldFile{"Version55", 55}, OldFile{"Version89", 89},
                    OldFile{"Version95", 95}, OldFile{"Version99", 99}, OldFile{"Version104", 104},
                    OldFile{"PredecessorVersionByte", 80, HeaderForm::PredecessorByte},
                    OldFile{"PredecessorVersionDigits", 62, HeaderForm::PredecessorDigits}),
    [](const testing::TestParamInfo<OldFile>& info) { return info.param.name; });

// An old file whose renumbered glyph lies beyond the glyphs in use is read, and the plan saved
// from it is written back byte for byte after it is read again.
TEST(OldLayoutGlyphs, BeyondTheTableAreKeptAndWrittenBack) {
    ScratchFolder folder("oldglyphs");
    const std::string layoutPath = (folder / "Anlage.zvw").string();
    const std::string savedPath = (folder / "Neu.zvw").string();
    const OPTIES options = Options;
    Options.SetDefaults();
    RecordingMainWindow window;
    auto layout = std::make_unique<WINBAAN>();
    layout->FileNames.LayoutFileName = layoutPath;
    const std::string locoPath = (folder / "Anlage.lok").string();
    layout->FileNames.LocoFileName = locoPath;
    Locos->SetLocoFileName(locoPath);
    ASSERT_TRUE(Locos->WriteLocoFile(nullptr, locoPath));
    ASSERT_TRUE(Locos->WriteLocoFile(nullptr, (folder / "Neu.lok").string()));

    for (const int version : {51, 55, 59}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(SaveFileReplacing(layoutPath, LayoutFile({"Old", version})).Ok());
        ASSERT_TRUE(layout->ReadLayoutFile(layoutPath));
        EXPECT_EQ(TrackPlan->At(CellRow, StoredTurnoutColumn).Glyph, ReadTurnoutGlyph(version));

        ASSERT_TRUE(layout->WriteLayoutFile(savedPath));
        std::vector<uint8_t> saved;
        ASSERT_EQ(ReadWholeFile(savedPath, saved), 0);
        ASSERT_TRUE(layout->ReadLayoutFile(savedPath));
        EXPECT_EQ(TrackPlan->At(CellRow, StoredTurnoutColumn).Glyph, ReadTurnoutGlyph(version));
        ASSERT_TRUE(layout->WriteLayoutFile(savedPath));
        std::vector<uint8_t> again;
        ASSERT_EQ(ReadWholeFile(savedPath, again), 0);
        EXPECT_EQ(again, saved);
    }
    layout.reset();
    Options = options;
}

}  // namespace
