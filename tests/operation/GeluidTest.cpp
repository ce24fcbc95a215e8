/*
 * Tests a list of sounds whose entries are texts made of a three-character number, a separator and
 * a path. The list keeps itself sorted, hands out free numbers and is stored in two layouts, an
 * older one with bare paths and a newer one with complete entries. Playback looks an entry up by
 * number or by the selected index and passes its path to a player, here one that only records it.
 * Numbers in calls count from 0, while those in the entries count from 1.
 */
#include "operation/Geluid.h"
#include "operation/GeluidSpelen.h"

#include <gtest/gtest.h>

#include "platform/BinaryFile.h"

namespace {

// An entry is a four-byte length, the text and a zero byte that the length does not count.
void WriteEntry(BinaryWriter& out, const std::string& bytes) {
    out.Write(static_cast<int32_t>(bytes.size()));
    out.WriteBytes(bytes.data(), bytes.size());
    out.Write(uint8_t{0});
}

class Sounds : public testing::Test {
  protected:
    void SetUp() override {
        // Added out of order so that sorting has work to do. The literal is split after \x9F
        // because the following e would otherwise be read as another hex digit.
        for (const char* entry : {"  4 : /snd/horn.wav", "  1 : /snd/bell.wav",
                                  "  2 : /snd/Gr\xC3\xBC\xC3\x9F"
                                  "e.wav"})
            sounds_.Add(entry);
    }

    std::vector<uint8_t> Section() const {
        BinaryWriter out;
        sounds_.WriteSoundList(out);
        return out.Bytes();
    }

    SoundList sounds_;
};

TEST_F(Sounds, EntriesAreSortedAndFoundByTheirNumber) {
    EXPECT_EQ(sounds_.Entries(),
              (std::vector<std::string>{"  1 : /snd/bell.wav", "  2 : /snd/Grüße.wav",
                                        "  4 : /snd/horn.wav"}));
    // The argument is one less than the printed number: 1 finds entry 2, and 2 finds nothing
    // because no entry is numbered 3.
    EXPECT_EQ(sounds_.FindPathOfNumber(1), "/snd/Grüße.wav");
    EXPECT_EQ(sounds_.FindPathOfNumber(3), "/snd/horn.wav");
    EXPECT_EQ(sounds_.FindPathOfNumber(2), std::nullopt);
    EXPECT_EQ(SoundList::FormatEntry(12, "x.wav"), " 12 : x.wav");
}

TEST_F(Sounds, LayoutSectionRoundTripsInWindows1252) {
    const std::vector<uint8_t> bytes = Section();
    // Count, then per entry the length, the text and its zero byte; "ü" and "ß" take one byte.
    EXPECT_EQ(bytes.size(), 4u + 3 * 5 + 19 + 20 + 19);
    EXPECT_EQ(bytes[0], 3);
    // The entry "  1 : /snd/bell.wav" has 6 characters of prefix and 13 of path.
    EXPECT_EQ(bytes[4], 19);

    SoundList read;
    BinaryReader in(bytes);
    ASSERT_TRUE(read.ReadSoundList(in, 104));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.Entries(), sounds_.Entries());
}

TEST_F(Sounds, OlderLayoutsStoreBarePathsNumberedByPosition) {
    BinaryWriter out;
    out.Write(int32_t{2});
    out.Write(int32_t{0});  // the spare word of those versions
    WriteEntry(out, "C:\\a.wav");
    WriteEntry(out, "C:\\b.wav");
    SoundList read;
    BinaryReader in(out.Bytes());
    // Version 34 selects the older form, in which the reader itself puts the number in front of
    // each path.
    ASSERT_TRUE(read.ReadSoundList(in, 34));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.Entries(), (std::vector<std::string>{"  1 : C:\\a.wav", "  2 : C:\\b.wav"}));
}

TEST_F(Sounds, DamagedSectionsKeepTheList) {
    const std::vector<uint8_t> good = Section();
    std::vector<uint8_t> negativeCount = good;
    // Byte 3 is the top byte of the count, so 0x80 makes it negative. Byte 5 below belongs to the
    // first length and raises it from 19 to 0x7F13, far more than the data that follows.
    negativeCount[3] = 0x80;
    std::vector<uint8_t> longEntry = good;
    longEntry[5] = 0x7F;
    const std::vector<std::vector<uint8_t>> damaged = {
        negativeCount, longEntry, std::vector<uint8_t>(good.begin(), good.end() - 1)};
    for (const auto& bytes : damaged) {
        BinaryReader in(bytes);
        EXPECT_FALSE(sounds_.ReadSoundList(in, 104));
        EXPECT_EQ(sounds_.Count(), 3);
    }
}

TEST_F(Sounds, RunStateIsTheSelectedIndex) {
    sounds_.SetSelectedIndex(2);
    BinaryWriter out;
    sounds_.WriteRunState(out);
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{2, 0}));

    // Two 0xFF bytes are -1, no selection, and are accepted. Index 3 equals the count and is
    // refused, leaving the -1.
    BinaryReader none({0xFF, 0xFF});
    ASSERT_TRUE(sounds_.ReadRunState(none));
    EXPECT_EQ(sounds_.SelectedIndex(), -1);

    BinaryReader outside({3, 0});
    EXPECT_FALSE(sounds_.ReadRunState(outside));
    EXPECT_EQ(sounds_.SelectedIndex(), -1);
}

}  // namespace

namespace {

class RecordingFilePlayer : public SoundFilePlayer {
  public:
    // Keeps the paths in calling order and plays nothing.
    void PlayFile(const std::string& path) override { played.push_back(path); }
    std::vector<std::string> played;
};

TEST_F(Sounds, AdditionsTakeTheLowestFreeNumber) {
    // 1, 2 and 4 are in use, so the first addition fills the gap at 3 and the second takes 5.
    EXPECT_GE(sounds_.AddWithFreeNumber("/snd/a.wav"), 0);
    EXPECT_GE(sounds_.AddWithFreeNumber("/snd/b.wav"), 0);
    EXPECT_EQ(sounds_.FindPathOfNumber(2), "/snd/a.wav");
    EXPECT_EQ(sounds_.FindPathOfNumber(4), "/snd/b.wav");
}

TEST_F(Sounds, NumbersStopAtTheWidthOfTheirField) {
    SoundList full;
    for (int n = 1; n <= SoundList::HighestNumber; ++n)
        ASSERT_GE(full.AddWithFreeNumber("/snd/x.wav"), 0) << n;
    // With each number in use the call returns -1 and adds nothing, as the unchanged count shows.
    EXPECT_EQ(full.AddWithFreeNumber("/snd/y.wav"), -1);
    EXPECT_EQ(full.Count(), SoundList::HighestNumber);
    full.Remove(0);  // "  1 : ..." sorts first
    EXPECT_GE(full.AddWithFreeNumber("/snd/y.wav"), 0);
    // Removing entry 1 frees that number, and the next addition gets it back.
    EXPECT_EQ(full.FindPathOfNumber(0), "/snd/y.wav");
}

TEST_F(Sounds, PlaybackFindsTheEntryByItsNumberOrTheSelection) {
    SoundPlayback playback(sounds_);
    playback.PlaySoundNumber(1);  // silent: no player yet
    RecordingFilePlayer player;
    playback.SetPlayer(&player);
    playback.PlaySoundNumber(1);
    playback.PlaySoundNumber(2);  // no entry numbered 3
    playback.PlaySelectedSound();  // nothing selected
    sounds_.SetSelectedIndex(2);
    playback.PlaySelectedSound();
    // Of the five calls two reach the player: number 1, which is entry 2, and the selected index
    // 2, which is the horn.
    EXPECT_EQ(player.played, (std::vector<std::string>{"/snd/Gr\xC3\xBC\xC3\x9F"
                                                       "e.wav",
                                                       "/snd/horn.wav"}));
}

}  // namespace
