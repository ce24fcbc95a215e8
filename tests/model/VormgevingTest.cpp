/*
 * Checks the block of appearance settings: its defaults, its exact bytes and which blocks are
 * refused. Written turns a TVormgeving into bytes, which the tests compare, patch or shorten
 * before passing them to ReadFromFile with a file version. The rotated train number font is not in
 * the block; a successful read derives it from the train number font.
 */
#include "model/Vormgeving.h"

#include <gtest/gtest.h>

#include "platform/BinaryFile.h"

namespace {

std::vector<uint8_t> Written(const TVormgeving& appearance) {
    BinaryWriter out;
    appearance.WriteToFile(out);
    return out.Bytes();
}

TEST(Appearance, DefaultsAndTheNegativeSizeOfPixelFonts) {
    const TVormgeving a;
    EXPECT_EQ(a.NumberFont.Name, "Arial");
    EXPECT_EQ(a.NumberFont.Size, -8);  // 10 pixels
    EXPECT_EQ(a.NumberFont.Colour, 0x800000u);
    EXPECT_EQ(a.NumberFont.BackColour, 0xC0C0C0u);
    EXPECT_EQ(a.TrainNumberFont.Size, -15);  // 20 pixels
    EXPECT_EQ(a.TrainNumberFont.BackColour, 0xFFFFFFu);
    EXPECT_EQ(a.TurnoutNumberDisplay, 1);
    EXPECT_EQ(a.Style, 1);
    EXPECT_EQ(a.AlwaysShowPosition, 1);
    EXPECT_EQ(a.SbbSignals, 0);
    EXPECT_EQ(a.EstwKeys, 0);
    EXPECT_EQ(a.RotatedTrainNumberFont.Escapement, 900);
    EXPECT_EQ(PanelStyleNames[6], "NMBS/SNCB EBP");
    EXPECT_EQ(PanelStyleNames[8], "");
}

TEST(Appearance, TheBlockHasItsFieldsInOrder) {
    TVormgeving a;
    a.NumberFont = {"Ab", 0x010203, -11, FontBold | FontStrikeOut, 0, PanelBackgroundMarker};
    a.TrainNumberFont = {"", 0, 14, 0, 0, 0};
    a.TurnoutNumberDisplay = 2;
    a.Style = 7;
    a.SbbSignals = 1;
    a.EstwKeys = 1;
    // A font is a 16-bit name length, the name, four bytes of colour, four of size, one of style
    // and four of background colour, low byte first. The size -11 thus appears as F5 FF FF FF. The
    // escapement is not stored.
    const std::vector<uint8_t> expected = {
        2, 0, 'A', 'b', 3, 2, 1,  0, 0xF5, 0xFF, 0xFF, 0xFF, 0x09, 0xC1, 0xDC, 0xC0, 0,  // font 1
        0, 0, 0,   0,   0, 0, 14, 0, 0,    0,    0,    0,    0,    0,    0,              // font 2
        2, 7, 0,   1,   0, 0, 1,  1};
    std::vector<uint8_t> bytes = Written(a);
    ASSERT_EQ(bytes.size(), expected.size() + 31);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
    EXPECT_TRUE(std::all_of(bytes.end() - 31, bytes.end(), [](uint8_t b) { return b == 0; }));
}

TEST(Appearance, ReadingRebuildsTheRotatedFontFromTheTrainNumberFont) {
    TVormgeving source;
    source.TrainNumberFont = {"Liberation Sans", 0x00AA00, 16, FontItalic, 0, 0x123456};
    BinaryReader in(Written(source));
    TVormgeving read;
    ASSERT_TRUE(read.ReadFromFile(in, 15));
    EXPECT_TRUE(in.AtEnd());
    const TMyFont& rotated = read.RotatedTrainNumberFont;
    EXPECT_EQ(rotated.Name, "Liberation Sans");
    EXPECT_EQ(rotated.Size, 16);
    EXPECT_EQ(rotated.Colour, 0x00AA00u);
    EXPECT_EQ(rotated.Style, FontItalic);
    // The rotation is added while rebuilding, as the source font has escapement 0.
    EXPECT_EQ(rotated.Escapement, 900);
    EXPECT_EQ(read.TrainNumberFont.Escapement, 0);
}

TEST(Appearance, TheReservedWordReadsAsZeroAndIsWrittenAsZero) {
    std::vector<uint8_t> bytes = Written(TVormgeving());
    // The reserved word follows the two fonts (2 + 5 + 13 bytes each) and three fields.
    const size_t reserved = 2 * 20 + 1 + 2 + 1;
    ASSERT_EQ(bytes[reserved], 0);
    bytes[reserved] = 7;
    BinaryReader in(bytes);
    TVormgeving read;
    ASSERT_TRUE(read.ReadFromFile(in, 15));
    // The 7 is dropped on reading, so it does not travel into the next file.
    EXPECT_EQ(Written(read)[reserved], 0);
}

TEST(Appearance, BeforeVersion5ThereAreNoSbbSignals) {
    TVormgeving source;
    std::vector<uint8_t> bytes = Written(source);
    // The 33 bytes are the two flags for SBB signals and ESTW keys plus the 31 zero bytes at the
    // end.
    bytes.resize(bytes.size() - 33);  // a version-4 block ends after the reserved word
    BinaryReader in(bytes);
    TVormgeving read;
    // Both start at 1 to show the difference: the old block resets SbbSignals to 0 but leaves
    // EstwKeys alone.
    read.SbbSignals = 1;
    read.EstwKeys = 1;
    ASSERT_TRUE(read.ReadFromFile(in, 4));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.SbbSignals, 0);
    EXPECT_EQ(read.EstwKeys, 1);
}

TEST(Appearance, BadBlocksAreRefused) {
    const std::vector<uint8_t> good = Written(TVormgeving());
    std::vector<std::pair<const char*, std::vector<uint8_t>>> bad;
    // With 20 bytes per font, 30 bytes end in the middle of the second one.
    bad.push_back({"cut", {good.begin(), good.begin() + 30}});
    std::vector<uint8_t> longName = good;
    longName[0] = 84;  // one more than a face name may have
    bad.push_back({"long face name", longName});
    std::vector<uint8_t> badStyle = good;
    // Offset 41 is the low byte of the style, after two fonts and the one-byte number display.
    badStyle[2 * 20 + 1] = 8;
    bad.push_back({"unknown style", badStyle});
    for (const auto& [what, bytes] : bad) {
        BinaryReader in(bytes);
        TVormgeving read;
        // A rebuild from this untouched font would turn the rotated font's name from Arial into
        // "kept".
        read.TrainNumberFont.Name = "kept";
        EXPECT_FALSE(read.ReadFromFile(in, 15)) << what;
        EXPECT_EQ(read.RotatedTrainNumberFont.Name, "Arial") << what;  // not rebuilt
    }
}

}  // namespace
