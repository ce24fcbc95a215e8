/*
 * Pins down the bytes exchanged with Selectrix command stations, in both directions, with fixed
 * values and no port. The parameterised test feeds timed chunks to one ReportParser, which keeps
 * an unfinished report between Feed calls, and compares the reports it cuts out and the bytes it
 * gives up on. The other tests call free functions that pack or unpack loco bytes, frames,
 * formats, addresses and texts; of these, AppendBusSelect keeps its state in the caller's
 * variable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/SelectrixProtocol.h"
#include "support/Hex.h"

using namespace sx;

namespace {

Report Bus(int bus, int address, int value) {
    return {Report::Type::BusValue, bus, address, value, {}};
}
Report Status(int value) {
    return {Report::Type::Status, 0, StatusAddress, value, {}};
}
Report Rmx(const std::string& hex) {
    return {Report::Type::RmxFrame, 0, 0, 0, Hex(hex)};
}

struct ParseCase {
    const char* name;
    int subtype;
    // Chunks as they come off the port, each with its arrival time.
    std::vector<std::pair<std::string, int64_t>> chunks;
    std::vector<Report> reports;
    std::string dropped;
};

class ReportParsing : public testing::TestWithParam<ParseCase> {};

// One parser lives through the whole case, because a report may start in one chunk and end in a
// later one. Results are joined over the chunks, so a case fixes their total and order, not which
// Feed call gave them.
TEST_P(ReportParsing, CutsTheStreamIntoReports) {
    const ParseCase& c = GetParam();
    ReportParser parser(c.subtype);
    std::vector<Report> reports;
    std::vector<uint8_t> dropped;
    for (const auto& [hex, at] : c.chunks) {
        const std::vector<uint8_t> bytes = Hex(hex);
        ReportParser::Result result = parser.Feed(bytes, at);
        reports.insert(reports.end(), result.Reports.begin(), result.Reports.end());
        dropped.insert(dropped.end(), result.Dropped.begin(), result.Dropped.end());
    }
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(HexText(dropped), c.dropped);
}

// Muet sends 80 plus bus, address, value: 81 10 45 is bus 1, address 16. Zs1 keeps the bus in bit
// 7 of the address: 85 20 is bus 1, address 5. Zs2 sends the bus first: 02 8C is bus 2, address
// 12. An unfinished Zs1 report survives a gap of 100 but not 101. An Rmx frame gives its full
// length in byte two and ends in the XOR of the rest: 7D^06^03^00^80 = F8.
INSTANTIATE_TEST_SUITE_P(
    Selectrix, ReportParsing,
    testing::Values(
        ParseCase{"MuetReport", SUBTYPE_MUET, {{"81 10 45", 0}}, {Bus(1, 16, 0x45)}, ""},
        ParseCase{"MuetSkipsGarbageAndBusesAboveTwo", SUBTYPE_MUET,
                  {{"12 83 01 02 80 05 06", 0}}, {Bus(0, 5, 6)}, "12 83 01 02"},
        ParseCase{"MuetSplitAcrossReads", SUBTYPE_MUET, {{"80", 0}, {"7E", 10}, {"33", 20}},
                  {Bus(0, 0x7E, 0x33)}, ""},
        ParseCase{"Zs1Report", SUBTYPE_ZS1, {{"85 20", 0}}, {Bus(1, 5, 0x20)}, ""},
        ParseCase{"Zs1StatusFirst", SUBTYPE_ZS1, {{"7F 80 05 01", 0}}, {Status(0x80), Bus(0, 5, 1)},
                  ""},
        ParseCase{"Zs1ShortReportDroppedAfterThePause", SUBTYPE_ZS1, {{"85", 0}, {"85 20", 101}},
                  {Bus(1, 5, 0x20)}, "85"},
        ParseCase{"Zs1PauseWithinTheInterval", SUBTYPE_ZS1, {{"85", 0}, {"20", 100}},
                  {Bus(1, 5, 0x20)}, ""},
        ParseCase{"Zs2Report", SUBTYPE_ZS2, {{"02 8C 44", 0}}, {Bus(2, 12, 0x44)}, ""},
        ParseCase{"Zs2ShortReportDropped", SUBTYPE_ZS2, {{"02 8C", 0}, {"01 03 07", 500}},
                  {Bus(1, 3, 7)}, "02 8C"},
        ParseCase{"RmxFrame", SUBTYPE_RMX950, {{"7D 06 03 00 80 F8", 0}},
                  {Rmx("7D 06 03 00 80 F8")}, ""},
        ParseCase{"RmxFrameSplit", SUBTYPE_RMX950, {{"7D 06", 0}, {"03 00", 5}, {"80 F8", 9}},
                  {Rmx("7D 06 03 00 80 F8")}, ""},
        ParseCase{"RmxWrongChecksumDroppedNextFrameKept", SUBTYPE_RMX950,
                  {{"7D 06 03 00 80 F9 7D 05 00 00 78", 0}}, {Rmx("7D 05 00 00 78")},
                  "7D 06 03 00 80 F9"},
        ParseCase{"RmxImpossibleLength", SUBTYPE_RMX950, {{"7D 02 7D 05 00 00 78", 0}},
                  {Rmx("7D 05 00 00 78")}, "7D 02"},
        ParseCase{"RmxGarbageBeforeAFrame", SUBTYPE_RMX950, {{"00 FF 7D 05 00 00 78", 0}},
                  {Rmx("7D 05 00 00 78")}, "00 FF"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The low five bits hold the speed, bit 5 is set for direction 0, bit 6 is the light. So 45,
// 01000101, is speed 5, direction 1, light on.
TEST(SelectrixLocoByte, DecodesAndEncodesTheClassicByte) {
    EXPECT_EQ(DecodeLocoByte(0x45), (LocoByte{5, 1, 1}));
    EXPECT_EQ(DecodeLocoByte(0xBF), (LocoByte{31, 0, 2}));
    // 31 steps, step 10, direction 0, light.
    EXPECT_EQ(EncodeLocoByte(10, 0, 1, 0), 0x6A);
    EXPECT_EQ(EncodeLocoByte(31, 1, 0, 1), 0x9F);
}

// The step is scaled to 31 and the fraction cut off: 14 of 28 is 15.5, so 15. With 0 steps the
// step comes back unscaled.
TEST(SelectrixLocoByte, SpeedOnThirtyOneSteps) {
    struct Case {
        int step, steps, expected;
    };
    for (const Case c : {Case{28, 28, 31}, Case{10, 31, 10}, Case{14, 28, 15}, Case{127, 127, 31},
                         Case{1, 127, 0}, Case{5, 0, 5}}) {
        EXPECT_EQ(SelectrixSpeed(c.step, c.steps), c.expected) << c.step << "/" << c.steps;
    }
}

TEST(SelectrixBytes, ReversedFeedbackBitsAndTheBusSelect) {
    EXPECT_EQ(ReverseBits(0x01), 0x80);
    EXPECT_EQ(ReverseBits(0x0E), 0x70);
    std::vector<uint8_t> out;
    int current = 0;
    // Bus 0 is already current, so nothing is sent. The change to 1 appends FE 01 and updates
    // current, so the repeat adds nothing.
    AppendBusSelect(out, 0, current);
    EXPECT_TRUE(out.empty());
    AppendBusSelect(out, 1, current);
    AppendBusSelect(out, 1, current);
    EXPECT_EQ(HexText(out), "FE 01");
    EXPECT_EQ(current, 1);
}

// The length byte is the data plus four, for start, length, command and checksum. A loco frame
// puts the high address byte first, 300 as 01 2C, and cuts the name after 12 characters.
TEST(RmxFrames, TheDocumentedFrames) {
    struct Case {
        std::vector<uint8_t> frame;
        const char* hex;
    };
    for (const Case& c : {
             Case{RmxFrame(0x00, {0x00}), "7D 05 00 00 78"},
             Case{RmxFrame(0x03, {0x00, 0x80}), "7D 06 03 00 80 F8"},
             Case{RmxFrame(0x03, {0x00, 0x40}), "7D 06 03 00 40 38"},
             Case{RmxFrame(0x03, {0x00, 0x08}), "7D 06 03 00 08 70"},
             Case{RmxFrame(0x08, {0x04, 0xD2, 0x00, 0x1F}), "7D 08 08 04 D2 00 1F B4"},
             Case{RmxAddLocoFrame("BR 01", 3, 0x0C), "7D 0D 08 00 03 03 0C 42 52 20 30 31 45"},
             Case{RmxAddLocoFrame("A very long name", 300, 15),
                  "7D 14 08 01 2C 00 0F 41 20 76 65 72 79 20 6C 6F 6E 67 20 30"},
         }) {
        EXPECT_EQ(HexText(c.frame), c.hex);
    }
    EXPECT_EQ(RmxChecksum(Hex("7D")), 0);
    const std::vector<uint8_t> frame = Hex("7D 08 08 04 D2 00 1F B4");
    EXPECT_EQ(RmxCommandOf(frame), 0x08);
    // Begin comes from one call and end from another, so RmxDataOf has to return a view into
    // frame, not a copy.
    EXPECT_EQ(HexText({RmxDataOf(frame).begin(), RmxDataOf(frame).end()}), "04 D2 00 1F");
}

TEST(RmxFrames, FormatsOfTheLocoClasses) {
    struct Case {
        int protocolClass, steps, address;
        std::optional<uint8_t> format;
    };
    // A long DCC address adds one to the format: 12 becomes 13 at 28 steps, 15 becomes 16 at 127.
    for (const Case& c : {Case{CLASS_OTHER, 14, 3, 0}, Case{CLASS_SELECTRIX, 31, 3, 2},
                          Case{CLASS_SX2, 127, 1234, 7}, Case{CLASS_DCC, 14, 3, 9},
                          Case{CLASS_DCC, 28, 3, 12}, Case{CLASS_DCC, 127, 3, 15},
                          Case{CLASS_DCC, 28, 128, 13}, Case{CLASS_DCC, 127, 1234, 16},
                          Case{CLASS_MFX, 28, 3, std::nullopt}}) {
        EXPECT_EQ(RmxFormat(c.protocolClass, c.steps, c.address), c.format)
            << c.protocolClass << " " << c.steps << " " << c.address;
    }
    EXPECT_STREQ(RmxFormatName(16), "DCC126");
    EXPECT_STREQ(RmxFormatName(4), "SX");
    EXPECT_STREQ(RmxFormatName(7), "SX2");
    EXPECT_STREQ(RmxFormatName(11), "-");
    EXPECT_STREQ(RmxFormatName(200), "-");
}

TEST(FccSlots, RegistrationAndSpeedBytes) {
    EXPECT_EQ(FccFormat(CLASS_DCC, 28, 3), 0x81);
    EXPECT_EQ(FccFormat(CLASS_DCC, 14, 300), 0x93);
    EXPECT_EQ(FccFormat(CLASS_DCC, 127, 3), 0x05);
    EXPECT_EQ(FccFormat(CLASS_SX2, 127, 1234), 0x04);
    EXPECT_EQ(FccFormat(CLASS_OTHER, 14, 3), 0x82);
    EXPECT_EQ(FccFormat(CLASS_DCC, 27, 3), std::nullopt);
    EXPECT_EQ(FccFormat(CLASS_MFX, 28, 3), std::nullopt);
    // The address sits above two low bits, so 3 becomes 0C. For SX2 the hundreds start at bit 9:
    // 1234 gives 12*2 = 24 and 34*4 = 136.
    EXPECT_EQ(FccAddressWord(CLASS_DCC, 3), 0x000C);
    EXPECT_EQ(FccAddressWord(CLASS_SX2, 1234), 24 << 8 | 136);

    EXPECT_EQ(FccSpeedByte(0, 0, CLASS_DCC), 0);
    // DCC speeds move up by one, as 1 means emergency stop there; 0 stays 0 and 127 stays 127,
    // below the direction bit.
    EXPECT_EQ(FccSpeedByte(1, 0, CLASS_DCC), 2);
    EXPECT_EQ(FccSpeedByte(127, 0, CLASS_DCC), 127);
    // Direction 1 is bit 7 alone: speeds above 15 keep their bits.
    EXPECT_EQ(FccSpeedByte(40, 1, CLASS_DCC), 0x80 | 41);
    EXPECT_EQ(FccSpeedByte(40, 1, CLASS_SX2), 0x80 | 40);
}

TEST(Zs2Slots, AddressBytesAndTheirDecoding) {
    EXPECT_EQ(Zs2Format(CLASS_SX2, 127, 1234), 4);
    EXPECT_EQ(Zs2Format(CLASS_DCC, 28, 3), 1);
    EXPECT_EQ(Zs2Format(CLASS_DCC, 127, 3), 5);
    EXPECT_EQ(Zs2Format(CLASS_DCC, 14, 300), 3);
    EXPECT_EQ(Zs2Format(CLASS_DCC, 127, 300), 7);
    EXPECT_EQ(Zs2Format(CLASS_MFX, 28, 3), 0);
    EXPECT_EQ(Zs2AddressBytes(CLASS_SX2, 127, 1234), (std::pair<uint8_t, uint8_t>{24, 136}));
    // 70*4 = 280 overflows the low byte: 24 stays there and the carry turns 12*2 into 25.
    EXPECT_EQ(Zs2AddressBytes(CLASS_SX2, 127, 1270), (std::pair<uint8_t, uint8_t>{25, 24}));
    EXPECT_EQ(Zs2AddressBytes(CLASS_DCC, 14, 300), (std::pair<uint8_t, uint8_t>{4, 177}));
    for (const int address : {1234, 1270, 5, 9999}) {
        const auto [b1, b2] = Zs2AddressBytes(CLASS_SX2, 127, address);
        EXPECT_EQ(Zs2SlotAddress(4, b1, b2), address);
    }
    // The low two bits are no part of the address: (4*256 + 176) / 4 = 300, whatever they hold.
    EXPECT_EQ(Zs2SlotAddress(1, 4, 176 | 2), 300);
}

TEST(SelectrixTexts, FormatsAndVersions) {
    EXPECT_EQ(FccFormatText(0x00), "Nur SX1");
    EXPECT_EQ(FccFormatText(0xFB), "SX1 + SX2 + DCC + MM");
    EXPECT_EQ(FccFormatText(0x05), "SX1 + SX2 + MM");
    EXPECT_EQ(FccFormatText(0x03), "unbekannt");
    EXPECT_EQ(Zs2FormatText(0x14), "SX1 + SX2 + DCC");
    EXPECT_EQ(Zs2FormatText(0x05), "unbekannt");
    EXPECT_EQ(StationVersionText(SUBTYPE_MUET), "Müt Zentrale");
    EXPECT_EQ(StationVersionText(SUBTYPE_RMX950), "Rautenhaus RMX950");
    // The version is read from the last two of the seven bytes.
    EXPECT_EQ(FccVersionText(Hex("81 00 00 00 00 02 05")), "FCC: 2.5");
}

}  // namespace
