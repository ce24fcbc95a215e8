/*
 * Checks the framing parts of the saved files: the version header, the control line and the window
 * section. Headers are built as text padded with '#' and passed to the version readers, which give
 * -1 for what they do not accept. Window sections are put together with BinaryWriter and read back
 * through NoWindowLayout, which keeps the keys and skips the windows. What matters there is that
 * the reader stops exactly at the section's end, as other data follows it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/BaanHeaders.h"
#include "model/WindowLayout.h"
#include "platform/BinaryFile.h"

namespace {

// The text may be at most FileHeaderSize long, since it is copied over the padding without a
// check; the longest case below, 19 characters and 29 nines, fills all 48.
std::vector<uint8_t> Header(const std::string& text) {
    std::vector<uint8_t> header(FileHeaderSize, '#');
    std::memcpy(header.data(), text.data(), text.size());
    return header;
}

// The older product's version is either one raw byte, where \x50 is 80, or decimal digits, as in
// "3.080". The current product takes two or three digits up to 255, so "7.0-9" and "7.0-256" both
// give -1.
TEST(LayoutHeader, VersionsOfBothProducts) {
    const struct {
        std::vector<uint8_t> header;
        int version;
    } cases[] = {
        {Header("Quorailixcenter 7.0-99"), 99},
        {Header("Quorailixcenter 7.0-104"), 104},
        {Header("Quorailixcenter 7.0-51"), 51},
        {Header("PC Ferrovantage 3.0\x50"), 80},
        {Header("PC Ferrovantage 3.080"), 80},
        {Header("Something else"), -1},
        // The version is kept in one byte: every number up to 255 fits, leading zeros included;
        // a longer number is no version.
        {Header("PC Ferrovantage 3.0255"), 255},
        {Header("PC Ferrovantage 3.00000051"), 51},
        {Header("PC Ferrovantage 3.0256"), -1},
        {Header("PC Ferrovantage 3.09999999999"), -1},
        {Header("PC Ferrovantage 3.0" + std::string(29, '9')), -1},
        {Header("Quorailixcenter 7.0-255"), 255},
        {Header("Quorailixcenter 7.0-256"), -1},
        {Header("Quorailixcenter 7.0-999"), -1},
        {Header("Quorailixcenter 7.0-1x4"), -1},
        {Header("Quorailixcenter 7.0-9"), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayoutHeaderVersion(c.header.data()), c.version)
            << std::string(c.header.begin(), c.header.end());
}

// Both headers come to 48 characters: 23 and 25 hashes for the layout, 29 and 19 for the run
// state. The run state reader must refuse a layout header, so that one kind of file is not taken
// for the other.
TEST(LayoutHeader, WrittenHeadersArePaddedWithHashes) {
    const std::vector<uint8_t> layout = MakeFileHeader(LayoutHeaderPrefix, LayoutVersion);
    EXPECT_EQ(std::string(layout.begin(), layout.end()),
              "Quorailixcenter 7.0-104" + std::string(25, '#'));
    const std::vector<uint8_t> runState = MakeFileHeader(RunStateHeaderPrefix, RunStateVersion);
    EXPECT_EQ(std::string(runState.begin(), runState.end()),
              "Quorailixcenter Spieldata V18" + std::string(19, '#'));
    EXPECT_EQ(RunStateHeaderVersion(runState.data()), 18);
    EXPECT_EQ(RunStateHeaderVersion(layout.data()), -1);
}

TEST(ControlLine, IsComparedAsAZeroTerminatedString) {
    std::vector<uint8_t> line = MakeControlLine();
    ASSERT_EQ(line.size(), 20u);
    EXPECT_TRUE(IsControlLine(line.data()));
    line[19] = 'x';  // no terminator within the 20 bytes
    EXPECT_FALSE(IsControlLine(line.data()));
    line = MakeControlLine();
    line[3] = 'X';
    EXPECT_FALSE(IsControlLine(line.data()));
}

TEST(WindowLayout, WithoutWindowsTheSectionIsTheCountAndTheKeys) {
    NoWindowLayout layout;
    BinaryWriter out;
    layout.WriteWindowLayout(out);
    // The count takes 2 bytes, the keys 3 and a double 8, so an empty section has 13 bytes.
    EXPECT_EQ(out.Size(), 2u + 3 + 8);
    BinaryReader in(out.Bytes());
    EXPECT_TRUE(layout.ReadWindowLayout(in, 18));
    EXPECT_TRUE(in.AtEnd());
}

TEST(WindowLayout, SavedWindowsAreReadPastByKind) {
    // Version 11 lies before the change at version 12, where a loco window's data grew from 4 to 5
    // bytes. A wrong size would shift everything read after that entry.
    for (int version : {11, 18}) {
        BinaryWriter out;
        out.Write(int16_t{4});
        const struct {
            uint8_t kind;
            int dataSize;
        } entries[] = {{WINDOW_TRACK, 8},
                       {WINDOW_LOCO, version >= 12 ? 5 : 4},
                       {WINDOW_SIGNAL_BOX, 102},
                       {WINDOW_MESSAGES, 0}};
        for (const auto& entry : entries) {
            // An entry is four 16-bit numbers, a kind byte and data whose length follows from the
            // kind alone, so the reader has to know each kind's size to get past it.
            for (int16_t v : {10, 20, 300, 400})
                out.Write(v);
            out.Write(entry.kind);
            out.WriteZeros(static_cast<size_t>(entry.dataSize));
        }
        for (uint8_t key : {1, 0, 1})
            out.Write(key);
        out.Write(45000.5);
        out.Write(int16_t{101});  // what follows the section

        NoWindowLayout layout;
        BinaryReader in(out.Bytes());
        ASSERT_TRUE(layout.ReadWindowLayout(in, version)) << version;
        EXPECT_EQ(layout.Keys(), (std::array<uint8_t, 3>{1, 0, 1}));
        int16_t marker = 0;
        // Reading 101 here proves that exactly the section was consumed, not a byte more or less.
        ASSERT_TRUE(in.Read(marker));
        EXPECT_EQ(marker, 101);
    }
}

TEST(WindowLayout, ACutSectionFails) {
    BinaryWriter out;
    out.Write(int16_t{1});
    for (int16_t v : {10, 20, 300, 400})
        out.Write(v);
    out.Write(uint8_t{WINDOW_TRACK});
    // A track window carries 8 data bytes; with 4 the section ends inside the entry, and the read
    // must fail instead of going on with what it has.
    out.WriteZeros(4);
    NoWindowLayout layout;
    BinaryReader in(out.Bytes());
    EXPECT_FALSE(layout.ReadWindowLayout(in, 18));
}

}  // namespace
