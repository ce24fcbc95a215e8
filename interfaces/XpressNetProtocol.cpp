/*
 * Builds the frames sent to an XpressNet interface and reads the ones that come back. Most
 * builders let Checked append the XOR byte, while the fixed frames carry theirs already. On the
 * receiving side a Parser gathers bytes in pending_ and hands out checked frames;
 * DecodeInformation splits the data of an information frame into pairs, which TurnoutStates and
 * MergeNibble interpret. The Parser holds the only state, so each stream needs its own.
 */
#include "interfaces/XpressNetProtocol.h"

#include <algorithm>

namespace xpressnet {

namespace {

std::vector<uint8_t> Checked(std::vector<uint8_t> bytes) {
    bytes.push_back(CheckByte(bytes.data(), bytes.size()));
    return bytes;
}

// AH = 0 below 100, else 0xC0 with the address's bits 8 to 13; AL the low byte.
std::pair<uint8_t, uint8_t> AddressBytes(int address) {
    if (address < 100) return {0, static_cast<uint8_t>(address)};
    // Address 1000 (0x03E8) becomes C3 E8.
    return {static_cast<uint8_t>(0xC0 | ((address >> 8) & 0x3F)),
            static_cast<uint8_t>(address & 0xFF)};
}

uint8_t Mirrored(uint8_t inputs) {
    return static_cast<uint8_t>(((inputs & 1) << 3) | ((inputs & 2) << 1) | ((inputs & 4) >> 1) |
                                ((inputs & 8) >> 3));
}

}  // namespace

uint8_t CheckByte(const uint8_t* bytes, size_t count) {
    uint8_t check = 0;
    for (size_t i = 0; i < count; ++i) check ^= bytes[i];
    return check;
}

uint8_t Identification(int speedSteps) {
    // 27 and 28 must match exactly; every other count below 127 ends at 0x10.
    if (speedSteps >= 127) return 0x13;
    if (speedSteps == 28) return 0x12;
    if (speedSteps == 27) return 0x11;
    return 0x10;
}

uint8_t SpeedByte(int decoderType, int speedStep) {
    constexpr int Dcc27 = 4;
    constexpr int Dcc28 = 5;
    // A 27-step decoder is held at step 27, sent as 0x0F.
    if (decoderType == Dcc27 && speedStep == 28) speedStep = 27;
    if (speedStep <= 0) return 0;
    if (decoderType == Dcc27 || decoderType == Dcc28) {
        // Steps 1..28 as 0x02..0x1F with the half step in bit 4.
        const int s = speedStep + 3;
        // Two steps share the low four bits and bit 4 tells them apart: step 1 gives 0x02, step 2
        // gives 0x12, step 3 gives 0x03.
        return static_cast<uint8_t>(s / 2 + (s % 2 != 0 ? 0x10 : 0));
    }
    return static_cast<uint8_t>(std::min(speedStep + 1, 127));
}

std::vector<uint8_t> PowerOff() { return {0x21, 0x80, 0xA1}; }
std::vector<uint8_t> PowerOn() { return {0x21, 0x81, 0xA0}; }
std::vector<uint8_t> StopAllLocos() { return {0x80, 0x80}; }

std::vector<uint8_t> Speed(int address, int speedSteps, int decoderType, int speedStep,
                           bool direction) {
    const auto [high, low] = AddressBytes(address);
    const auto speed =
        static_cast<uint8_t>(SpeedByte(decoderType, speedStep) | (direction ? 0x80 : 0));
    return Checked({0xE4, Identification(speedSteps), high, low, speed});
}

std::vector<uint8_t> FunctionGroup(int group, int address, bool f0, int32_t higher) {
    const auto [high, low] = AddressBytes(address);
    uint8_t functions = 0;
    switch (group) {
        // F0 is not part of `higher` and goes above F1 to F4: F0 and F2 on give 0x12.
        case 1: functions = static_cast<uint8_t>((higher & 0x0F) | (f0 ? 0x10 : 0)); break;
        case 2: functions = static_cast<uint8_t>((higher >> 4) & 0x0F); break;
        default: functions = static_cast<uint8_t>((higher >> 8) & 0x0F); break;
    }
    return Checked({0xE4, static_cast<uint8_t>(0x1F + group), high, low, functions});
}

std::vector<uint8_t> Accessory(int address, int output, bool on) {
    // Four turnouts share one group byte: address 5, output 1, on gives group 1 and 0x89, so the
    // frame is 52 01 89 DA.
    const int index = address - 1;
    const auto pair = static_cast<uint8_t>((on ? 0x88 : 0x80) + (index & 3) * 2 + (output & 1));
    return Checked({0x52, static_cast<uint8_t>((index / 4) & 0xFF), pair});
}

std::vector<uint8_t> FeedbackRequest(int module, bool upperNibble) {
    return Checked({0x42, static_cast<uint8_t>(module & 0xFF),
                    static_cast<uint8_t>(upperNibble ? 0x81 : 0x80)});
}

std::vector<uint8_t> InterfaceVersionRequest() { return {0xF0, 0xF0}; }
std::vector<uint8_t> SecondVersionRequest() { return {0xF1, 0x02, 0xF3}; }
std::vector<uint8_t> KeepAlive() { return {0xF1, 0x01, 0xF0}; }

int BytesAfterHeader(uint8_t header) {
    // The low nibble counts the data bytes and the check byte adds one, so 5 bytes follow 0xE4.
    switch (header) {
        case 0x01: case 0x02: case 0x61: case 0x81: case 0xF2: case 0xE1: case 0x62:
        case 0xE2: case 0x63: case 0xE3: case 0xE4: case 0xE5: case 0xE6:
            return (header & 0x0F) + 1;
        default:
            return (header & 0xF0) == 0x40 ? (header & 0x0F) + 1 : -1;
    }
}

// Leaves an incomplete frame in pending_ for the next call. `result` is only appended to, so a
// reused one keeps its earlier findings.
void Parser::Feed(const uint8_t* bytes, size_t count, FeedResult& result) {
    pending_.insert(pending_.end(), bytes, bytes + count);
    size_t start = 0;
    const auto drop = [&](size_t n) { start += n; };
    while (start < pending_.size()) {
        const size_t left = pending_.size() - start;
        const uint8_t* at = pending_.data() + start;
        size_t headerAt = 0;
        bool broadcast = false;
        // A frame without a prefix is still accepted on a prefixed stream and counts as no
        // broadcast.
        if (prefixed_ && at[0] == PrefixMark) {
            if (left < 2) break;
            if (at[1] != PrefixAnswer && at[1] != PrefixBroadcast) {
                result.badPrefixes.push_back({at[0], at[1]});
                // Only the mark goes, since the next byte may itself start a real prefix, as in FF
                // FF FE.
                drop(1);
                continue;
            }
            if (left < 3) break;
            headerAt = 2;
            broadcast = at[1] == PrefixBroadcast;
        }
        const uint8_t header = at[headerAt];
        const int after = BytesAfterHeader(header);
        if (after < 0) {
            result.unknownHeaders.push_back(header);
            drop(headerAt + 1);
            continue;
        }
        const size_t frameLength = 1 + static_cast<size_t>(after);
        if (left < headerAt + frameLength) break;
        const uint8_t* frame = at + headerAt;
        if (CheckByte(frame, frameLength - 1) != frame[frameLength - 1]) {
            result.badFrames.emplace_back(frame, frame + frameLength);
        } else {
            result.frames.push_back(
                {header, std::vector<uint8_t>(frame + 1, frame + frameLength - 1), broadcast});
        }
        drop(headerAt + frameLength);
    }
    // The consumed bytes go in one erase after the loop; erasing inside it would invalidate `at`
    // and `frame`.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
}

std::vector<Information> DecodeInformation(const Frame& frame) {
    std::vector<Information> pairs;
    // The bound skips an odd byte at the end. A data byte 0x51 means a feedback module (bits 5 and
    // 6 hold 2), the upper nibble (bit 4) and inputs 1.
    for (size_t i = 0; i + 1 < frame.data.size(); i += 2) {
        const uint8_t data = frame.data[i + 1];
        Information information;
        switch ((data >> 5) & 3) {
            case 0:
            case 1: information.kind = Information::AccessoryDecoder; break;
            case 2: information.kind = Information::FeedbackModule; break;
            default: information.kind = Information::Other; break;
        }
        information.address = frame.data[i];
        information.upperNibble = (data & 0x10) != 0;
        information.inputs = data & 0x0F;
        pairs.push_back(information);
    }
    return pairs;
}

std::vector<TurnoutState> TurnoutStates(const Information& information) {
    std::vector<TurnoutState> states;
    // Each address covers four turnouts, two per nibble: address 3 with the upper nibble covers 15
    // and 16. Inputs 1001 put 15 in state 0 and 16 in state 1; the bit pairs 00 and 11 give no
    // entry.
    const int base = information.address * 4 + (information.upperNibble ? 2 : 0);
    for (int turnout = 0; turnout < 2; ++turnout) {
        const int bits = (information.inputs >> (2 * turnout)) & 3;
        if (bits == 1 || bits == 2) states.push_back({base + turnout + 1, bits == 1 ? 0 : 1});
    }
    return states;
}

uint8_t MergeNibble(uint8_t old, bool upperNibble, uint8_t inputs) {
    // With old 0x05, lower-nibble inputs 0001 are mirrored to 1000 and stored in the high half,
    // giving 0x85.
    const uint8_t mirrored = Mirrored(inputs & 0x0F);
    if (upperNibble) return static_cast<uint8_t>((old & 0xF0) | mirrored);
    return static_cast<uint8_t>((old & 0x0F) | (mirrored << 4));
}

std::string VersionText(uint8_t version) {
    return std::to_string(version >> 4) + "." + std::to_string(version & 0x0F);
}

}  // namespace xpressnet
