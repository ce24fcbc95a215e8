/*
 * Converts between the program's values and the bytes of several Selectrix stations, and cuts
 * their incoming streams into reports. ReportParser is the part with state: Feed() buffers the
 * bytes and calls TakeOne() until the buffer is empty or holds just the start of a report, with
 * the station's subtype deciding the layout. The remaining functions keep nothing between calls;
 * they build and take apart RMX frames, code formats, addresses and speeds for the FCC and ZS2
 * layouts, and make texts. Encoders and decoders mirror each other, so a changed bit layout has to
 * be changed on both sides.
 */
#include "interfaces/SelectrixProtocol.h"

#include <algorithm>
#include <cstdio>

namespace sx {

uint8_t EncodeLocoByte(int speed, int direction, int f0, int f1) {
    // Direction 0 sets its bit, not 1. Speed 10, direction 0 with f0 on gives 0x40 | 0x20 | 0x0A =
    // 0x6A; a speed above 31 would lose its upper bits.
    return static_cast<uint8_t>((f1 != 0 ? 0x80 : 0) | (f0 != 0 ? 0x40 : 0) |
                                (direction == 0 ? 0x20 : 0) | (speed & 0x1F));
}

LocoByte DecodeLocoByte(uint8_t value) {
    // The last field holds both functions, f0 in bit 0 and f1 in bit 1: 0x6A gives speed 10,
    // direction 0 and functions 1.
    return {value & 0x1F, (value & 0x20) == 0 ? 1 : 0, value >> 6};
}

int SelectrixSpeed(int speedStep, int speedSteps) {
    constexpr int SelectrixSteps = 31;
    // Without a step count the step is taken as already on the 31 scale, which also avoids a
    // division by zero. The result is cut, not rounded: step 14 of 28 gives 15.5 and so 15.
    if (speedSteps <= 0) speedSteps = SelectrixSteps;
    return static_cast<int>(static_cast<float>(speedStep) * SelectrixSteps /
                            static_cast<float>(speedSteps));
}

uint8_t ReverseBits(uint8_t value) {
    uint8_t reversed = 0;
    // Bit n moves to bit 7 - n, so 0x16 becomes 0x68.
    for (int bit = 0; bit < 8; ++bit)
        if ((value & (1 << bit)) != 0) reversed |= static_cast<uint8_t>(0x80 >> bit);
    return reversed;
}

// Appends the two select bytes only on a change of bus. currentBus is updated right away, so the
// caller has to send the buffer, or its idea of the selected bus no longer matches the station's.
void AppendBusSelect(std::vector<uint8_t>& out, int bus, int& currentBus) {
    if (bus == currentBus) return;
    out.push_back(0xFE);
    out.push_back(static_cast<uint8_t>(bus));
    currentBus = bus;
}

ReportParser::Result ReportParser::Feed(std::span<const uint8_t> bytes, int64_t now) {
    Result result;
    if (bytes.empty()) return result;
    // A pause longer than ReadIntervalMs means the rest of the started report is not coming;
    // joining its bytes to the new ones would shift every report after it. An empty call returns
    // earlier and does not move the time.
    if (!pending_.empty() && now - lastByteAt_ > ReadIntervalMs) {
        result.Dropped = std::move(pending_);
        // A moved-from vector has no specified content, so it is cleared explicitly.
        pending_.clear();
    }
    lastByteAt_ = now;
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    while (!pending_.empty() && TakeOne(result)) {
    }
    return result;
}

// Returns false when the report at the front needs more bytes, leaving the buffer untouched. Each
// true return has removed at least one byte, which is what lets the loop in Feed() end.
bool ReportParser::TakeOne(Result& result) {
    const size_t size = pending_.size();
    const uint8_t first = pending_[0];
    auto take = [&](size_t count) { pending_.erase(pending_.begin(), pending_.begin() + count); };
    auto drop = [&](size_t count) {
        result.Dropped.insert(result.Dropped.end(), pending_.begin(), pending_.begin() + count);
        take(count);
    };
    auto busValue = [&](int bus, int address, int value, size_t count) {
        result.Reports.push_back({Report::Type::BusValue, bus, address, value, {}});
        take(count);
    };

    // Tested before the subtype, so on a ZS1 a leading 0x7F is a status and never bus 0, address
    // 127.
    if (first == 0x7F) {
        if (size < 2) return false;
        result.Reports.push_back({Report::Type::Status, 0, StatusAddress, pending_[1], {}});
        take(2);
        return true;
    }
    switch (subtype_) {
        case SUBTYPE_RMX950: {
            if (first != RmxStart) {
                drop(1);
                return true;
            }
            if (size < 2) return false;
            const size_t length = pending_[1];
            // An impossible length is refused before waiting for that many bytes, otherwise a
            // stray start byte could hold up the stream.
            if (length < RmxMinFrameLength || length > RmxMaxFrameLength) {
                drop(2);
                return true;
            }
            if (size < length) return false;
            const std::span<const uint8_t> frame(pending_.data(), length);
            if (RmxChecksum(frame.first(length - 1)) != frame[length - 1]) {
                // The length may itself be garbage: look for a frame from the next byte on.
                drop(1);
                return true;
            }
            result.Reports.push_back(
                {Report::Type::RmxFrame, 0, 0, 0, std::vector<uint8_t>(frame.begin(), frame.end())});
            take(length);
            return true;
        }
        case SUBTYPE_ZS1:
            if (size < 2) return false;
            // The top bit is the bus: 0x85 0x12 is bus 1, address 5, value 0x12.
            busValue(first >> 7, first & 0x7F, pending_[1], 2);
            return true;
        case SUBTYPE_ZS2:
            if (size < 3) return false;
            busValue(first & 3, pending_[1] & 0x7F, pending_[2], 3);
            return true;
        case SUBTYPE_MUET: {
            if (first < 0x80 || first > 0x9F) {
                drop(1);
                return true;
            }
            if (size < 3) return false;
            const int bus = first - 0x80;
            // The report is well formed but for a bus the program does not have, so all three
            // bytes go and the next report stays aligned.
            if (bus >= BusCount) {
                drop(3);
                return true;
            }
            busValue(bus, pending_[1], pending_[2], 3);
            return true;
        }
        default:
            // Without a known layout no boundary can be found, so nothing is kept for later.
            drop(size);
            return true;
    }
}

uint8_t RmxChecksum(std::span<const uint8_t> bytes) {
    if (bytes.size() < 2) return 0;
    uint8_t sum = 0;
    // XOR over all bytes before the checksum, start byte included; TakeOne() compares it with the
    // frame's last byte.
    for (const uint8_t b : bytes) sum ^= b;
    return sum;
}

std::vector<uint8_t> RmxFrame(uint8_t command, std::span<const uint8_t> data) {
    // Filled byte by byte: GCC 12 warns wrongly about an insert into a short vector.
    std::vector<uint8_t> frame{RmxStart, static_cast<uint8_t>(data.size() + 4), command};
    for (const uint8_t b : data)
        frame.push_back(b);
    // The length counts start, length, command and checksum besides the data, so 2 data bytes give
    // 6. As it is a single byte, the data may have at most 251.
    frame.push_back(RmxChecksum(frame));
    return frame;
}

std::vector<uint8_t> RmxFrame(uint8_t command, std::initializer_list<uint8_t> data) {
    return RmxFrame(command, std::span<const uint8_t>(data.begin(), data.size()));
}

uint8_t RmxCommandOf(std::span<const uint8_t> frame) {
    return frame.size() > 2 ? frame[2] : 0;
}

std::span<const uint8_t> RmxDataOf(std::span<const uint8_t> frame) {
    return frame.size() >= RmxMinFrameLength ? frame.subspan(3, frame.size() - 4)
                                             : std::span<const uint8_t>();
}

std::optional<uint8_t> RmxFormat(int protocolClass, int speedSteps, int address) {
    if (protocolClass <= CLASS_OTHER) return 0;
    switch (protocolClass) {
        case CLASS_SELECTRIX: return 2;
        case CLASS_SX2: return 7;
        case CLASS_DCC: {
            // An address from 128 on takes the next number: 28 steps at address 200 gives 12 + 1 =
            // 13. Step counts other than 14 and 28 share 15. RmxFormatName() reads these pairs
            // back.
            const int format = speedSteps == 14 ? 9 : speedSteps == 28 ? 12 : 15;
            return static_cast<uint8_t>(format + (address >= 128 ? 1 : 0));
        }
        default: return std::nullopt;
    }
}

std::vector<uint8_t> RmxAddLocoFrame(std::string_view name, int address, uint8_t format) {
    constexpr size_t NameLength = 12;
    const std::string_view shown = name.substr(0, std::min(name.size(), NameLength));
    // The address goes out as high and low byte, then once more as a single byte if it is below
    // 128: 300 gives 0x01 0x2C 0x00, and 5 gives 0x00 0x05 0x05.
    std::vector<uint8_t> data{static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                              static_cast<uint8_t>(address < 128 ? address : 0), format};
    data.insert(data.end(), shown.begin(), shown.end());
    return RmxFrame(0x08, data);
}

const char* RmxFormatName(int format) {
    if (format >= 2 && format <= 6) return "SX";
    switch (format) {
        case 7: return "SX2";
        case 9:
        case 10: return "DCC14";
        case 12:
        case 13: return "DCC28";
        case 15:
        case 16: return "DCC126";
        default: return "-";
    }
}

std::optional<uint8_t> FccFormat(int protocolClass, int speedSteps, int address) {
    if (protocolClass == CLASS_SX2) return 0x04;
    if (protocolClass == CLASS_OTHER) return 0x82;
    if (protocolClass != CLASS_DCC) return std::nullopt;
    const bool longAddress = address > 127;
    // Only these exact step counts have a format, unlike in RmxFormat(), where other counts fall
    // back to the finest one; callers must handle the empty result.
    switch (speedSteps) {
        case 14: return longAddress ? 0x93 : 0x91;
        case 28: return longAddress ? 0x83 : 0x81;
        case 127: return longAddress ? 0x07 : 0x05;
        default: return std::nullopt;
    }
}

uint16_t FccAddressWord(int protocolClass, int address) {
    if (protocolClass != CLASS_SX2) return static_cast<uint16_t>(address * 4);
    // The step count is 0 because the SX2 branch ignores it. Address 135 gives the bytes 2 and
    // 0x8C, hence 0x028C.
    const auto [high, low] = Zs2AddressBytes(CLASS_SX2, 0, address);
    return static_cast<uint16_t>(high << 8 | low);
}

uint8_t FccSpeedByte(int speedStep, int direction, int protocolClass) {
    int speed = speedStep;
    // Steps above 0 move up by one, so the value 1 is never produced: 1 becomes 2, while 126 and
    // 127 both become 127. SX2 steps go out unshifted.
    if (protocolClass != CLASS_SX2) speed = speedStep == 0 ? 0 : std::min(speedStep + 1, 127);
    return static_cast<uint8_t>((speed & 0x7F) | (direction != 0 ? 0x80 : 0));
}

uint8_t Zs2Format(int protocolClass, int speedSteps, int address) {
    if (protocolClass == CLASS_SX2) return 4;
    if (protocolClass != CLASS_DCC) return 0;
    // For DCC, 4 is added from 127 steps on and 2 for an address above 127, so 28 steps at address
    // 200 gives 3.
    const bool fine = speedSteps >= 127;
    if (address <= 127) return fine ? 5 : 1;
    return fine ? 7 : 3;
}

std::pair<uint8_t, uint8_t> Zs2AddressBytes(int protocolClass, int speedSteps, int address) {
    if (protocolClass == CLASS_SX2) {
        // Times 4, only values up to 63 fit a byte, so bit 0 of the first byte takes over 64:
        // address 164 gives 1 * 2 + 1 = 3 and 64 * 4 = 256, stored as 0.
        const int below100 = address % 100;
        return {static_cast<uint8_t>(address / 100 * 2 + (below100 > 63 ? 1 : 0)),
                static_cast<uint8_t>(below100 * 4)};
    }
    // Address 1000 gives 15 and 40 * 4 = 160, or 161 with 14 steps, which use the free lowest bit.
    return {static_cast<uint8_t>(address >> 6),
            static_cast<uint8_t>(address % 64 * 4 + (speedSteps == 14 ? 1 : 0))};
}

int Zs2SlotAddress(uint8_t b0, uint8_t b1, uint8_t b2) {
    // Undoes Zs2AddressBytes(), with format 4 marking SX2: 3 and 0 give 100 + 0 + 64 = 164. The
    // shift by 2 drops the 14-step bit.
    if ((b0 & 0x0F) == 4) return (b1 >> 1) * 100 + (b2 >> 2) + 64 * (b1 & 1);
    return (b1 << 6) + (b2 >> 2);
}

std::string FccFormatText(uint8_t format) {
    switch (format & 0x0F) {
        case 0: return "Nur SX1";
        case 2: return "SX1 + SX2";
        case 4: return "SX1 + SX2 + DCC";
        case 5: return "SX1 + SX2 + MM";
        case 6: return "Nur DCC";
        case 7: return "Nur MM";
        case 11: return "SX1 + SX2 + DCC + MM";
        default: return "unbekannt";
    }
}

std::string Zs2FormatText(uint8_t format) {
    // Only the low four bits count, as in FccFormatText(), but 5, 7 and 11 have no meaning here.
    switch (format & 0x0F) {
        case 0: return "Nur SX1";
        case 2: return "SX1 + SX2";
        case 4: return "SX1 + SX2 + DCC";
        case 6: return "Nur DCC";
        default: return "unbekannt";
    }
}

std::string StationVersionText(int subtype) {
    switch (subtype) {
        case SUBTYPE_SELECTRIX: return "Selectrix Zentrale";
        case SUBTYPE_MUET: return "Müt Zentrale";
        case SUBTYPE_ZS1: return "Stärz Zentrale ZS1";
        case SUBTYPE_ZS2: return "Stärz Zentrale ZS2";
        case SUBTYPE_RMX950: return "Rautenhaus RMX950";
        default: return {};
    }
}

std::string FccVersionText(std::span<const uint8_t> reply) {
    // The version sits in bytes 5 and 6; a shorter reply gives the bare prefix.
    if (reply.size() < 7) return "FCC: ";
    return "FCC: " + std::to_string(reply[5]) + "." + std::to_string(reply[6]);
}

std::string HexBytes(std::span<const uint8_t> bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", b);
        if (!text.empty()) text += ' ';
        text += digits;
    }
    return text;
}

}  // namespace sx
