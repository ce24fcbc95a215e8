/*
 * Turns commands into LocoNet bytes and received bytes back into reports. The builders mask their
 * fields to seven bits and hand them to Message, which appends the checksum; the tables translate
 * between a decoder's steps and LocoNet speeds. On the receiving side Framer::Feed collects bytes
 * across reads, takes the length from LengthOfOpcode or the length byte, and passes on only
 * messages that ChecksumValid accepts. Framer alone keeps state, so bytes must reach it in order
 * of arrival.
 */
#include "interfaces/LoconetProtocol.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace loconet {

namespace {

// LocoNet speeds by step for the decoder kinds; a step past the end takes the top speed.
constexpr std::array<uint8_t, 15> Speeds14 = {0,  2,  10, 19, 29, 38,  48, 57,
                                              67, 76, 86, 95, 105, 114, 127};
constexpr std::array<uint8_t, 28> Speeds27 = {0,  2,  8,  13, 17, 22, 26,  31,  35,  40,
                                              44, 49, 53, 58, 62, 67, 71,  76,  80,  85,
                                              89, 94, 98, 103, 107, 112, 116, 121};
constexpr std::array<uint8_t, 29> Speeds28 = {0,  2,  7,  11, 16, 20, 25,  29,  34,  38,
                                              43, 47, 52, 56, 61, 65, 70,  74,  79,  83,
                                              88, 92, 97, 101, 106, 110, 115, 119, 124};
// Reported speeds back to steps: the first step whose speed reaches the reported one.
constexpr std::array<uint8_t, 16> Back14 = {0,  2,  10, 19, 29,  38,  48,  57,
                                            67, 76, 86, 95, 105, 114, 124, 127};
constexpr std::array<uint8_t, 30> Back28 = {0,  2,  7,  11, 16, 20,  25,  29,  34,  38,
                                            43, 47, 52, 56, 61, 65,  70,  74,  79,  83,
                                            88, 92, 97, 101, 106, 110, 115, 119, 124, 127};

// The decoder types as the loco list numbers them.
enum DecoderType {
    MM14 = 1,
    MM27 = 2,
    DCC14 = 3,
    DCC27 = 4,
    DCC28 = 5,
    DCC128 = 6,
    MFX = 7,
    SX = 8,
    SX2 = 10,
};

template <size_t N>
int FromTable(const std::array<uint8_t, N>& table, int step) {
    return table[static_cast<size_t>(std::clamp(step, 0, static_cast<int>(N) - 1))];
}

// lower_bound needs the table in ascending order. Speed 21 in Back28 lies between 20 and 25 and
// gives 6, the index of 25; a speed above the last entry gives the last index, not one past it.
template <size_t N>
int FirstReaching(const std::array<uint8_t, N>& table, int speed) {
    const auto found = std::lower_bound(table.begin(), table.end(), speed);
    return static_cast<int>(std::min<ptrdiff_t>(found - table.begin(), N - 1));
}

// Bit 7 marks an opcode, so a data byte must not carry it; higher bits of the value are cut off
// without notice.
uint8_t Low7(int value) { return static_cast<uint8_t>(value & 0x7F); }

}  // namespace

// Starting from 0xFF lets one function serve both ways: over a body it gives the byte to append,
// over a whole message 0. For 0x82 alone that is 0x7D, and 0x82 0x7D together give 0.
uint8_t Checksum(const uint8_t* bytes, size_t count) {
    uint8_t check = 0xFF;
    for (size_t i = 0; i < count; ++i)
        check ^= bytes[i];
    return check;
}

bool ChecksumValid(const std::vector<uint8_t>& message) {
    return !message.empty() && Checksum(message.data(), message.size()) == 0;
}

std::vector<uint8_t> Message(std::initializer_list<uint8_t> body) {
    std::vector<uint8_t> message(body);
    message.push_back(Checksum(message.data(), message.size()));
    return message;
}

// 0x82 has both bits clear and means 2 bytes, 0xA0 has only bit 5 and means 4, 0xE7 has both and
// yields 0, so Framer::Feed waits for the length byte.
size_t LengthOfOpcode(uint8_t opcode) {
    switch ((opcode >> 5) & 0x03) {
        case 0: return 2;
        case 1: return 4;
        case 2: return 6;
        default: return 0;
    }
}

std::vector<uint8_t> SlotRequest(int address) {
    return Message({OPC_LOCO_ADR, Low7(address >> 7), Low7(address)});
}

std::vector<uint8_t> NullMove(int slot) {
    return Message({OPC_MOVE_SLOTS, Low7(slot), Low7(slot)});
}

std::vector<uint8_t> SpeedMessage(int slot, int speed) {
    return Message({OPC_LOCO_SPD, Low7(slot), Low7(speed)});
}

std::vector<uint8_t> DirfMessage(int slot, bool forward, bool f0, int f1to4) {
    // Bit 5 is set for reverse, not for forward: forward with F0, F1 and F3 gives 0x15, the same
    // in reverse 0x35.
    const int dirf = (f1to4 & 0x0F) | (f0 ? 0x10 : 0) | (forward ? 0 : 0x20);
    return Message({OPC_LOCO_DIRF, Low7(slot), Low7(dirf)});
}

std::vector<uint8_t> SoundMessage(int slot, int f5to8) {
    return Message({OPC_LOCO_SND, Low7(slot), Low7(f5to8 & 0x0F)});
}

// The bus counts switches from 0. Address 130 with outputFlag 1 and on is sent as 0x01 and 0x11;
// outputFlag 0 would make the second byte 0x31. DecodeSwitch reverses this but leaves the address
// 0-based, here 129.
std::vector<uint8_t> SwitchMessage(int address, int outputFlag, bool on) {
    const int zeroBased = address - 1;
    const int sw2 = ((zeroBased >> 7) & 0x0F) | (on ? 0x10 : 0) | (outputFlag == 0 ? 0x20 : 0);
    return Message({OPC_SW_REQ, Low7(zeroBased), Low7(sw2)});
}

int LoconetSpeedOfStep(int step, int decoderType) {
    if (decoderType == DCC27 && step == 28) step = 27;
    switch (decoderType) {
        case MM14:
        case DCC14: return FromTable(Speeds14, step);
        case MM27:
        case DCC27: return FromTable(Speeds27, step);
        case DCC28:
        case MFX: return FromTable(Speeds28, step);
        case SX:
        case SX2: {
            const int clamped = std::clamp(step, 0, 31);
            // Step 1 becomes 2 to stay clear of the emergency stop; from step 2 on the speed is
            // four times the step, so 31 gives 124.
            return clamped < 2 ? clamped * 2 : 4 * clamped;
        }
        case DCC128: return std::clamp(step == 1 ? 2 : step, 0, 127);
        default: return 0;
    }
}

int StepOfLoconetSpeed(int speed, int speedSteps) {
    if (speedSteps == 127) return speed;
    if (speedSteps == 14) return FirstReaching(Back14, speed);
    return FirstReaching(Back28, speed);
}

SwitchReport DecodeSwitch(uint8_t sw1, uint8_t sw2) {
    SwitchReport report;
    report.address = sw1 + (sw2 & 0x0F) * 128;
    report.on = (sw2 & 0x10) != 0;
    report.state = (sw2 >> 5) & 1;
    report.outputFlag = report.state == 0 ? 1 : 0;
    return report;
}

// Bit 5 of the second byte is the lowest bit of the input number: 0x03 and 0x31 give (128 + 3) * 2
// + 1 = 263, and bit 4 reports it on.
InputReport DecodeInput(uint8_t in1, uint8_t in2) {
    return {((in2 & 0x0F) * 128 + in1) * 2 + ((in2 >> 5) & 1), (in2 & 0x10) != 0};
}

void Framer::DropPartial(FeedResult& result, const char* reason) {
    result.dropped.push_back({partial_, reason});
    partial_.clear();
    expected_ = 0;
}

// partial_ and expected_ carry an unfinished message over to the next call, while garbage_ is
// emptied before returning, so stray bytes spread over two reads are reported as two entries.
FeedResult Framer::Feed(const uint8_t* bytes, size_t count) {
    FeedResult result;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte & 0x80) {
            if (!garbage_.empty()) {
                result.dropped.push_back({garbage_, "bytes outside a message"});
                garbage_.clear();
            }
            if (!partial_.empty()) DropPartial(result, "message cut short");
            partial_.push_back(byte);
            expected_ = LengthOfOpcode(byte);
            continue;
        }
        if (partial_.empty()) {
            garbage_.push_back(byte);
            continue;
        }
        partial_.push_back(byte);
        // Only the second byte of a message with a length byte gets here with expected_ still 0.
        if (expected_ == 0) {
            // The length byte counts the opcode, itself and the checksum.
            if (byte < 3) {
                DropPartial(result, "impossible length");
                continue;
            }
            expected_ = byte;
        }
        if (partial_.size() < expected_) continue;
        if (ChecksumValid(partial_)) {
            result.messages.push_back(partial_);
            partial_.clear();
            expected_ = 0;
        } else {
            DropPartial(result, "bad checksum");
        }
    }
    if (!garbage_.empty()) {
        result.dropped.push_back({garbage_, "bytes outside a message"});
        garbage_.clear();
    }
    return result;
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char digits[8];
        std::snprintf(digits, sizeof digits, " 0x%02X", bytes[i]);
        text += digits;
    }
    return text;
}

}  // namespace loconet
