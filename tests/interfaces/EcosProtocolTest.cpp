/*
 * Checks the text layer of the Ecos protocol without a socket or a driver. EcosBlockReader takes a
 * stream in pieces, keeps an unfinished block between calls to Feed() and hands out the finished
 * ones, while text that fits no block goes to a separate list. The free functions take apart the
 * lines of such a block or prepare values for a command. Describe() flattens blocks to text, so
 * that one string comparison covers a whole result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/EcosProtocol.h"
#include "operation/Lok.h"

namespace {

// A block as one line of text, for comparing whole results.
std::string Describe(const EcosBlock& block) {
    // An event has no command, so its object id is shown; a reply shows its full command and the
    // word before the bracket, such as set for set(1, go).
    std::string text = block.kind == EcosBlock::Kind::Reply ? "REPLY " + block.command + " word " + block.word
                                                            : "EVENT " + std::to_string(block.objectId);
    for (const std::string& line : block.lines) text += " | " + line;
    return text + " | END " + std::to_string(block.result) + " (" + block.errorText + ")";
}

std::vector<std::string> Describe(const std::vector<EcosBlock>& blocks) {
    std::vector<std::string> texts;
    for (const EcosBlock& block : blocks) texts.push_back(Describe(block));
    return texts;
}

struct StreamRow {
    const char* what;
    std::string stream;
    std::vector<std::string> blocks;
    // Counts the text outside valid blocks: xyz and the HELLO line are two pieces, while a reply
    // with a malformed END line is dropped as one.
    size_t droppedPieces;
};

const std::vector<StreamRow> Streams = {
    {"END 0", "<REPLY set(1, go)>\r\n<END 0 (OK)>\r\n", {"REPLY set(1, go) word set | END 0 (OK)"}, 0},
    {"END 15 with text", "<REPLY set(1, gox)>\n<END 15 (unknown option at 6)>\n",
     {"REPLY set(1, gox) word set | END 15 (unknown option at 6)"}, 0},
    {"an event with a body", "<EVENT 1000>\n1000 speed[30]\n1000 func[12, 1]\n<END 0 (OK)>\n",
     {"EVENT 1000 | 1000 speed[30] | 1000 func[12, 1] | END 0 (OK)"}, 0},
    {"two blocks in one read", "<EVENT 1>\n1 status[GO]\n<END 0 (OK)>\n<REPLY get(1, status)>\n1 status[GO]\n<END 0 (OK)>\n",
     {"EVENT 1 | 1 status[GO] | END 0 (OK)", "REPLY get(1, status) word get | 1 status[GO] | END 0 (OK)"}, 0},
    {"garbage before a block", "xyz\n<HELLO>\n<REPLY set(1, stop)>\n<END 0 (OK)>\n",
     {"REPLY set(1, stop) word set | END 0 (OK)"}, 2},
    {"a malformed END line", "<REPLY set(1, go)>\n<END 0 OK>\n<EVENT 1>\n<END 0 (OK)>\n", {"EVENT 1 | END 0 (OK)"}, 1},
    {"a name holding brackets", "<REPLY queryObjects(10, name)>\n1000 name[\"a]b\"]\n<END 0 (OK)>\n",
     {"REPLY queryObjects(10, name) word queryObjects | 1000 name[\"a]b\"] | END 0 (OK)"}, 0},
};

TEST(EcosBlockReader, ParsesEveryBlockOfAStream) {
    for (const StreamRow& row : Streams) {
        EcosBlockReader reader;
        std::vector<std::string> dropped;
        EXPECT_EQ(Describe(reader.Feed(row.stream, dropped)), row.blocks) << row.what;
        EXPECT_EQ(dropped.size(), row.droppedPieces) << row.what;
        EXPECT_EQ(reader.Pending(), 0u) << row.what;
    }
}

TEST(EcosBlockReader, ABlockSplitAtAnyByteParsesTheSame) {
    for (const StreamRow& row : Streams) {
        // Runs from 1 to size - 1, so both parts have at least one byte and a cut may fall inside
        // END, inside a quoted name or between carriage return and line feed. Each cut gets a
        // fresh reader, so no leftover carries over.
        for (size_t cut = 1; cut < row.stream.size(); ++cut) {
            EcosBlockReader reader;
            std::vector<std::string> dropped;
            std::vector<EcosBlock> blocks = reader.Feed(row.stream.substr(0, cut), dropped);
            for (EcosBlock& block : reader.Feed(row.stream.substr(cut), dropped)) blocks.push_back(std::move(block));
            EXPECT_EQ(Describe(blocks), row.blocks) << row.what << " cut at " << cut;
        }
    }
}

TEST(EcosBlockReader, ATruncatedBlockWaitsAndAnEndlessOneIsDropped) {
    EcosBlockReader reader;
    std::vector<std::string> dropped;
    EXPECT_TRUE(reader.Feed("<EVENT 100>\n100 state[0x0001]\n<EN", dropped).empty());
    EXPECT_GT(reader.Pending(), 0u);
    EXPECT_TRUE(dropped.empty());

    EcosBlockReader endless;
    // Each line is 1014 bytes long, so the loop passes MaxBlockBytes in steps of that size without
    // ever sending an END.
    const std::string line = "1000 name[\"" + std::string(1000, 'x') + "\"]\n";
    endless.Feed("<EVENT 1000>\n", dropped);
    for (size_t sent = 0; sent <= EcosBlockReader::MaxBlockBytes; sent += line.size()) endless.Feed(line, dropped);
    ASSERT_FALSE(dropped.empty());
    // The overlong block comes out as one dropped piece, longer than the limit. Afterwards less
    // than one line is pending, and the reader still parses the next proper block.
    EXPECT_GT(dropped.front().size(), EcosBlockReader::MaxBlockBytes);
    EXPECT_LT(endless.Pending(), line.size());
    EXPECT_EQ(Describe(endless.Feed("<REPLY set(1, go)>\n<END 0 (OK)>\n", dropped)),
              std::vector<std::string>{"REPLY set(1, go) word set | END 0 (OK)"});
}

TEST(EcosLines, AttributesAndValues) {
    std::string value;
    int id = 0;
    ASSERT_TRUE(LeadingObjectId("  1000 func[3, 1]", id));
    EXPECT_EQ(id, 1000);
    EXPECT_FALSE(LeadingObjectId("func[3, 1]", id));
    // speedstep begins with speed, so the whole name has to match; a plain text search would stop
    // at the wrong attribute.
    ASSERT_TRUE(FindAttribute("1000 speedstep[5] speed[30]", "speed", value));
    EXPECT_EQ(value, "30");
    // The brackets inside the quoted name do not end its value, so addr behind it is still found.
    ASSERT_TRUE(FindAttribute("1000 name[\"Re 4/4 [1]\"] addr[3]", "addr", value));
    EXPECT_EQ(value, "3");
    ASSERT_TRUE(FindAttribute("200 railcom[1, 1234, 0]", "railcom", value));
    EXPECT_EQ(SplitValues(value), (std::vector<std::string>{"1", "1234", "0"}));
    EXPECT_FALSE(FindAttribute("1000 dir[1]", "speed", value));
    EXPECT_EQ(Unquote("\"say \"\"hi\"\"\""), "say \"hi\"");
}

TEST(EcosLines, ANameCanNeitherEndTheCommandNorAddOne) {
    // Inner quotes are doubled and the line break becomes a space, so the bracket and the second
    // command stay inside the quoted text. The next case shows the cut at 24 characters.
    EXPECT_EQ(QuoteName("Lok \"A\"])\nset(1, stop)"), "\"Lok \"\"A\"\"]) set(1, stop)\"");
    EXPECT_EQ(QuoteName("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "\"ABCDEFGHIJKLMNOPQRSTUVWX\"");
    EXPECT_EQ(QuoteName("Dampflok Ä"), "\"Dampflok Ä\"");
    EXPECT_EQ(Unquote(QuoteName("a\"b")), "a\"b");
}

TEST(EcosLines, StatesAreReadAsHexAndReversed) {
    uint32_t state = 0;
    ASSERT_TRUE(ParseHexValue("0x0001", state));
    // Bit 0 becomes bit 15, so the lowest bit of a module's state lands at the top, where the
    // sensor bytes have their first contact.
    EXPECT_EQ(Reverse16(static_cast<uint16_t>(state)), 0x8000);
    ASSERT_TRUE(ParseHexValue("0xaB10", state));
    EXPECT_EQ(state, 0xAB10u);
    EXPECT_FALSE(ParseHexValue("12", state));
}

TEST(EcosLines, SpeedsFollowTheDecoderType) {
    struct Row {
        int decoder, step, speed;
    };
    // The speed is no plain share of the steps: 14 of 28 gives 62, and step 1 of DCC128 gives 2
    // while step 100 stays 100. A function decoder gets 0 even for step 5.
    for (const Row& row : {Row{DECODER_DCC28, 28, 127}, Row{DECODER_DCC28, 14, 62}, Row{DECODER_DCC128, 1, 2},
                           Row{DECODER_DCC128, 100, 100}, Row{DECODER_MM14, 14, 127}, Row{DECODER_DCC27, 28, 123},
                           Row{DECODER_SELECTRIX, 31, 127}, Row{DECODER_FUNCTION, 5, 0}}) {
        EXPECT_EQ(EcosSpeed(row.decoder, row.step), row.speed) << row.decoder << " " << row.step;
    }
    EXPECT_EQ(EcosProtocolCode("MM28"), 2);
    EXPECT_EQ(EcosProtocolCode("XYZ"), 0);
}

}  // namespace
