/*
 * Switches a LogSwitch on with a mask and a scratch file, logs through it and compares the file
 * with the expected text. On writes the header, LogPrint and LogMarker add timed lines, and Off
 * ends the session. Most tests read through Entries, which checks the header and strips the time
 * fields, so they can compare plain label and text. The last test runs writers against a thread
 * that keeps switching, and reads the files after the writers have ended.
 */
#include "model/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "model/MessageTable.h"
#include "platform/Clock.h"
#include "support/ScratchFolder.h"

namespace {

// Counts the session line, the version, an empty line, four station slots, another empty line, the
// column titles and the closing rule.
constexpr size_t HeaderLineCount = 10;
const std::string FirstHeaderLine = "*************  Nieuwe Sessie *************";
// The parentheses matter: with braces this would be a string of two characters, the one with code
// 42 and an equals sign, not 42 equals signs.
const std::string LastHeaderLine(42, '=');
const std::string MarkerEntry = "### MARKER ###" + std::string(41, '-') + "### MARKER ###";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line ends are dropped, and text after the last line end would still count as a line.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines after the header, each without its time field.
std::vector<std::string> Entries(const std::string& path) {
    const std::vector<std::string> lines = Lines(path);
    // The size is tested first, because front() on an empty vector is undefined and the last
    // header line is read by index. On a bad header the raw lines are returned, so the caller's
    // failed comparison shows them.
    if (lines.size() < HeaderLineCount || lines.front() != FirstHeaderLine ||
        lines[HeaderLineCount - 1] != LastHeaderLine) {
        ADD_FAILURE() << path << " does not start with a header";
        return lines;
    }
    // The time is exactly ten digits, with two spaces on both sides. The pattern is static because
    // building a regex is slow and Entries runs once per file in the thread test.
    static const std::regex timedLine("  [0-9]{10}  (.*)");
    std::vector<std::string> entries;
    for (size_t i = HeaderLineCount; i < lines.size(); ++i) {
        std::smatch match;
        if (std::regex_match(lines[i], match, timedLine)) {
            entries.push_back(match[1]);
        } else {
            ADD_FAILURE() << "not a log line: '" << lines[i] << "'";
            // The odd line is kept as it is, so the entries after it do not shift and the
            // comparison shows where it stood.
            entries.push_back(lines[i]);
        }
    }
    return entries;
}

// The header names the version in the message language, which other tests change.
class GermanMessages {
  public:
    GermanMessages() { MessageLanguage = 49; }
    ~GermanMessages() { MessageLanguage = saved_; }

  private:
    // Initialised before the constructor body runs, so it holds the language from before the
    // change, and the destructor can put that back.
    int saved_ = MessageLanguage;
};

class Log : public testing::Test {
  protected:
    // Ends the session while folder_ still exists, also when a failed ASSERT left the test early.
    void TearDown() override { log_.Off(); }

    ScratchFolder folder_{"log"};
    // Built from folder_, so it has to be declared after it.
    std::string path_ = (folder_ / "Quorailix.log").string();
    LogSwitch log_;
};

TEST_F(Log, HeaderNamesVersionAndEveryStationSlot) {
    GermanMessages german;
    // A mask of 0 still gets the full header, and an empty station name is written as "keine" so
    // that its slot number is not lost.
    ASSERT_TRUE(log_.On(0, {"Intellibox", "", "ECoS / CS1", ""}, path_));
    EXPECT_EQ(ReadText(path_),
              "*************  Nieuwe Sessie *************\n"
              " Quorailix Version 1.0.0 - 18. Dezember 2026 \n"
              "\n"
              "Zentrale 0: Intellibox\n"
              "Zentrale 1: keine\n"
              "Zentrale 2: ECoS / CS1\n"
              "Zentrale 3: keine\n"
              "\n"
              " Time  1 ms   Unit Commando\n"
              "==========================================\n");
}

TEST_F(Log, ALineHoldsTimeLabelAndText) {
    ASSERT_TRUE(log_.On(LOG_BLK, {}, path_));
    // The clock is read on both sides of the call. The logged time must lie between the two
    // readings, with the ends included because all three may fall in the same millisecond.
    const int64_t before = MillisecondClock();
    log_.LogPrint(LOG_BLK, "Block %d frei für Zug %s", 12, "IC 701");
    const int64_t after = MillisecondClock();

    const std::string text = ReadText(path_);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        text, match, std::regex("\n  ([0-9]{10})  BLK  Block 12 frei für Zug IC 701\n$")));
    const int64_t time = std::stoll(match[1]);
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
}

TEST_F(Log, AMarkerIsWrittenWhateverTheMask) {
    ASSERT_TRUE(log_.On(0, {}, path_));
    log_.LogMarker();
    EXPECT_EQ(Entries(path_), std::vector<std::string>{MarkerEntry});
}

TEST(LogLabel, NamesEachSingleBitAndCallsEverythingElseGeneral) {
    // A label needs an exact match with one known bit. Combinations, the bit 256 and 0 fall back
    // to "alg", and labels are padded to five characters so that the texts line up.
    const std::pair<uint32_t, const char*> cases[] = {
        {LOG_COM, "COM  "},
        {LOG_MGN, "MGN  "},
        {LOG_LOK, "LOK  "},
        {LOG_BLK, "BLK  "},
        {LOG_MLD, "MLD  "},
        {LOG_ZFL, "ZFL  "},
        {LOG_STR, "STR  "},
        {LOG_FPL, "FPL  "},
        {LOG_RC, "RC   "},
        {LOG_ECOS, "ECOS "},
        {LOG_NETW, "NETW "},
        {LOG_AUTO, "AUTO "},
        {LOG_CS2, "CS2  "},
        {256, "alg  "},
        {LOG_ALWAYS, "alg  "},
        {LOG_EXTRA, "alg  "},
        {0xFFFFFFFF, "alg  "},
        {LOG_COM | LOG_BLK, "alg  "},
        {LOG_CS2 | LOG_ALWAYS, "alg  "},
        {0, "alg  "},
    };
    for (const auto& [category, label] : cases) {
        EXPECT_STREQ(LogLabel(category), label) << std::hex << category;
    }
}

struct MaskCase {
    // The lines in written stand in the order in which the test logs its categories, not in the
    // order of the bits.
    uint32_t mask;
    std::vector<std::string> written;
};

// Keeps the test names that CTest shows short and the same from build to build.
void PrintTo(const MaskCase& c, std::ostream* out) {
    *out << "mask 0x" << std::hex << c.mask;
}

class LogMask : public Log, public testing::WithParamInterface<MaskCase> {};

TEST_P(LogMask, WritesTheCategoriesInTheMaskAndTheAlwaysOnLines) {
    // Each category is logged with its own value as the text, so a line shows which call wrote it
    // even where the label is the general one.
    const uint32_t categories[] = {LOG_COM,           LOG_MGN,    LOG_LOK,   LOG_BLK, LOG_MLD,
                                   LOG_ZFL,           LOG_STR,    LOG_FPL,   256,     LOG_RC,
                                   LOG_ECOS,          LOG_NETW,   LOG_AUTO,  LOG_CS2, LOG_EXTRA,
                                   LOG_COM | LOG_LOK, LOG_ALWAYS, 0xFFFFFFFF};
    ASSERT_TRUE(log_.On(GetParam().mask, {}, path_));
    for (uint32_t category : categories)
        log_.LogPrint(category, "%08X", category);
    EXPECT_EQ(Entries(path_), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, LogMask,
    testing::Values(MaskCase{0, {"alg  40000000", "alg  FFFFFFFF"}},
                    MaskCase{LOG_BLK, {"BLK  00000008", "alg  40000000", "alg  FFFFFFFF"}},
                    MaskCase{256, {"alg  00000100", "alg  40000000", "alg  FFFFFFFF"}},
                    MaskCase{LOG_LOK,
                             {"LOK  00000004", "alg  00000005", "alg  40000000", "alg  FFFFFFFF"}},
                    MaskCase{LOG_CS2 | LOG_EXTRA,
                             {"CS2  00002000", "alg  80000000", "alg  40000000", "alg  FFFFFFFF"}}),
    [](const testing::TestParamInfo<MaskCase>& info) {
        // Test names must be unique and made of letters, digits or underscores, so the decimal
        // mask is used: LOG_BLK gives Mask8.
        return "Mask" + std::to_string(info.param.mask);
    });

TEST_F(Log, CategoriesChangeWhileOnButTheAlwaysBitStays) {
    ASSERT_TRUE(log_.On(LOG_BLK, {}, path_));
    EXPECT_EQ(log_.Mask(), LOG_BLK | LOG_ALWAYS);
    log_.EnableCategories(LOG_COM | LOG_STR);
    // The request to clear LOG_ALWAYS has no effect, while LOG_BLK in the same call is cleared.
    log_.DisableCategories(LOG_BLK | LOG_ALWAYS);
    EXPECT_EQ(log_.Mask(), LOG_COM | LOG_STR | LOG_ALWAYS);
    log_.LogPrint(LOG_BLK, "Block");
    log_.LogPrint(LOG_STR, "Fahrstraße");
    log_.LogPrint(LOG_ALWAYS, "immer");
    EXPECT_EQ(Entries(path_), (std::vector<std::string>{"STR  Fahrstraße", "alg  immer"}));
}

TEST_F(Log, SwitchingOnAgainKeepsFileAndMask) {
    ASSERT_TRUE(log_.On(LOG_BLK, {}, path_));
    log_.LogPrint(LOG_BLK, "vorher");
    // On a log that is already on, On returns false and changes nothing: the file goes on and
    // LOG_COM does not enter the mask.
    EXPECT_FALSE(log_.On(LOG_COM, {"Intellibox", "", "", ""}, path_));
    log_.LogPrint(LOG_BLK, "nachher");
    log_.LogPrint(LOG_COM, "nicht in der Maske");
    EXPECT_EQ(log_.Mask(), LOG_BLK | LOG_ALWAYS);
    EXPECT_EQ(Entries(path_), (std::vector<std::string>{"BLK  vorher", "BLK  nachher"}));
}

TEST_F(Log, OffWritesNothingMoreAndOnStartsTheFileAnew) {
    ASSERT_TRUE(log_.On(0xFFFFFFFF, {}, path_));
    log_.LogPrint(LOG_BLK, "erste Sitzung");
    log_.Off();
    EXPECT_FALSE(log_.IsOn());
    EXPECT_EQ(log_.Mask(), 0u);
    // While the log is off, even an always-on line and a marker are dropped.
    log_.LogPrint(LOG_ALWAYS, "aus");
    log_.LogMarker();
    log_.EnableCategories(LOG_COM);
    EXPECT_EQ(Entries(path_), std::vector<std::string>{"BLK  erste Sitzung"});

    ASSERT_TRUE(log_.On(LOG_BLK, {}, path_));
    // The LOG_COM enabled while the log was off has not survived: the mask comes from this On call
    // alone, plus the always bit.
    EXPECT_EQ(log_.Mask(), LOG_BLK | LOG_ALWAYS);
    EXPECT_TRUE(Entries(path_).empty());
}

TEST(GlobalLog, IsOffUntilSwitchedOn) {
    // Holds as long as nothing else in the same process has switched the global log on.
    EXPECT_FALSE(Logger.IsOn());
    EXPECT_EQ(Logger.Mask(), 0u);
}

TEST_F(Log, TextIsCutAfter2047BytesWithoutSplittingACharacter) {
    const std::string a2045(2045, 'a');
    // In UTF-8 "ü" takes 2 bytes and "€" takes 3. After 2045 letters "ü" just fits, giving 2047;
    // after 2046 it would end at 2048 and is dropped whole, as "€" is after 2045.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(3000, 'x'), std::string(2047, 'x')},
        {std::string(2047, 'x'), std::string(2047, 'x')},
        {a2045 + "ü" + "b", a2045 + "ü"},
        {a2045 + "a" + "ü", a2045 + "a"},
        {a2045 + "€", a2045},
    };
    ASSERT_TRUE(log_.On(0, {}, path_));
    std::vector<std::string> expected;
    for (const auto& [text, written] : cases) {
        log_.LogPrint(LOG_ALWAYS, "%s", text.c_str());
        expected.push_back("alg  " + written);
    }
    EXPECT_EQ(Entries(path_), expected);
}

TEST_F(Log, PercentSignsInTheArgumentsAreWrittenAsTheyAre) {
    ASSERT_TRUE(log_.On(0, {}, path_));
    // The argument is full of format signs. It comes out unchanged, which shows that the finished
    // text is not used as a format a second time.
    log_.LogPrint(LOG_ALWAYS, "Zug %s: %d%%", "100% %s %d %%", 5);
    EXPECT_EQ(Entries(path_), std::vector<std::string>{"alg  Zug 100% %s %d %%: 5%"});
}

TEST_F(Log, AFileThatCannotBeOpenedWritesNothingButKeepsTheMask) {
    const std::filesystem::path missing = folder_ / "fehlt" / "Quorailix.log";
    // On reports success though the folder is missing. The log then counts as on and follows mask
    // changes, but writes nothing and does not create the folder.
    ASSERT_TRUE(log_.On(LOG_BLK, {"Intellibox", "", "", ""}, missing.string()));
    EXPECT_TRUE(log_.IsOn());
    log_.LogPrint(LOG_ALWAYS, "nirgends");
    log_.LogMarker();
    log_.EnableCategories(LOG_COM);
    EXPECT_EQ(log_.Mask(), LOG_COM | LOG_BLK | LOG_ALWAYS);
    log_.Off();
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path()));
}

TEST_F(Log, LinesStayWholeWhileAnotherThreadSwitchesOffAndOn) {
    constexpr int ThreadCount = 4;
    constexpr int FileCount = 50;
    constexpr int CallsPerFile = 40;
    constexpr uint32_t categories[ThreadCount] = {LOG_COM, LOG_LOK, LOG_BLK, LOG_MLD};
    const uint32_t mask = LOG_COM | LOG_LOK | LOG_BLK | LOG_MLD;
    const std::string padding(100, '=');
    // Each round gets a file of its own, because On starts a file anew and a shared one would keep
    // just the last round.
    const auto pathOf = [this](int file) {
        return (folder_ / ("Quorailix" + std::to_string(file) + ".log")).string();
    };

    std::atomic<bool> stop = false;
    std::atomic<int> calls = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int line = 0; !stop; ++line) {
                log_.LogPrint(categories[t], "thread %d line %d %s", t, line, padding.c_str());
                if (line % 50 == 0) log_.LogMarker();
                ++calls;
            }
        });
    }
    // A log that is off costs the threads nearly nothing, so each file waits for their calls.
    for (int file = 0; file < FileCount; ++file) {
        EXPECT_TRUE(log_.On(mask, {}, pathOf(file)));
        // Counted after On has returned. At most four calls were already under way then, one per
        // thread, so at least 36 of these 40 begin with the log on, and every file gets entries.
        const int enough = calls + CallsPerFile;
        while (calls < enough)
            std::this_thread::yield();
        log_.Off();
    }
    // The threads must end before the files are read. A thread that is still joinable when its
    // object is destroyed would also terminate the program.
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    // The long padding makes a torn or mixed line visible, since the whole entry has to match the
    // pattern.
    const std::regex threadEntry("(COM  |LOK  |BLK  |MLD  )thread [0-3] line [0-9]+ " + padding);
    int entryCount = 0;
    for (int file = 0; file < FileCount; ++file) {
        for (const std::string& entry : Entries(pathOf(file))) {
            EXPECT_TRUE(entry == MarkerEntry || std::regex_match(entry, threadEntry)) << entry;
            ++entryCount;
        }
    }
    // A lower bound of one entry per file, so the test cannot pass on files that hold nothing but
    // headers.
    EXPECT_GE(entryCount, FileCount);
}

}  // namespace
