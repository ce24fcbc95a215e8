/*
 * Checks the CAN protocol of the CS2 driver. Frames to send, ids and speeds are compared with
 * literal values. Received frames go through CS2Interface::ParseFrame, whose effects show up in
 * two places: the lines that RecordingStationReports collects and the feedback bytes handed to the
 * driver by Init. Both must be checked, since a frame that should be ignored must leave no trace
 * in either.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "interfaces/CanProtocol.h"
#include "interfaces/Cs2Interface.h"
#include "operation/Lok.h"
#include "support/Hex.h"
#include "support/RecordingStationReports.h"

namespace {

std::string HexOf(const CanFrame& frame) {
    return HexText(std::vector<uint8_t>(frame.bytes.begin(), frame.bytes.end()));
}

// The text must hold at least CanFrameSize bytes, because copy_n reads that many without looking
// at the vector's size.
CanFrame FrameOf(const std::string& hex) {
    const std::vector<uint8_t> bytes = Hex(hex);
    CanFrame frame;
    std::copy_n(bytes.begin(), CanFrameSize, frame.bytes.begin());
    return frame;
}

// A frame is four id bytes, a data length and eight data bytes, with unused ones 0. Numbers go
// high byte first: in the speed row C0 03 is the loco id and 03 DD is 989. The length counts the
// data bytes in use, 6 there, so it has to match the command even when the last bytes are 0.
TEST(CanProtocol, TheFramesSentAreThoseOfTheTable) {
    struct Row {
        const char* what;
        CanFrame frame;
        const char* hex;
    };
    const uint16_t dcc3 = CanLocoId(PROTOCOL_DCC, 3);
    for (const Row& row : {
             Row{"system stop", CanSystemFrame(CAN_SYSTEM_STOP), "00 00 47 11 05 00 00 00 00 00 00 00 00"},
             Row{"system go", CanSystemFrame(CAN_SYSTEM_GO), "00 00 47 11 05 00 00 00 00 01 00 00 00"},
             Row{"stop every loco", CanSystemFrame(CAN_SYSTEM_HALT), "00 00 47 11 05 00 00 00 00 02 00 00 00"},
             Row{"stop one loco", CanSystemFrame(CAN_SYSTEM_LOCO_STOP, dcc3), "00 00 47 11 05 00 00 C0 03 03 00 00 00"},
             Row{"speed", CanLocoSpeedFrame(dcc3, 989), "00 08 47 11 06 00 00 C0 03 03 DD 00 00"},
             Row{"direction set", CanLocoDirectionFrame(dcc3, true), "00 0A 47 11 05 00 00 C0 03 01 00 00 00"},
             Row{"direction clear", CanLocoDirectionFrame(dcc3, false), "00 0A 47 11 05 00 00 C0 03 02 00 00 00"},
             Row{"function", CanLocoFunctionFrame(dcc3, 15, true), "00 0C 47 11 06 00 00 C0 03 0F 01 00 00"},
             Row{"accessory", CanAccessoryFrame(CanAccessoryId(1, 0), 1, 20), "00 16 47 11 08 00 00 30 00 01 01 00 14"},
             Row{"read config", CanReadConfigFrame(dcc3, 29), "00 0E 47 11 07 00 00 C0 03 00 1D 01 00"},
             Row{"write config", CanWriteConfigFrame(dcc3, 29, 6, true), "00 10 47 11 08 00 00 C0 03 00 1D 06 80"},
             Row{"tacho version", CanTachoVersionFrame(), "00 24 1A 80 02 00 00 00 00 00 01 00 00"},
             Row{"ping", CanPingFrame(), "00 30 47 11 00 00 00 00 00 00 00 00 00"},
             Row{"standard range", CanS88RangeFrame(2, 1, 4 * 16), "00 22 47 11 07 00 02 00 01 00 40 01 00"},
             Row{"L88 range 2", CanS88RangeFrame(2, 1001, 1496), "00 22 47 11 07 00 02 03 E9 05 D8 01 00"},
             Row{"reporter poll", CanCdbPollFrame(0x105 & 0xFF), "02 02 10 05 06 00 00 00 00 00 00 00 00"},
         }) {
        EXPECT_EQ(HexOf(row.frame), row.hex) << row.what;
    }
}

// The id carries the protocol as an offset: DCC address 3 is 0xC003 and mfx address 7 is 0x4007.
// Accessory ids count from zero, so address 1 gives 0x3000 itself. An id outside the known ranges,
// such as 0x2000, gives 0 as a loco but -1 as an accessory.
TEST(CanProtocol, IdsMapBothWays) {
    EXPECT_EQ(CanLocoAddress(0xC003), 3);
    EXPECT_EQ(CanLocoAddress(0x0050), 80);
    EXPECT_EQ(CanLocoAddress(0x2000), 0);
    EXPECT_EQ(CanLocoAddress(0x0805), 5);
    EXPECT_EQ(CanLocoAddress(0x4010), 16);
    EXPECT_EQ(CanLocoId(PROTOCOL_MOTOROLA, 0x450), 0x050);
    EXPECT_EQ(CanLocoId(PROTOCOL_SELECTRIX, 7), 0x0807);
    EXPECT_EQ(CanLocoId(PROTOCOL_MFX, 7), 0x4007);
    EXPECT_EQ(CanAccessoryId(1, 0), 0x3000);
    EXPECT_EQ(CanAccessoryId(1, 1), 0x3800);
    // With 3 as second argument the offset depends on the address: 129 becomes 0x8000 + 128, while
    // 128 becomes 0x2800 + 127.
    EXPECT_EQ(CanAccessoryId(129, 3), 0x8080);
    EXPECT_EQ(CanAccessoryId(128, 3), 0x287F);
    EXPECT_EQ(CanAccessoryAddress(0x3000), 1);
    EXPECT_EQ(CanAccessoryAddress(0x8080), 0x8080 - 0x7F00 + 1);
    EXPECT_EQ(CanAccessoryAddress(0x2000), -1);
}

// The expected speeds follow 1 + (step - 1) * n, where n is 999 / (highest - 1) rounded. For 14
// steps n is 77: step 2 gives 78 and step 14 would give 1002, which is cut to 1000. For 27 steps n
// is 38, so the top step stays at 989. Step 0 is standstill. With a highest step of 1 the division
// would be by zero, and the step comes back unchanged.
TEST(CanProtocol, SpeedsScaleToTheStationsRangeAndStopAt1000) {
    struct Row {
        int step, highest, speed;
    };
    for (const Row& row : {Row{0, 14, 0}, Row{1, 14, 1}, Row{2, 14, 78}, Row{14, 14, 1000},
                           Row{27, 27, 989}, Row{28, 28, 1000}, Row{31, 31, 991},
                           Row{127, 127, 1000}, Row{5, 1, 5}}) {
        EXPECT_EQ(CanSpeed(row.step, row.highest), row.speed) << row.step << " of " << row.highest;
    }
}

// Received feedback bytes have their bits in the opposite order to the bus bytes, as the parsing
// rows below show. 0x81 is symmetrical and stays as it is.
TEST(CanProtocol, MirrorReversesTheBits) {
    EXPECT_EQ(MirrorByte(0x01), 0x80);
    EXPECT_EQ(MirrorByte(0x03), 0xC0);
    EXPECT_EQ(MirrorByte(0x81), 0x81);
    EXPECT_EQ(MirrorByte(0x10), 0x08);
}

// The parser's reports for one received frame, on a bus of 8 bytes whose left strand holds 8
// bytes and whose L88 bus 1 starts at sensor 64.
struct ParseRow {
    const char* what;
    const char* frame;
    // The lines expected in order, without the raw frame line; an empty list means the frame must
    // be ignored.
    std::vector<std::string> reports;
    // Pairs of index and value; feedback bytes not listed must still be 0.
    std::vector<std::pair<int, uint8_t>> bytes = {};
    int busType = 0;
};

class CanParsing : public testing::TestWithParam<ParseRow> {};

// Each row gets a new driver, recorder and zeroed bus, so no row depends on an earlier one.
TEST_P(CanParsing, ReportsWhatTheFrameSays) {
    const ParseRow& row = GetParam();
    RecordingStationReports reports;
    CS2Interface driver(reports, 1);
    std::array<std::atomic<uint8_t>, 8> bytes{};
    FeedbackBusSetup bus;
    bus.Bytes = bytes.data();
    bus.ByteCount = 8;
    // Reporter frames name their own address in the second data byte, and this is subtracted to
    // find the feedback byte: 05 goes to byte 0 and 06 to byte 1.
    bus.StartAddress = 5;
    bus.BusType = row.busType;
    // For bus type 4 this is a sensor offset in effect: contact 1001 is reported as sensor 64. For
    // the other rows 8 is the limit that makes module 4, whose bytes would be 8 and 9, fall
    // outside.
    bus.Left = row.busType == 4 ? 64 : 8;
    bus.Identifier = 1;
    ASSERT_EQ(driver.Init(bus), 0);
    driver.ParseFrame(FrameOf(row.frame));
    std::vector<std::string> lines = reports.Lines();
    // The raw frame is recorded besides what it means; that line would only repeat the row's
    // input.
    std::erase_if(lines, [](const std::string& line) { return line.rfind("frame ", 0) == 0; });
    EXPECT_EQ(lines, row.reports);
    for (int i = 0; i < 8; ++i) {
        // Starts at 0 for each byte, so a write to a byte the row does not list fails the test.
        uint8_t expected = 0;
        for (const auto& [index, value] : row.bytes)
            if (index == i) expected = value;
        EXPECT_EQ(bytes[static_cast<size_t>(i)].load(), expected) << "byte " << i;
    }
}

// Loco lines end in the changed mask, in hex, and the speed range 1000: function 5 gives bits 32
// and mask 20. For S88 module 3 the data 81 03 is one 16-bit word whose low byte comes first on
// the bus: 03 is mirrored to C0 in byte 6, and 81 lands in byte 7. Contact numbers count from 1,
// so contact 3 is sensor 2. A speed frame of length 5 instead of 6 is dropped although its bytes
// look complete.
INSTANTIATE_TEST_SUITE_P(
    Frames, CanParsing,
    testing::Values(
        ParseRow{"stop", "00 00 47 11 05 00 00 00 00 00 00 00 00", {"status 0"}},
        ParseRow{"go", "00 00 47 11 05 00 00 47 11 01 00 00 00", {"status 1"}},
        ParseRow{"halt", "00 00 47 11 05 00 00 00 00 02 00 00 00", {"status 2"}},
        ParseRow{"status of one loco", "00 00 47 11 05 00 00 C0 03 01 00 00 00", {}},
        ParseRow{"DCC speed", "00 08 47 11 06 00 00 C0 03 01 F4 00 00", {"loco 3 -1 500 0 0 40000000 1000"}},
        ParseRow{"unknown id speed", "00 08 47 11 06 00 00 20 00 01 F4 00 00", {"loco 0 -1 500 0 0 40000000 1000"}},
        ParseRow{"Motorola direction", "00 0A 47 11 05 00 00 00 50 02 00 00 00", {"loco 80 -1 0 0 0 80000000 1000"}},
        ParseRow{"reverse", "00 0A 47 11 05 00 00 00 50 01 00 00 00", {"loco 80 -1 0 0 -32768 80000000 1000"}},
        ParseRow{"function 5", "00 0C 47 11 06 00 00 C0 03 05 01 00 00", {"loco 3 -1 0 32 0 20 1000"}},
        ParseRow{"function 16", "00 0C 47 11 06 00 00 C0 03 10 01 00 00", {}},
        ParseRow{"function of id 0x2000", "00 0C 47 11 06 00 00 20 00 01 01 00 00", {}},
        ParseRow{"accessory seen", "00 16 47 11 06 00 00 38 04 01 01 00 00", {"turnout 5 -1 1 1"}},
        ParseRow{"accessory 254", "00 17 47 11 06 00 00 30 00 FE 00 00 00", {"turnout 1 -1 0 0"}},
        ParseRow{"accessory 253", "00 17 47 11 06 00 00 30 00 FD 00 00 00", {"turnout 1 -1 1 0"}},
        ParseRow{"accessory 1", "00 17 47 11 06 00 00 30 00 01 00 00 00", {}},
        ParseRow{"accessory out of range", "00 17 47 11 06 00 00 20 00 FE 00 00 00", {}},
        ParseRow{"S88 poll module 3", "00 21 47 11 07 00 00 00 00 03 81 03 00", {"changed"}, {{6, 0xC0}, {7, 0x81}}},
        ParseRow{"S88 poll beyond the left strand", "00 21 47 11 07 00 00 00 00 04 81 03 00", {}},
        ParseRow{"S88 contact 1001", "00 23 47 11 08 00 01 03 E9 00 01 00 00", {"sensor 64 1"}, {}, 4},
        ParseRow{"S88 contact 3 off", "00 23 47 11 08 00 01 00 03 01 00 00 00", {"sensor 2 0"}, {}, 4},
        ParseRow{"S88 foreign identifier", "00 23 47 11 08 00 02 03 E9 00 01 00 00", {}, {}, 4},
        ParseRow{"reporter 16 bit", "02 02 10 05 06 AB 05 81 01 10 00 00 00", {"changed"}, {{0, 0x80}, {1, 0x81}}, 2},
        ParseRow{"reporter 8 bit", "02 02 10 05 06 AB 06 01 00 08 00 00 00", {"changed"}, {{1, 0x80}}, 2},
        ParseRow{"reporter other", "02 02 10 05 06 AC 05 81 01 10 00 00 00", {}, {}, 2},
        ParseRow{"wrong length", "00 08 47 11 05 00 00 C0 03 01 F4 00 00", {}}),
    [](const testing::TestParamInfo<ParseRow>& info) {
        std::string name = info.param.what;
        // The cast keeps isalnum within its allowed range, as a plain char can be negative.
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(CanParsing, SensorsAreLeftAloneWhileReportsAreOff) {
    RecordingStationReports reports;
    // Switched off before any frame arrives; the driver must ask for this when it parses.
    reports.sensorReportsOn = false;
    CS2Interface driver(reports, 1);
    std::array<std::atomic<uint8_t>, 8> bytes{};
    FeedbackBusSetup bus;
    bus.Bytes = bytes.data();
    bus.ByteCount = 8;
    bus.Left = 8;
    bus.Identifier = 1;
    ASSERT_EQ(driver.Init(bus), 0);
    // The same frame fills bytes 6 and 7 in the table above. Here it must neither write them nor
    // report a change, and the contact frame after it must not report a sensor.
    driver.ParseFrame(FrameOf("00 21 47 11 07 00 00 00 00 03 81 03 00"));
    driver.ParseFrame(FrameOf("00 23 47 11 08 00 01 00 03 00 01 00 00"));
    EXPECT_EQ(bytes[6].load(), 0);
    EXPECT_EQ(reports.Lines().size(), 2u);  // the raw frames only
}

}  // namespace
