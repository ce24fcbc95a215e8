/*
 * Checks the little-endian reader and writer on literal byte sequences and on each other's output,
 * then the whole-file helpers on real files. Text passes in and out as UTF-8 but is stored with
 * one byte per character where conversion applies. The file tests put an old file or an obstacle
 * into a scratch folder, call SaveFileReplacing, and then compare the reported error, the content
 * read back and the number of entries left in the folder.
 */
#include "platform/BinaryFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/ScratchFolder.h"

namespace {

TEST(BinaryReader, ReadsLittleEndianFields) {
    // Twelve bytes for fields of 2, 2, 4 and 4: FE FF is 0xFFFE, which is -2 as a signed 16-bit
    // value, and 00 00 80 3F is 0x3F800000, the bits of 1.0f.
    BinaryReader in({0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F});
    uint16_t a = 0;
    int16_t b = 0;
    int32_t c = 0;
    float d = 0;
    EXPECT_TRUE(in.Read(a) && in.Read(b) && in.Read(c) && in.Read(d));
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0x12345678);
    EXPECT_EQ(d, 1.0f);
    EXPECT_TRUE(in.AtEnd());
}

TEST(BinaryReader, AFailedReadStaysFailedAndKeepsTheTarget) {
    BinaryReader in({0x01, 0x02, 0x03});
    // Three bytes cannot fill four. The 77 shows that a failed read does not leave a half-written
    // target.
    int32_t wide = 77;
    EXPECT_FALSE(in.Read(wide));
    EXPECT_EQ(wide, 77);
    uint8_t narrow = 0;
    EXPECT_FALSE(in.Read(narrow));  // would fit, but the input is already bad
    EXPECT_FALSE(in.Ok());
}

TEST(BinaryReader, CountedTextIsBoundedAndConverted) {
    BinaryWriter out;
    out.WriteCountedText("Bahnhof Süd", true);
    BinaryReader in(out.Bytes());
    std::string text;
    ASSERT_TRUE(in.ReadCountedText(text, 20, true));
    EXPECT_EQ(text, "Bahnhof Süd");
    EXPECT_TRUE(in.AtEnd());

    // The text has 11 characters, one over the limit of 10, so it is refused although all its
    // bytes are there.
    BinaryReader tooLong(out.Bytes());
    EXPECT_FALSE(tooLong.ReadCountedText(text, 10, true));

    // FF FF is -1 as a signed 16-bit count and 65535 as an unsigned one; neither may pass the
    // limit of 100.
    BinaryReader negative({0xFF, 0xFF, 'a'});
    EXPECT_FALSE(negative.ReadCountedText(text, 100, false));

    // The count promises five bytes and only two follow.
    BinaryReader shortText({0x05, 0x00, 'a', 'b'});
    EXPECT_FALSE(shortText.ReadCountedText(text, 100, false));
}

TEST(BinaryWriter, FixedTextIsCutAndZeroPadded) {
    BinaryWriter out;
    // A field of 6 keeps five letters, because the last byte stays zero: "Zentrale" becomes
    // "Zentr" and a terminator.
    out.WriteFixedText(6, "Zentrale");
    out.WriteFixedText(4, "ä");
    const std::vector<uint8_t> expected = {'Z', 'e', 'n', 't', 'r', 0, 0xE4, 0, 0, 0};
    EXPECT_EQ(out.Bytes(), expected);

    BinaryReader in(out.Bytes());
    std::string first, second;
    ASSERT_TRUE(in.ReadFixedText(6, first) && in.ReadFixedText(4, second));
    EXPECT_EQ(first, "Zentr");
    EXPECT_EQ(second, "ä");
}

class SaveFile : public testing::Test {
  protected:
    // Runs before folder_ is destroyed. Entries cannot be deleted from a folder without write
    // permission, so it has to be given back first.
    void TearDown() override {
        std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_all);
    }
    ScratchFolder folder_{"save"};
};

TEST_F(SaveFile, ReplacesTheOldFileAndLeavesNoTemporaryBehind) {
    const std::string path = (folder_ / "layout.zvw").string();
    std::ofstream(path) << "old";
    ASSERT_TRUE(SaveFileReplacing(path, {'n', 'e', 'w'}).Ok());

    std::vector<uint8_t> back;
    ASSERT_EQ(ReadWholeFile(path, back), 0);
    EXPECT_EQ(back, (std::vector<uint8_t>{'n', 'e', 'w'}));
    // One entry is the target itself; a temporary file left behind would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 1);
}

TEST_F(SaveFile, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    const std::string path = (folder_ / "Quorailix.cfg").string();
    std::ofstream(path) << "old";
    // The old file itself stays writable, so the save fails only because it needs a new name in
    // the folder. Read and execute are kept so that the check below can still open the file.
    std::filesystem::permissions(
        folder_.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const SaveResult result = SaveFileReplacing(path, {'n', 'e', 'w'});
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.failedToOpen);
    std::vector<uint8_t> back;
    ASSERT_EQ(ReadWholeFile(path, back), 0);
    EXPECT_EQ(back, (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(SaveFile, AFailedReplaceRemovesTheTemporaryFile) {
    // A folder in the target's place makes the final rename fail after a complete write.
    const std::string path = (folder_ / "busy").string();
    std::filesystem::create_directory(path);
    const SaveResult result = SaveFileReplacing(path, {'x'});
    EXPECT_FALSE(result.Ok());
    EXPECT_FALSE(result.failedToOpen);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // The one entry left is the "busy" folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 1);
}

TEST_F(SaveFile, AMissingFolderFailsAtOpen) {
    const std::string missingFolder = (folder_ / "gone" / "x.cfg").string();
    const SaveResult result = SaveFileReplacing(missingFolder, {'x'});
    EXPECT_EQ(result.error, ENOENT);
    EXPECT_TRUE(result.failedToOpen);
}

TEST(ReadWholeFile, AMissingFileGivesENOENT) {
    // The two bytes must survive: a failed read leaves the caller's buffer as it was.
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_EQ(ReadWholeFile("/nonexistent/quorailix/none.cfg", bytes), ENOENT);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2}));
}

}  // namespace
