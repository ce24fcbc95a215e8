/*
 * Checks the XpressNet byte layer without a connection: the frames built for sending, the parser
 * that cuts a received stream into frames, and the decoding of feedback information. A frame is a
 * header, data bytes and a check byte, which is the exclusive or of the bytes before it. The
 * parser takes that check byte off, and DecodeInformation splits a feedback frame into address and
 * nibble pairs for further decoding.
 */
#include <gtest/gtest.h>

#include "interfaces/XpressNetProtocol.h"
#include "support/Hex.h"

namespace {

using xpressnet::Frame;

TEST(XpressNetProtocol, FramesSent) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* expected;
    };
    for (const Case& c : {
             // In 28 steps a step above 0 is sent as step + 3 with its lowest bit moved to bit 4:
             // step 1 is 4, sent as 0x02, and step 28 is 31, sent as 0x1F. Forward adds 0x80.
             // Address 100 goes out with 0xC000 added. Bit 0 of the function mask is F1, as F0 is
             // a separate argument. Accessory 6 is 5 from zero: group 5 / 4 = 1, and place 5 % 4 =
             // 1 with output 1 gives 0x80 + 8 + 2 + 1 = 0x8B.
             Case{"track power off", xpressnet::PowerOff(), "21 80 A1"},
             Case{"resume operation", xpressnet::PowerOn(), "21 81 A0"},
             Case{"stop all locos", xpressnet::StopAllLocos(), "80 80"},
             Case{"address 3, 28 steps, step 1, forward", xpressnet::Speed(3, 28, 5, 1, true),
                  "E4 12 00 03 82 77"},
             Case{"address 99 is short", xpressnet::Speed(99, 28, 5, 0, false),
                  "E4 12 00 63 00 95"},
             Case{"address 100 is long", xpressnet::Speed(100, 28, 5, 0, false),
                  "E4 12 C0 64 00 52"},
             Case{"28 steps at 28", xpressnet::Speed(3, 28, 5, 28, false), "E4 12 00 03 1F EA"},
             Case{"128 steps at 126 reach the top", xpressnet::Speed(3, 127, 6, 126, false),
                  "E4 13 00 03 7F 8B"},
             Case{"27 steps", xpressnet::Speed(3, 27, 4, 28, false), "E4 11 00 03 0F F9"},
             Case{"14 steps", xpressnet::Speed(3, 14, 1, 14, true), "E4 10 00 03 8F 78"},
             Case{"group 1: F0 and F1", xpressnet::FunctionGroup(1, 3, true, 0x001),
                  "E4 20 00 03 11 D6"},
             Case{"group 2: F5 and F8", xpressnet::FunctionGroup(2, 3, true, 0x090),
                  "E4 21 00 03 09 CF"},
             Case{"group 3: F12 and not F13", xpressnet::FunctionGroup(3, 3, false, 0x1800),
                  "E4 22 00 03 08 CD"},
             Case{"accessory 1 on", xpressnet::Accessory(1, 0, true), "52 00 88 DA"},
             Case{"accessory 1 off", xpressnet::Accessory(1, 0, false), "52 00 80 D2"},
             Case{"accessory 6, second output, on", xpressnet::Accessory(6, 1, true),
                  "52 01 8B D8"},
             Case{"feedback lower nibble", xpressnet::FeedbackRequest(0, false), "42 00 80 C2"},
             Case{"feedback upper nibble", xpressnet::FeedbackRequest(0, true), "42 00 81 C3"},
             Case{"interface version", xpressnet::InterfaceVersionRequest(), "F0 F0"},
             Case{"second version", xpressnet::SecondVersionRequest(), "F1 02 F3"},
             Case{"keep-alive", xpressnet::KeepAlive(), "F1 01 F0"},
         }) {
        EXPECT_EQ(HexText(c.bytes), c.expected) << c.what;
    }
}

TEST(XpressNetProtocol, Identification) {
    EXPECT_EQ(xpressnet::Identification(127), 0x13);
    EXPECT_EQ(xpressnet::Identification(28), 0x12);
    EXPECT_EQ(xpressnet::Identification(27), 0x11);
    EXPECT_EQ(xpressnet::Identification(14), 0x10);
}

struct ParserCase {
    const char* what;
    bool prefixed;
    const char* stream;
    std::vector<Frame> frames;
    size_t badFrames = 0;
    std::vector<uint8_t> unknownHeaders = {};
};

TEST(XpressNetProtocol, ParserCutsAndChecksFrames) {
    // The low half of a known header gives the number of data bytes, so 42 takes two and then the
    // check byte. 42 ^ 00 ^ 41 is 03, so the frame ending in 04 is dropped whole and reading goes
    // on behind it. An unknown header drops just itself. With prefixes, FF FD marks a broadcast;
    // another second byte is noted as unknown and the frame after it is still read.
    const ParserCase cases[] = {
        {"acknowledgement", false, "01 04 05", {{0x01, {0x04}, false}}},
        {"power off", false, "61 00 61", {{0x61, {0x00}, false}}},
        {"power on", false, "61 01 60", {{0x61, {0x01}, false}}},
        {"other power state", false, "61 82 E3", {{0x61, {0x82}, false}}},
        {"emergency stop", false, "81 00 81", {{0x81, {0x00}, false}}},
        {"feedback", false, "42 00 41 03", {{0x42, {0x00, 0x41}, false}}},
        {"bad check byte", false, "42 00 41 04 01 04 05", {{0x01, {0x04}, false}}, 1},
        {"unknown header", false, "77 01 04 05", {{0x01, {0x04}, false}}, 0, {0x77}},
        {"answer prefix", true, "FF FE 01 04 05", {{0x01, {0x04}, false}}},
        {"broadcast prefix", true, "FF FD 61 01 60", {{0x61, {0x01}, true}}},
        {"bad prefix", true, "FF 12 61 01 60", {{0x61, {0x01}, false}}, 0, {0x12}},
        {"two frames", true, "FF FE 01 04 05 FF FD 81 00 81",
         {{0x01, {0x04}, false}, {0x81, {0x00}, true}}},
    };
    for (const ParserCase& c : cases) {
        xpressnet::Parser parser(c.prefixed);
        xpressnet::FeedResult result;
        const std::vector<uint8_t> stream = Hex(c.stream);
        parser.Feed(stream.data(), stream.size(), result);
        EXPECT_EQ(result.frames, c.frames) << c.what;
        EXPECT_EQ(result.badFrames.size(), c.badFrames) << c.what;
        EXPECT_EQ(result.unknownHeaders, c.unknownHeaders) << c.what;
    }
}

TEST(XpressNetProtocol, FrameSplitAcrossReads) {
    const std::vector<uint8_t> stream = Hex("FF FE 42 00 41 03 FF FE 01 04 05");
    // Cuts the eleven bytes at each inner position, so the parser has to carry a half-read prefix
    // or frame over to the next call, while one result collects the frames of both calls.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        xpressnet::Parser parser(true);
        xpressnet::FeedResult result;
        parser.Feed(stream.data(), cut, result);
        parser.Feed(stream.data() + cut, stream.size() - cut, result);
        ASSERT_EQ(result.frames.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(result.frames[0], (Frame{0x42, {0x00, 0x41}, false}));
        EXPECT_TRUE(result.badFrames.empty() && result.unknownHeaders.empty()) << cut;
    }
}

TEST(XpressNetProtocol, InformationPairs) {
    using Info = xpressnet::Information;
    const Frame frame{0x44, {0x05, 0x12, 0x07, 0x59}, false};
    const std::vector<Info> pairs = xpressnet::DecodeInformation(frame);
    ASSERT_EQ(pairs.size(), 2u);
    // 0x12 has the bits 0x60 clear for an accessory decoder, 0x10 for the upper nibble and state
    // 2; 0x59 has 0x40 for a feedback module.
    EXPECT_EQ(pairs[0], (Info{Info::AccessoryDecoder, 0x05, true, 0x02}));
    EXPECT_EQ(pairs[1], (Info{Info::FeedbackModule, 0x07, true, 0x09}));
    EXPECT_EQ(xpressnet::DecodeInformation({0x42, {0x01, 0x60}, false})[0].kind, Info::Other);

    // Upper nibble of decoder 5: turnouts 23 and 24; 10 sets turnout 23 to 1.
    EXPECT_EQ(xpressnet::TurnoutStates(pairs[0]),
              (std::vector<xpressnet::TurnoutState>{{23, 1}}));
    // 0x09 is the bit pairs 10 01, read from the lower pair up: 01 puts turnout 1 at 0, and 10
    // puts turnout 2 at 1. The pairs 00 and 11 give no position, so such a turnout is left out.
    EXPECT_EQ(xpressnet::TurnoutStates({Info::AccessoryDecoder, 0, false, 0x09}),
              (std::vector<xpressnet::TurnoutState>{{1, 0}, {2, 1}}));
    EXPECT_TRUE(xpressnet::TurnoutStates({Info::AccessoryDecoder, 0, false, 0x0F}).empty());
}

TEST(XpressNetProtocol, NibblesAreMirroredIntoTheFeedbackByte) {
    struct Case {
        uint8_t old;
        bool upper;
        uint8_t inputs;
        uint8_t merged;
    };
    // Inputs arrive lowest bit first but are stored highest bit first, and the module's lower
    // nibble fills the high half of the byte: 0x08 becomes 0001 there.
    for (const Case& c : {
             Case{0x00, false, 0x01, 0x80},  // input 1 is the byte's most significant bit
             Case{0x0F, false, 0x08, 0x1F},  // input 4, the low half kept
             Case{0xF0, true, 0x01, 0xF8},   // input 5
             Case{0xFF, true, 0x00, 0xF0},
         }) {
        EXPECT_EQ(xpressnet::MergeNibble(c.old, c.upper, c.inputs), c.merged)
            << int(c.old) << " " << c.upper << " " << int(c.inputs);
    }
    EXPECT_EQ(xpressnet::VersionText(0x36), "3.6");
}

}  // namespace
