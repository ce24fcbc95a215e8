/*
 * Turns loco, function and turnout commands into the bytes of two serial dialects and unpacks the
 * station's event answers. No state is kept between calls. A loco command takes its speed from
 * ConvertSpeed, called for the same dialect, because the builders insert the byte unchecked. On
 * the way back PlanEvents tells which questions to ask next, and DecodeAccessory and DecodeLoco
 * unpack their answers. P50X addresses travel low byte first; the P50 commands carry the low byte
 * alone.
 */
#include "interfaces/P50xProtocol.h"

#include <algorithm>
#include <array>
#include <span>

#include "operation/Lok.h"

namespace p50x {

namespace {

// P50X speeds by step; 1 is the emergency stop, so the first moving step is 2.
constexpr std::array<uint8_t, 15> Speeds14 = {0,  2,  10, 19, 29,  38,  48, 57,
                                              67, 76, 86, 95, 105, 114, 127};
constexpr std::array<uint8_t, 28> Speeds27 = {0,  2,  8,  13, 17, 22, 26,  31,  35,  40,
                                              44, 49, 53, 58, 62, 67, 71,  76,  80,  85,
                                              89, 94, 98, 103, 107, 112, 116, 121};
constexpr std::array<uint8_t, 29> Speeds28 = {0,  2,  7,  11, 16, 20,  25,  29,  34,  38,
                                              43, 47, 52, 56, 61, 65,  70,  74,  79,  83,
                                              88, 92, 97, 101, 106, 110, 115, 119, 124};

// Clamps at both ends: a negative step stops the loco, and step 40 in Speeds28 gives its last
// entry, 124.
uint8_t FromTable(std::span<const uint8_t> table, int step) {
    if (step < 0) return 0;
    if (static_cast<size_t>(step) >= table.size()) return table.back();
    return table[static_cast<size_t>(step)];
}

uint8_t Low(int address) { return static_cast<uint8_t>(address & 0xFF); }
uint8_t High(int address) { return static_cast<uint8_t>((address >> 8) & 0xFF); }

}  // namespace

uint8_t ConvertSpeed(bool p50x, int decoderType, int speedStep) {
    constexpr int Dcc27 = 4;
    if (decoderType == Dcc27 && speedStep == 28) speedStep = 27;
    if (speedStep <= 0) return 0;
    if (!p50x) {
        const int highest = decoderType >= 0 && decoderType < DecoderTypeCount
                                ? DecoderTypes[static_cast<size_t>(decoderType)].HighestStep
                                : 0;
        // An unknown decoder type also ends here, which keeps the division below from dividing by
        // zero.
        if (highest <= 0) return 0;
        // The division rounds down: with 28 steps, step 15 gives 7 and step 1 gives 0.
        return static_cast<uint8_t>(std::min(speedStep * 14 / highest, 14));
    }
    switch (decoderType) {
        case 1:
        case 3: return FromTable(Speeds14, speedStep);
        case 2:
        case 4: return FromTable(Speeds27, speedStep);
        case 5:
        case 7: return FromTable(Speeds28, speedStep);
        case 8:
        case 10:
            // Step 1 gets the slowest moving speed; from there on it is four per step, so 2 gives
            // 8 and 31 gives 124, the highest.
            if (speedStep == 1) return 2;
            return static_cast<uint8_t>(std::min(speedStep, 31) * 4);
        case 6: return static_cast<uint8_t>(speedStep == 1 ? 2 : std::min(speedStep, 127));
        default: return 0;
    }
}

std::vector<uint8_t> LocoCommand(int address, uint8_t speed, bool direction, bool light) {
    const uint8_t flags = 0x40 | (direction ? 0x20 : 0) | (light ? 0x10 : 0);
    return {XLok, Low(address), High(address), speed, flags};
}

std::vector<uint8_t> FunctionCommand(uint8_t command, int address, uint8_t functions) {
    return {command, Low(address), High(address), functions};
}

std::vector<uint8_t> TurnoutCommand(int address, bool outputFlag, bool on) {
    // Bit 7 selects the output, bit 6 switches it on.
    const auto top = static_cast<uint8_t>((address >> 8) & 0x0F);
    // For address 300 the last byte is 0x41 to switch the flagged output on and 0x01 for off; the
    // other output takes 0xC1 and 0x81.
    const uint8_t state = on ? (outputFlag ? 0x40 : 0xC0) : (outputFlag ? 0x00 : 0x80);
    return {XTrnt, Low(address), static_cast<uint8_t>(top | state)};
}

std::vector<uint8_t> P50TurnoutCommand(int address, bool outputFlag) {
    const uint8_t command = outputFlag ? P50AccessoryGreen : P50AccessoryRed;
    return {command, Low(address)};
}

std::vector<uint8_t> P50LocoCommand(int address, uint8_t speed, bool changeDirection, bool light) {
    // P50 speeds end at 14, so 15 is free to mean a change of direction; it replaces the speed,
    // and with the light the byte is 31.
    const uint8_t value = changeDirection ? uint8_t{P50ChangeDirection} : speed;
    return {static_cast<uint8_t>(value | (light ? P50Light : 0)), Low(address)};
}

EventPlan PlanEvents(const uint8_t (&events)[3], bool followLocos, bool followTurnouts) {
    EventPlan plan;
    plan.sensors = (events[0] & 0x04) != 0;
    plan.accessories = followTurnouts && (events[0] & 0x20) != 0;
    plan.locos = followLocos && (events[0] & 0x01) != 0;
    plan.reportStop = (events[0] & 0x08) != 0;
    plan.reportShutDown = (events[1] & 0x01) != 0;
    return plan;
}

AccessoryReport DecodeAccessory(uint8_t first, uint8_t second) {
    return {first + (second & 0x07) * 256, (second & 0x80) != 0 ? 1 : 0};
}

LocoReport DecodeLoco(const uint8_t (&bytes)[5], bool subtractOneFromSpeed) {
    LocoReport report;
    report.address = bytes[2] + (bytes[3] & 0x3F) * 256;
    report.speed = bytes[4] & 0x7F;
    if (subtractOneFromSpeed && report.speed > 0) --report.speed;
    // The light moves to bit 0 and the functions shift up by one: bytes[1] of 5 with the light on
    // gives 11.
    report.functions = ((bytes[3] & 0x40) != 0 ? 1 : 0) + bytes[1] * 2;
    report.direction = (bytes[3] & 0x80) != 0 ? 1 : 0;
    return report;
}

}  // namespace p50x
