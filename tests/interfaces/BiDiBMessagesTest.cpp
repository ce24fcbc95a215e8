/*
 * Checks the data bytes of BiDiB messages apart from their framing. Outgoing drive, accessory and
 * clock commands are compared with literal hex, while incoming manual driving and occupancy are
 * parsed from hex and compared with reports or feedback bits. Most tests run through a table of
 * cases, in which the case's description marks a failure.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "interfaces/BiDiBMessages.h"
#include "operation/Lok.h"
#include "support/Hex.h"

using namespace bidib;

namespace {

// The address is fixed at 3, which opens the driven data as 03 00, low byte first. In the changed
// mask the low bits stand for functions by number, and 0xC0000000 for speed and direction.
LocoCommand Loco(int decoderType, int step, int direction, int32_t functions, uint32_t changed) {
    LocoCommand command;
    command.Address = 3;
    command.DecoderType = decoderType;
    command.SpeedStep = static_cast<int16_t>(step);
    command.Direction = static_cast<uint8_t>(direction);
    command.FunctionBits = functions;
    command.ChangedMask = changed;
    return command;
}

// A command that DriveData turns down yields "none", so refusals fit in the same table as data.
std::string DriveHex(const LocoCommand& command) {
    const auto data = DriveData(command);
    return data ? HexText({data->begin(), data->end()}) : "none";
}

// After the two address bytes come the format, the active bits, the speed with direction in bit 7,
// and four function bytes. An active bit covers a whole group: when F3 alone changes, F0 is sent
// along, giving 14 from 10 for F0 and 04 for F3. Speed 01 is the emergency stop, so step 1 of
// DCC128 has to go out as 02.
TEST(BiDiBDrive, SpeedFormatActiveBitsAndFunctionBytes) {
    struct Case {
        const char* what;
        LocoCommand command;
        const char* data;
    };
    for (const Case& c : {
             Case{"DCC28 step 14 forward", Loco(DECODER_DCC28, 14, 1, 0, 0xC0000000u),
                  "03 00 02 01 BD 00 00 00 00"},
             Case{"DCC28 past its top step: emergency stop", Loco(DECODER_DCC28, 29, 0, 0, 0xC0000000u),
                  "03 00 02 01 01 00 00 00 00"},
             Case{"DCC14 step 14", Loco(DECODER_DCC14, 14, 0, 0, 0xC0000000u),
                  "03 00 00 01 7F 00 00 00 00"},
             Case{"DCC128 step 1 drives as 2", Loco(DECODER_DCC128, 1, 0, 0, 0xC0000000u),
                  "03 00 03 01 02 00 00 00 00"},
             Case{"only F3 changed", Loco(DECODER_DCC28, 0, 0, 0x09, 0x08),
                  "03 00 02 02 00 14 00 00 00"},
             Case{"every group", Loco(DECODER_DCC128, 5, 0, 0x1FFFFFFF, 0xDFFFFFFFu),
                  "03 00 03 3F 05 1F FF FF FF"},
             Case{"F9 alone sets the F9..F12 bit", Loco(DECODER_DCC128, 5, 0, 0x200, 0x200),
                  "03 00 03 08 05 00 10 00 00"},
             Case{"DCC27 is not driven", Loco(DECODER_DCC27, 5, 0, 0, 0xC0000000u), "none"},
             Case{"Motorola is not driven", Loco(DECODER_MM14, 5, 0, 0, 0xC0000000u), "none"},
             Case{"a step beyond the DCC14 table", Loco(DECODER_DCC14, 16, 0, 0, 0xC0000000u), "none"},
             Case{"a step beyond 127", Loco(DECODER_DCC128, 128, 0, 0, 0xC0000000u), "none"},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DriveHex(c.command), c.data);
    }
}

// Groups whose active bit is clear are ignored even when their bytes are filled. With active bits
// 08 the byte A5 counts for its high half alone: A is F10 and F12, so bits 0x400 and 0x1000 make
// 0x1400, and the mask 0x1E00 covers F9 to F12.
TEST(BiDiBDrive, ManualDrivingIsReadByItsActiveBits) {
    struct Case {
        const char* what;
        const char* data;
        LocoReport report;
    };
    for (const Case& c : {
             Case{"F0 and F1", "03 00 02 02 00 11 00 00 00", {3, 0, 0, 0x03, 0x1F}},
             Case{"speed and direction", "E8 03 03 01 C5 1F FF 00 00",
                  {1000, 0x45, 0x80, 0, static_cast<int32_t>(0xC0000000u)}},
             Case{"F9..F12 alone", "03 00 03 08 00 00 A5 00 00", {3, 0, 0, 0x1400, 0x1E00}},
             Case{"F13..F28", "03 00 03 30 00 00 00 81 42", {3, 0, 0, 0x8502000, 0x1FFFE000}},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseDriveManual(Hex(c.data)), std::optional<LocoReport>(c.report));
    }
    // Eight bytes, one short of the full data, give no report.
    EXPECT_FALSE(ParseDriveManual(Hex("03 00 02 02 00 11 00 00")).has_value());
}

// Accessory 300 is sent as 299, 0x012B, low byte first. A time of 450 becomes 4 tenths, rounded
// down, while a time of 0 still gives 1.
TEST(BiDiBAccessory, DccAccessoryDataCountsFromZeroAndTimesInTenthsOfASecond) {
    const auto data = DccAccessoryData(300, 1, 0);
    EXPECT_EQ(HexText({data.begin(), data.end()}), "2B 01 61 01");
    const auto first = DccAccessoryData(1, 2, 450);
    EXPECT_EQ(HexText({first.begin(), first.end()}), "00 00 60 04");
}

// The factor is held within 1 to 31 and added to 0xC0, so 12 gives CC and 60 gives DF. It is the
// last byte, which the first comparison leaves out.
TEST(BiDiBClock, TimeCodesWithTheFactorClamped) {
    for (const auto& [factor, code] : std::vector<std::pair<int, uint8_t>>{
             {0, 0xC1}, {1, 0xC1}, {12, 0xCC}, {31, 0xDF}, {60, 0xDF}}) {
        const auto data = ClockData(13, 45, factor);
        EXPECT_EQ(HexText({data.begin(), data.end() - 1}), "2D 8D 41");
        EXPECT_EQ(data[3], code) << factor;
    }
}

TEST(BiDiBOccupancy, MultipleSetsEachDetectorsBitInTheBusBytes) {
    // Detectors 0..15 of a node whose first sensor is 16: bit 0 of each state byte is the
    // lowest detector, bit 7 of each bus byte the lowest sensor.
    const auto bits = MultipleOccupancy(Hex("00 10 01 80"), {16, 47}, {0, 8});
    // Detectors that are off are returned too, so a caller can clear their bits; of these sixteen
    // two are on.
    ASSERT_EQ(bits.size(), 16u);
    std::vector<uint8_t> bytes(8, 0);
    for (const OccupancyBit& bit : bits)
        if (bit.On) bytes[static_cast<size_t>(bit.ByteIndex)] |= bit.Mask;
    // State byte 01 is detector 0, sensor 16, the top bit of byte 2. State byte 80 is detector 15,
    // sensor 31, the lowest bit of byte 3.
    EXPECT_EQ(HexText(bytes), "00 00 80 01 00 00 00 00");
}

// The data starts with the base detector and the detector count. ByteIndex counts from the start
// of the bus: sensor 16 lies in byte 2, which is index 0 on a bus that starts there. A base of 8
// moves the first sensor to 24, byte 3.
TEST(BiDiBOccupancy, MultipleKeepsInsideTheNodesRangeTheBusAndTheBytesReceived) {
    struct Case {
        const char* what;
        const char* data;
        SensorRange node;
        BusBytes bus;
        size_t bits;
        int firstByte;
    };
    for (const Case& c : {
             Case{"the node's range ends at sensor 19", "00 10 FF FF", {16, 19}, {0, 8}, 4, 2},
             Case{"the bus starts at byte 2", "00 10 FF FF", {16, 47}, {2, 8}, 16, 0},
             Case{"the bus has only byte 2", "00 10 FF FF", {16, 47}, {0, 3}, 8, 2},
             Case{"one state byte for sixteen detectors", "00 10 FF", {16, 47}, {0, 8}, 8, 2},
             Case{"a base detector of 8", "08 08 FF", {16, 47}, {0, 8}, 8, 3},
             Case{"an empty range", "00 08 FF", {16, 15}, {0, 8}, 0, 0},
         }) {
        SCOPED_TRACE(c.what);
        const auto bits = MultipleOccupancy(Hex(c.data), c.node, c.bus);
        EXPECT_EQ(bits.size(), c.bits);
        // front() needs an element, so the first byte of the empty-range case is not compared.
        if (!bits.empty()) {
            EXPECT_EQ(bits.front().ByteIndex, c.firstByte);
        }
    }
}

}  // namespace
