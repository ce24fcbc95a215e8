// The messages byte for byte, read back as a receiver reads them, and the frames cut from a
// stream however the reads divide it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/NetworkTextProtocol.h"
#include "platform/FrameReassembler.h"

using namespace NetworkText;

namespace {

// A string literal turned into std::string ends at its first zero byte, so the terminator has to
// be appended as a character of its own.
std::string Nul(std::string text) { return text + '\0'; }

// A message as the builder made it beside the bytes it must have. The builders run when the table
// is set up, before the test body.
struct Built {
    const char* name;
    std::string message;
    std::string expected;
};

class MessageBytes : public testing::TestWithParam<Built> {};

// Checks each message both ways: the bytes must be exact, and the parser must accept the frame.
// What the parser reads out of a frame is checked in the NetworkTextParse tests.
TEST_P(MessageBytes, AreExactAndParseBack) {
    const Built& row = GetParam();
    EXPECT_EQ(row.message, row.expected);
    // What the receiver's frame is: from "<" to ">", the terminator outside it.
    const std::string frame = row.message.substr(0, row.message.rfind('>') + 1);
    Parsed parsed;
    EXPECT_TRUE(Parse(frame, parsed)) << frame;
}

// Every value is different enough to be recognised in the reply, so two fields that changed places
// would show.
LocoReply SampleLoco() {
    LocoReply reply;
    reply.loco = 3;
    reply.name = "BR 218";
    reply.speedSteps = 28;
    reply.picture = "br218.bmp";
    reply.speed = 20;
    reply.direction = 1;
    // Bits 0 and 31 are set. The reply writes the word as a signed 32-bit number, so it must read
    // -2147483647.
    reply.functions = 0x80000001u;
    reply.f0Name = "Licht";
    // Index 0 to 7 become f1type to f8type, each with its own number.
    for (int i = 0; i < 8; ++i) reply.functionTypes[i] = i + 1;
    // Index 1 is f2type. 130 does not fit a signed byte, where it would turn into -126, so the
    // reply must carry the type at a greater width.
    reply.functionTypes[1] = 130;
    return reply;
}

// The endings are part of what is checked. Client messages end in a newline, except
// SetRouteByNumber, which has none; server replies end in a zero byte, and events in nothing after
// the ">". Two more forms must stay as they are: ServerError has a "]" without a "[", and
// ReplyTrain has no blank before data and a newline before its zero byte. Function words are
// written signed, while ClientError writes its number unsigned.
INSTANTIATE_TEST_SUITE_P(
    EveryMessage, MessageBytes,
    testing::Values(
        Built{"Go", SetState(true), "<SET state[GO]>\n"},
        Built{"Stop", SetState(false), "<SET state[STOP]>\n"},
        Built{"LocoDir", SetLocoDirection(3, 99), "<SET lok[3] dir[99]>\n"},
        Built{"LocoSpeedNoRamp", SetLocoSpeed(3, 20, true), "<SET lok[3] speed[20] mass[no]>\n"},
        Built{"LocoSpeedRamp", SetLocoSpeed(3, 20, false), "<SET lok[3] speed[20] mass[yes]>\n"},
        Built{"LocoF31", SetLocoFunctions(1, 0x80000000u), "<SET lok[1] function[-2147483648]>\n"},
        Built{"SwitchPosition", SetSwitchPosition(5, 2, true, false),
              "<SET switch[5] position[2] force[1] lock[0]>\n"},
        Built{"SwitchBlock", SetSwitchBlock(5, true), "<SET switch[5] block[1]>\n"},
        Built{"SwitchToken", SetSwitchToken(5, "[NBAF]"), "<SET switch[5] [NBAF]>\n"},
        Built{"Crossing", SetCrossing(7, 3), "<SET crossing[7] command[3]>\n"},
        Built{"RouteRequest", SetRouteRequest(4, false, 9, true, false, 0, true, 2),
              "<SET route[-1] from[4] button[0] to[9] button[1] shunt[0] free[0] depart[1] "
              "sbb[2]>\n"},
        Built{"RouteByNumber", SetRouteByNumber(12, true, 1, false, 0, true, 1),
              "<SET route[12] on[1] clear[1]>"},
        Built{"TrackTrain", SetTrackTrain(2, "ICE 5"), "<SET track[2] train[ICE 5]>\n"},
        Built{"TrackTaken", SetTrackTaken(2, true), "<SET track[2] taken[1]>\n"},
        Built{"TrackBlock", SetTrackBlock(2, 99), "<SET track[2] block[99]>\n"},
        Built{"TrackDir", SetTrackDirection(2, 17), "<SET track[2] dir[17]>\n"},
        Built{"TrackNumber", SetTrackNumber(2, 42), "<SET track[2] number[42]>\n"},
        Built{"TrackToken", SetTrackToken(2, "[RESET]"), "<SET track[2] [RESET]>\n"},
        Built{"Sensor", SetSensor(100, true), "<SET sensor[100] on[1]>\n"},
        Built{"TrainData", SetTrainData(4, "IC, 3, 200, 1, 1, 160, 0"),
              "<SET train[4] data[IC, 3, 200, 1, 1, 160, 0]>\n"},
        Built{"GetState", GetState(), "<GET state>\n"},
        Built{"GetSwitch", GetObject("switch", 8), "<GET switch[8]>\n"},
        Built{"GetTime", GetTime(), "<GET time>\n"},
        Built{"ClientError", ClientError(4294967294u), "<ERROR = 4294967294>\n"},
        Built{"ServerError", ServerError(-3), Nul("<ERROR = -3]>")},
        Built{"ReplyState", ReplyState(2), Nul("<REPLY state[2]>")},
        Built{"ReplyLoco", ReplyLoco(SampleLoco()),
              Nul("<REPLY lok[3] name[BR 218] speedsteps[28] nrfunctions[16] picture[br218.bmp] "
                  "actspeed[20] actdir[1] actfunction[-2147483647] f0name[Licht] f1type[1] "
                  "f2type[130] f3type[3] f4type[4] f5type[5] f6type[6] f7type[7] f8type[8]>")},
        Built{"ReplySwitch", ReplySwitch(5, 1, 6, 1, 0, 8),
              Nul("<REPLY switch[5] position[1] route[6] lock[1] block[0] failure[8]>")},
        Built{"ReplyTrack", ReplyTrack(9, 6, 1, 4711, 2),
              Nul("<REPLY track[9] route[6] taken[1] train[4711] dir[2]>")},
        Built{"ReplyRoute", ReplyRoute(11, -4, 0), Nul("<REPLY route[11] free[-4] lock[0]>")},
        Built{"ReplyTrain", ReplyTrain(2, "IC, 3"), Nul("<REPLY train[2]data[IC, 3]>\n")},
        Built{"EventState", EventState(0), "<EVENT state[0]>"},
        Built{"EventLoco", EventLoco(3, 20, 1, 32768), "<EVENT lok[3] speed[20] dir[1] function[32768]>"},
        Built{"EventSwitch", EventSwitch(5, 1, 6, 1, 0, 1, 2),
              "<EVENT switch[5] position[1] route[6] lock[1] block[0] occupied[1] failure[2]>"},
        Built{"EventSwitchText", EventSwitchText(5, "[BAF]"), "<EVENT switch_e[5] [BAF]>"},
        Built{"EventTrack", EventTrack(9, 6, 1, 12, 0, 1),
              "<EVENT track[9] route[6] taken[1] train[12] dir[0] block[1]>"},
        Built{"EventRoute", EventRoute(11, 1), "<EVENT route[11] lock[1]>"},
        Built{"EventClock", EventClock(754), "<EVENT clock[754]>"},
        Built{"EventTrain", EventTrain(2, "IC, 3"), "<EVENT train[2] data[IC, 3]>"}),
    [](const testing::TestParamInfo<Built>& info) { return std::string(info.param.name); });

// The index and the values stay text in Parsed; the caller turns them into numbers with the reader
// of the width it wants.
TEST(NetworkTextParse, NamesInAnyCaseAndFieldsInOrder) {
    Parsed parsed;
    ASSERT_TRUE(Parse("<set LOK[3] Speed[20]>", parsed));
    EXPECT_EQ(parsed.verb, Verb::Set);
    EXPECT_TRUE(NameIs(parsed.object, "lok"));
    EXPECT_EQ(ReadInt16(parsed.index), 3);
    // An ASSERT, since the lines after it use fields[0], which must exist.
    ASSERT_EQ(parsed.fields.size(), 1u);
    EXPECT_TRUE(NameIs(parsed.fields[0].key, "speed"));
    EXPECT_EQ(ReadInt16(parsed.fields[0].value), 20);
}

// Reading never fails: it stops at the first character that is no digit, so "12abc" gives 12 and
// "x" gives 0. A caller therefore cannot tell a bad number from a real 0. A value too big for the
// width wraps, so 32768 becomes -32768 in 16 bits, while at 32 bits it is bit 15 of a function
// word.
TEST(NetworkTextParse, NumbersReadAsAtolAtTheirWidth) {
    EXPECT_EQ(ReadInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(static_cast<uint32_t>(ReadInt32("32768")), 1u << 15);
    EXPECT_EQ(ReadInt16("12abc"), 12);
    EXPECT_EQ(ReadInt16("x"), 0);
    EXPECT_EQ(ReadInt16("32768"), -32768);
}

// A text of 300 characters is cut to 256 and the frame is still accepted; length alone does not
// make it damaged.
TEST(NetworkTextParse, ALongTextKeepsItsFirst256Characters) {
    const std::string text(300, 'a');
    Parsed parsed;
    ASSERT_TRUE(Parse("<SET track[1] train[" + text + "]>", parsed));
    EXPECT_EQ(parsed.fields[0].value, text.substr(0, 256));
}

// Both forms are accepted, and afterBlank keeps the difference, so a receiver can still tell which
// one was sent.
TEST(NetworkTextParse, ReplyTrainDataFollowsTheIndexWithoutABlank) {
    Parsed glued;
    ASSERT_TRUE(Parse("<REPLY train[2]data[IC, 3]>", glued));
    EXPECT_FALSE(glued.fields[0].afterBlank);
    Parsed blank;
    ASSERT_TRUE(Parse("<REPLY train[2] data[IC, 3]>", blank));
    EXPECT_TRUE(blank.fields[0].afterBlank);
}

// Three kinds of damage: a "<" inside a value, a value whose "]" is missing, and an unknown verb.
// The stray "]" in the error frame is no damage, because the server's own errors are written that
// way.
TEST(NetworkTextParse, DamagedFramesAreRefused) {
    Parsed parsed;
    EXPECT_FALSE(Parse("<SET track[1] train[x<SET state[GO]>", parsed));
    EXPECT_FALSE(Parse("<SET track[1] train[x>", parsed));
    EXPECT_FALSE(Parse("<HELLO world>", parsed));
    EXPECT_TRUE(Parse("<ERROR = 5]>", parsed));
    EXPECT_EQ(parsed.errorCode, 5);
}

// The refused characters are the marks that frame messages and values, and control characters such
// as the newline.
TEST(NetworkTextSafety, TextsThatCouldCarryACommandAreNotSafe) {
    EXPECT_TRUE(IsSafeText("ICE 5 Hamburg"));
    for (const char* bad : {"a<b", "a>b", "a[b", "a]b", "a\nb", "a\x7f"}) {
        EXPECT_FALSE(IsSafeText(bad)) << bad;
    }
    EXPECT_TRUE(IsSafeText("IC, 3"));
    // With the second argument true a comma is refused too. Train data is a list divided by
    // commas, so one inside a text would shift the values after it.
    EXPECT_FALSE(IsSafeText("IC, 3", true));
}

// Passes the length along, so zero bytes in the text are fed as well. The result holds only the
// frames completed by this call.
std::vector<std::string> FeedAll(FrameReassembler& frames, const std::string& bytes) {
    return frames.Feed(bytes.data(), bytes.size());
}

// Nothing divides the two frames, and the zero byte after the second one belongs to no frame and
// yields none.
TEST(NetworkFrames, TwoFramesInOneRead) {
    FrameReassembler frames('<', '>', MaxFrame);
    const auto got = FeedAll(frames, std::string("<EVENT clock[5]><ERROR = 0]>") + '\0');
    EXPECT_EQ(got, (std::vector<std::string>{"<EVENT clock[5]>", "<ERROR = 0]>"}));
}

// Tries each cut from after the "<" to before the ">", with a new reassembler each time so that
// nothing is left over from the cut before. The first part must give nothing, and the second
// exactly one whole frame.
TEST(NetworkFrames, AFrameCutAtEveryByteIsReassembled) {
    const std::string frame = "<SET switch[5] position[2] force[0] lock[0]>";
    for (std::size_t cut = 1; cut < frame.size(); ++cut) {
        FrameReassembler frames('<', '>', MaxFrame);
        EXPECT_TRUE(FeedAll(frames, frame.substr(0, cut)).empty());
        EXPECT_EQ(FeedAll(frames, frame.substr(cut) + "\n"), std::vector<std::string>{frame})
            << cut;
    }
}

// The "<" inside the value must not start a command of its own: state[GO] is not handed on, and
// two frames count as dropped. The request fed afterwards shows that the reassembler has found its
// place in the stream again.
TEST(NetworkFrames, ACommandSmuggledIntoAValueRunsNothing) {
    FrameReassembler frames('<', '>', MaxFrame);
    EXPECT_TRUE(FeedAll(frames, "<SET track[1] train[x<SET state[GO]>]>\n").empty());
    EXPECT_EQ(frames.Dropped(), 2u);
    EXPECT_EQ(FeedAll(frames, "<GET state>\n"), std::vector<std::string>{"<GET state>"});
}

// The frame is closed properly and only its length is wrong. It has a count of its own, and its
// tail must not spoil the request that follows in the same reassembler.
TEST(NetworkFrames, AnOverlongFrameIsDroppedAndTheNextOneRead) {
    FrameReassembler frames('<', '>', MaxFrame);
    const std::string overlong = "<SET track[1] train[" + std::string(3000, 'a') + "]>";
    EXPECT_TRUE(FeedAll(frames, overlong).empty());
    EXPECT_EQ(frames.Overlong(), 1u);
    EXPECT_EQ(FeedAll(frames, "<GET state>"), std::vector<std::string>{"<GET state>"});
}

}  // namespace
