/*
 * Checks BiDiB framing in both directions against literal bytes. On the sending side a message is
 * built, framed and compared with its expected bytes. On the receiving side pieces of hex go
 * through one FrameDecoder, whose packets SplitPacket then cuts into messages. Because the two
 * sides are compared with written-out bytes and not with each other, the same mistake in both
 * cannot cancel itself out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/BiDiBFraming.h"
#include "support/Hex.h"

using namespace bidib;

namespace {

// The data is given unescaped and without length or CRC, which the calls below add. Frame(5, 0,
// 0x13, "12 08") gets length 6: address 05, terminating 00, number 00, type 13 and two data bytes.
std::vector<uint8_t> Frame(uint8_t address, uint8_t number, uint8_t type,
                           const std::string& data = "") {
    return EncodeFrame(BuildMessage(address, number, type, Hex(data)));
}

// The description also becomes the test's name, so two rows must still differ once their
// punctuation is replaced.
struct SentFrame {
    const char* what;
    std::vector<uint8_t> frame;
    const char* bytes;
};

class BiDiBSentFrames : public testing::TestWithParam<SentFrame> {};

TEST_P(BiDiBSentFrames, AreTheBytesOfThePublishedLayout) {
    // The expected text goes through Hex and HexText as well, so its spacing and letter case do
    // not matter.
    EXPECT_EQ(HexText(GetParam().frame), HexText(Hex(GetParam().bytes)));
}

// The length counts the bytes before escaping and leaves out the CRC. In the magic answer FE AF
// travels as FD DE AF, yet the length stays 05: 00 00 81 FE AF. An escaped byte follows FD with
// bit 0x20 flipped, so FE becomes DE and FD becomes DD.
INSTANTIATE_TEST_SUITE_P(
    Table, BiDiBSentFrames,
    testing::Values(
        SentFrame{"get magic to node 0", Frame(0, 0, 0x01), "FE 03 00 00 01 D6 FE"},
        SentFrame{"magic answer, escaped", Frame(0, 0, 0x81, "FE AF"),
                  "FE 05 00 00 81 FD DE AF 89 FE"},
        // A node below the interface: its address and the stack's terminating 0.
        SentFrame{"node 5, two data bytes", Frame(5, 0, 0x13, "12 08"),
                  "FE 06 05 00 00 13 12 08 74 FE"},
        SentFrame{"go, number 1", Frame(0, 1, 0x62, "04"), "FE 04 00 01 62 04 1E FE"},
        SentFrame{"stop all locos, number 0", Frame(0, 0, 0x62, "01"), "FE 04 00 00 62 01 8A FE"},
        SentFrame{"dcc accessory 300", Frame(0, 0, 0x65, "2B 01 61 01"),
                  "FE 07 00 00 65 2B 01 61 01 9C FE"},
        SentFrame{"escape byte in the data", Frame(0, 0, 0x13, "FD"),
                  "FE 04 00 00 13 FD DD 2F FE"}),
    [](const testing::TestParamInfo<SentFrame>& info) {
        // Test names may hold letters, digits and underscores, so "go, number 1" becomes
        // "go__number_1".
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Running the CRC over a packet and its own CRC byte leaves 0. The last case holds two messages
// under a single CRC, 78, and is the packet that the decoder test below receives.
TEST(BiDiBCrc, ChecksToZeroOverAPacketWithItsCrc) {
    EXPECT_EQ(Crc8(Hex("03 00 00 01")), 0xD6);
    EXPECT_EQ(Crc8(Hex("03 00 00 01 D6")), 0);
    EXPECT_EQ(Crc8(Hex("03 00 01 01 03 00 02 01")), 0x78);
}

// Decoder and output live across all pieces, so a frame or an escape begun in one piece can end in
// the next.
FrameDecoder::Output Decode(const std::vector<std::string>& pieces) {
    FrameDecoder decoder;
    FrameDecoder::Output output;
    for (const std::string& piece : pieces) decoder.Feed(Hex(piece), output);
    return output;
}

std::vector<Message> MessagesOf(const FrameDecoder::Output& output) {
    std::vector<Message> messages;
    for (const auto& packet : output.Packets) {
        PacketMessages split = SplitPacket(packet);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A leftover
        // fails the test and prints its bytes, but the remaining packets are still collected.
        EXPECT_TRUE(split.Rest.empty()) << HexText(split.Rest);
        messages.insert(messages.end(), split.Messages.begin(), split.Messages.end());
    }
    return messages;
}

// The stack is given without its terminating 0, so a message from node 0 has an empty stack.
Message Received(std::vector<uint8_t> stack, uint8_t number, uint8_t type,
                 const std::string& data = "") {
    return Message{std::move(stack), number, type, Hex(data)};
}

TEST(BiDiBDecoder, TakesEveryMessageOfAPacket) {
    const auto output = Decode({"FE 03 00 01 01 03 00 02 01 78 FE"});
    EXPECT_EQ(MessagesOf(output),
              (std::vector<Message>{Received({}, 1, 0x01), Received({}, 2, 0x01)}));
    EXPECT_EQ(output.DroppedByteCount, 0u);
}

TEST(BiDiBDecoder, UnescapesAndReadsTheAddressStack) {
    const auto output = Decode({"FE 05 00 00 81 FD DE AF 89 FE", "FE 06 05 00 00 13 12 08 74 FE"});
    EXPECT_EQ(MessagesOf(output), (std::vector<Message>{Received({}, 0, 0x81, "FE AF"),
                                                        Received({5}, 0, 0x13, "12 08")}));
    const auto escape = Decode({"FE 04 00 00 13 FD DD 2F FE"});
    EXPECT_EQ(MessagesOf(escape), (std::vector<Message>{Received({}, 0, 0x13, "FD")}));
}

// The second piece ends in the escape byte FD and the third starts with the DE it applies to, so
// the decoder must remember a pending escape between calls.
TEST(BiDiBDecoder, PutsAFrameSplitAcrossReadsTogether) {
    const auto output = Decode({"FE 05 00", "00 81 FD", "DE AF", "89", "FE"});
    EXPECT_EQ(MessagesOf(output), (std::vector<Message>{Received({}, 0, 0x81, "FE AF")}));
}

// The FE after D6 stands once in the stream and serves both packets; a decoder that consumed it as
// an end mark alone would lose the second message.
TEST(BiDiBDecoder, AClosingMagicOpensTheNextPacket) {
    const auto output = Decode({"FE 03 00 00 01 D6 FE 04 00 01 62 04 1E FE"});
    EXPECT_EQ(MessagesOf(output),
              (std::vector<Message>{Received({}, 0, 0x01), Received({}, 1, 0x62, "04")}));
}

// The first packet carries CRC D7 where D6 is right. Its closing FE is followed directly by the
// opening FE of the next piece, and that empty stretch must not count as a third drop.
TEST(BiDiBDecoder, DropsGarbageAndBadCrcsAndResyncs) {
    const auto output =
        Decode({"12 34 FE 03 00 00 01 D7 FE", "FE 03 00 00 01 D6 FE"});
    EXPECT_EQ(MessagesOf(output), (std::vector<Message>{Received({}, 0, 0x01)}));
    ASSERT_EQ(output.Dropped.size(), 2u);
    EXPECT_EQ(output.Dropped[0].Reason, DropReason::BeforeMagic);
    EXPECT_EQ(HexText(output.Dropped[0].Bytes), "12 34");
    EXPECT_EQ(output.Dropped[1].Reason, DropReason::BadCrc);
    EXPECT_EQ(HexText(output.Dropped[1].Bytes), "FE 03 00 00 01 D7 FE");
}

TEST(BiDiBDecoder, DropsAnOversizedPacketUpToTheNextMagic) {
    std::string longPacket = "FE";
    for (size_t i = 0; i < MaxPacketBytes + 10; ++i) longPacket += " 11";
    const auto output = Decode({longPacket, "FE 03 00 00 01 D6 FE"});
    ASSERT_EQ(output.Dropped.size(), 1u);
    EXPECT_EQ(output.Dropped[0].Reason, DropReason::Oversized);
    // The opening FE and the MaxPacketBytes + 10 bytes after it make + 11. The magic that ends the
    // dropped run is not counted, as it opens the good packet.
    EXPECT_EQ(output.DroppedByteCount, MaxPacketBytes + 11);
    EXPECT_EQ(MessagesOf(output), (std::vector<Message>{Received({}, 0, 0x01)}));
}

TEST(BiDiBPacket, AMessageLongerThanItsPacketIsLeftOver) {
    // The length byte claims one byte more than the packet holds.
    const PacketMessages split = SplitPacket(Hex("03 00 01 01 06 05 00 00 12 08"));
    EXPECT_EQ(split.Messages, (std::vector<Message>{Received({}, 1, 0x01)}));
    // Length 06 promises six more bytes and five follow. The leftover includes the length byte,
    // and the complete message before it is still delivered.
    EXPECT_EQ(HexText(split.Rest), "06 05 00 00 12 08");
    // Length 2 is used up by address 05 and its terminating 0, which leaves no number or type.
    EXPECT_FALSE(ParseMessage(Hex("02 05 00")).has_value());
}

}  // namespace
