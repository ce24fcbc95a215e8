/*
 * Converts loco commands, accessory switching, clock time and sensor reports to or from the data
 * bytes of BiDiB messages, without length, address or number. DriveData and ParseDriveManual use
 * the same nine-byte layout and the same function masks, so a change to one needs the matching
 * change in the other. The functions keep no state; input they cannot express or read gives no
 * value or an empty list.
 */
#include "interfaces/BiDiBMessages.h"

#include <algorithm>

#include "operation/Lok.h"

namespace bidib {

// Indexed by the speed step, as is the table for 28 steps: step 5 is sent as 38 here and as 20
// there.
const std::array<uint8_t, 16> BiDiBDccSpeed14 = {0,  2,  10, 19, 29,  38,  48, 57,
                                                 67, 76, 86, 95, 105, 114, 127, 1};
const std::array<uint8_t, 32> BiDiBDccSpeed28 = {
    0,  2,  7,  11, 16, 20, 25, 29,  34,  38,  43,  47,  52,  56,  61, 65,
    70, 74, 79, 83, 88, 92, 97, 101, 106, 110, 115, 119, 124, 1,   0,  0};

namespace {

// BiDiB's speed formats.
constexpr uint8_t FormatDcc14 = 0;
constexpr uint8_t FormatDcc28 = 2;
constexpr uint8_t FormatDcc128 = 3;

// The function groups of the active bits, in bit order from bit 1; the same masks name them in
// a loco report.
constexpr std::array<uint32_t, 5> FunctionGroupMasks = {0x1F, 0x1E0, 0x1E00, 0x1FE000,
                                                        0x1FE00000};

// A step outside the table gives no value, so DriveData makes no message instead of reading past
// the end.
template <size_t N>
std::optional<uint8_t> FromTable(const std::array<uint8_t, N>& table, int step) {
    if (step < 0 || step >= static_cast<int>(N)) return std::nullopt;
    return table[static_cast<size_t>(step)];
}

struct Speed {
    uint8_t format;
    uint8_t value;
};

std::optional<Speed> SpeedOf(int decoderType, int step) {
    std::optional<uint8_t> value;
    uint8_t format = 0;
    switch (decoderType) {
        case DECODER_DCC14:
            format = FormatDcc14;
            value = FromTable(BiDiBDccSpeed14, step);
            break;
        case DECODER_DCC28:
            format = FormatDcc28;
            value = FromTable(BiDiBDccSpeed28, step);
            break;
        case DECODER_DCC128:
            format = FormatDcc128;
            // Speed value 1 is the emergency stop, so step 1 drives as 2.
            if (step >= 0 && step <= 127) value = static_cast<uint8_t>(step == 1 ? 2 : step);
            break;
        default: break;
    }
    // Empty for an unknown decoder type as well as for a step out of range, so this one test
    // covers both.
    if (!value) return std::nullopt;
    return Speed{format, *value};
}

}  // namespace

std::optional<std::array<uint8_t, 9>> DriveData(const LocoCommand& command) {
    const std::optional<Speed> speed = SpeedOf(command.DecoderType, command.SpeedStep);
    if (!speed) return std::nullopt;
    uint8_t active = (command.ChangedMask & SpeedAndDirectionMask) != 0 ? 1 : 0;
    // A change of function bit 7 lies in mask 0x1E0, group 1, and sets active bit 2, value 4. The
    // function bytes below are filled in whatever changed; the active bits tell which of them
    // count.
    for (size_t group = 0; group < FunctionGroupMasks.size(); ++group)
        if ((command.ChangedMask & FunctionGroupMasks[group]) != 0)
            active |= static_cast<uint8_t>(2u << group);
    const auto functions = static_cast<uint32_t>(command.FunctionBits);
    const auto address = static_cast<uint16_t>(command.Address);
    // Low address byte first. Function bit 0 goes to bit 4 of its byte and bits 1 to 4 move down
    // to 0 to 3, so bits 0 and 1 together give 0x11; the last three bytes take bits 5 to 12, 13 to
    // 20 and 21 to 28.
    return std::array<uint8_t, 9>{
        static_cast<uint8_t>(address & 0xFF),
        static_cast<uint8_t>(address >> 8),
        speed->format,
        active,
        static_cast<uint8_t>((command.Direction != 0 ? 0x80 : 0) | speed->value),
        static_cast<uint8_t>((functions & 1) << 4 | (functions >> 1 & 0x0F)),
        static_cast<uint8_t>(functions >> 5),
        static_cast<uint8_t>(functions >> 13),
        static_cast<uint8_t>(functions >> 21),
    };
}

std::optional<LocoReport> ParseDriveManual(std::span<const uint8_t> data) {
    if (data.size() < 9) return std::nullopt;
    LocoReport report;
    report.Address = data[0] + 256 * data[1];
    // The speed stays the value from the line, 0 to 127; the format byte is not read and no step
    // is worked out.
    report.Speed = data[4] & 0x7F;
    report.Direction = data[4] & 0x80;
    const uint8_t active = data[3];
    // Each group's function bits as they lie in the data bytes, before the mask picks them.
    const std::array<uint32_t, 5> groupBits = {
        (uint32_t{data[5]} >> 4 & 1) | (uint32_t{data[5]} & 0x0F) << 1,
        uint32_t{data[6]} << 5,
        uint32_t{data[6]} << 5,
        uint32_t{data[7]} << 13,
        uint32_t{data[8]} << 21,
    };
    if ((active & 1) != 0) report.ChangedMask = static_cast<int32_t>(SpeedAndDirectionMask);
    // Groups 1 and 2 share data[6], and only the mask parts them: 0x21 shifted by 5 is 0x420, of
    // which group 1 takes 0x20 and group 2 takes 0x400. A group that is not active adds neither a
    // mask nor function bits.
    for (size_t group = 0; group < FunctionGroupMasks.size(); ++group) {
        if ((active & (2u << group)) == 0) continue;
        report.ChangedMask |= static_cast<int32_t>(FunctionGroupMasks[group]);
        report.Functions |= static_cast<int32_t>(groupBits[group] & FunctionGroupMasks[group]);
    }
    return report;
}

// Addresses count from 1 here and from 0 on the line, and the pulse goes out in steps of 100 ms,
// rounded down. Address 300, value 1 and 250 ms give 2B 01 61 02; a pulse of 0 or less counts as
// 100 ms.
std::array<uint8_t, 4> DccAccessoryData(int address, int value, int pulseMs) {
    const auto wire = static_cast<uint16_t>(address - 1);
    const int pulse = pulseMs > 0 ? pulseMs : 100;
    // 0x40: the decoder times the output itself; 0x20: the output is switched on.
    return {static_cast<uint8_t>(wire & 0xFF), static_cast<uint8_t>(wire >> 8),
            static_cast<uint8_t>((value & 1) | 0x60), static_cast<uint8_t>(pulse / 100)};
}

// The top two bits of each byte tell which part of the time it holds. 14:30 with factor 10 gives
// 1E 8E 41 CA. The day is always sent as Monday, as the caller passes none; the factor is held to
// 1 to 31, while hours and minutes are only masked and must be valid already.
std::array<uint8_t, 4> ClockData(int hours, int minutes, int factor) {
    constexpr uint8_t Monday = 1;
    return {static_cast<uint8_t>(minutes & 0x3F), static_cast<uint8_t>(0x80 | (hours & 0x1F)),
            static_cast<uint8_t>(0x40 | Monday),
            static_cast<uint8_t>(0xC0 | std::clamp(factor, 1, 31))};
}

std::vector<OccupancyBit> MultipleOccupancy(std::span<const uint8_t> data, SensorRange node,
                                            BusBytes bus) {
    std::vector<OccupancyBit> bits;
    // Has to come before the subtraction below, which is unsigned and would wrap for fewer than
    // two bytes.
    if (data.size() < 2) return bits;
    const int base = data[0];
    // The announced count is cut to the bits that really follow, so data[2 + n / 8] stays inside
    // the message.
    const int count = std::min<int>(data[1], static_cast<int>(data.size() - 2) * 8);
    for (int n = 0; n < count; ++n) {
        const int sensor = node.First + base + n;
        // Sensors rise with n, so all later ones are past the node too; one outside the bus bytes
        // is only skipped, since a later one may lie inside.
        if (sensor > node.Last) break;
        const int byteIndex = sensor / 8 - bus.FirstByte;
        if (byteIndex < 0 || byteIndex >= bus.ByteCount) continue;
        // The message counts bits from the lowest, the bus byte from the highest. With First 16,
        // base 8 and FirstByte 2, n = 1 is sensor 25: byte 1, mask 0x40, read from bit 1 of
        // data[2].
        bits.push_back({byteIndex, static_cast<uint8_t>(0x80 >> (sensor % 8)),
                        (data[2 + n / 8] >> (n % 8) & 1) != 0});
    }
    return bits;
}

}  // namespace bidib
