/*
 * Builds the byte messages sent to the station and cuts received datagrams back into messages. The
 * request functions only choose bytes and hand them to LanMessage or XBusMessage, which add length
 * and header and, for X-Bus, the check byte. SplitDatagram goes the other way and tests the same
 * framing, so what it puts in `messages` has a consistent length and, for X-Bus, a matching check
 * byte. The speed, function and BCD helpers convert single values. Nothing here keeps state, so
 * calls need no order and no lock.
 */
#include "interfaces/Z21Protocol.h"

#include <algorithm>
#include <cstdio>

namespace z21 {

namespace {

constexpr size_t MinLength = 4;
constexpr size_t XBusMinLength = 6;  // DataLen, Header, X-header, check byte
constexpr int DccTwentySeven = 4;
constexpr int DccTwentyEight = 5;
constexpr int TopSpeed = 127;

uint8_t Low(int value) { return static_cast<uint8_t>(value & 0xFF); }
uint8_t High(int value) { return static_cast<uint8_t>((value >> 8) & 0xFF); }
// The two top bits are set for short addresses too, and six bits of the address remain: 3 gives C0
// 03, 1000 (0x3E8) gives C3 E8.
uint8_t AddressMsb(int address) { return static_cast<uint8_t>(((address >> 8) & 0x3F) | 0xC0); }

}  // namespace

uint8_t XorChecksum(const uint8_t* bytes, size_t count) {
    uint8_t check = 0;
    for (size_t i = 0; i < count; ++i)
        check ^= bytes[i];
    return check;
}

std::vector<uint8_t> LanMessage(uint16_t header, std::initializer_list<uint8_t> data) {
    const size_t length = MinLength + data.size();
    // Filled byte by byte: GCC 12 warns wrongly about an insert into a short vector.
    std::vector<uint8_t> message;
    message.reserve(length);
    for (const uint8_t b : {Low(static_cast<int>(length)), High(static_cast<int>(length)),
                            Low(header), High(header)})
        message.push_back(b);
    for (const uint8_t b : data)
        message.push_back(b);
    return message;
}

std::vector<uint8_t> XBusMessage(std::initializer_list<uint8_t> xbus) {
    // The 1 is the check byte: PowerOff's two bytes make 4 + 2 + 1 = 7, sent as 07 00 40 00 21 80
    // A1.
    const int length = static_cast<int>(MinLength + xbus.size() + 1);
    std::vector<uint8_t> message;
    message.reserve(static_cast<size_t>(length));
    for (const uint8_t b : {Low(length), High(length), Low(LAN_X), High(LAN_X)})
        message.push_back(b);
    for (const uint8_t b : xbus)
        message.push_back(b);
    // The check byte covers the X-Bus bytes alone, so the sum starts behind the four bytes of
    // length and header.
    message.push_back(XorChecksum(message.data() + MinLength, xbus.size()));
    return message;
}

std::vector<uint8_t> PowerOff() { return XBusMessage({0x21, 0x80}); }
std::vector<uint8_t> PowerOn() { return XBusMessage({0x21, 0x81}); }
std::vector<uint8_t> StopAllLocos() { return XBusMessage({0x80}); }

std::vector<uint8_t> SetBroadcastFlags(uint32_t flags) {
    // Low byte first: 0x08000003 goes out as 03 00 00 08.
    return LanMessage(LAN_SET_BROADCASTFLAGS,
                      {Low(static_cast<int>(flags)), Low(static_cast<int>(flags >> 8)),
                       Low(static_cast<int>(flags >> 16)), Low(static_cast<int>(flags >> 24))});
}

std::vector<uint8_t> LocoInfoRequest(int address) {
    return XBusMessage({0xE3, 0xF0, AddressMsb(address), Low(address)});
}

std::vector<uint8_t> LocoDrive(int address, int speedSteps, int value) {
    // Every value other than 14 and 28 is sent as the 0x13 format.
    const uint8_t steps = speedSteps == 14 ? 0x10 : speedSteps == 28 ? 0x12 : 0x13;
    return XBusMessage({0xE4, steps, AddressMsb(address), Low(address), Low(value)});
}

std::vector<uint8_t> LocoFunction(int address, int function, bool on) {
    return XBusMessage({0xE4, 0xF8, AddressMsb(address), Low(address),
                        static_cast<uint8_t>((function & 0x3F) | (on ? 0x40 : 0))});
}

std::vector<uint8_t> Accessory(int address, int output, bool active) {
    // The wire counts from 0, so address 1 is sent as 00 00; the caller must not pass less than 1.
    const int zeroBased = address - 1;
    const uint8_t command = static_cast<uint8_t>((active ? 0x88 : 0x80) | (output == 1 ? 1 : 0));
    return XBusMessage({0x53, High(zeroBased), Low(zeroBased), command});
}

std::vector<uint8_t> RBusRequest(int group) {
    return LanMessage(LAN_RMBUS_GETDATA, {Low(group)});
}

std::vector<uint8_t> LoconetDetectorRequest(int reportAddress) {
    return LanMessage(LAN_LOCONET_DETECTOR, {0x81, Low(reportAddress), High(reportAddress)});
}

std::vector<uint8_t> XBusVersionRequest() { return XBusMessage({0x21, 0x21}); }
std::vector<uint8_t> FirmwareVersionRequest() { return XBusMessage({0xF1, 0x0A}); }
std::vector<uint8_t> SerialNumberRequest() { return LanMessage(LAN_GET_SERIAL_NUMBER, {}); }
std::vector<uint8_t> SystemStateRequest() { return LanMessage(LAN_SYSTEMSTATE_GETDATA, {}); }

int EncodeSpeed(int decoderType, int step) {
    if (step <= 0) return 0;
    if (decoderType == DccTwentySeven || decoderType == DccTwentyEight) {
        if (decoderType == DccTwentySeven && step == 28) step = 27;
        // Two steps share one code and bit 4 tells them apart: step 1 gives 4 / 2 = 2, step 2
        // gives 5 / 2 + 16 = 18, step 28 gives 31.
        const int a = std::min(step, 28) + 3;
        return a / 2 + (a % 2 != 0 ? 16 : 0);
    }
    // Step 1 becomes 2 because code 1 is DCC's emergency stop; steps from 126 up all give 127.
    return std::min(step + 1, TopSpeed);
}

int DecodeSpeed(int code, int value) {
    switch (code) {
        case 0:
        case 4: return value > 1 ? value - 1 : 0;
        case 2: {
            const int low = value & 0x0F;
            if (low <= 1) return 0;
            // Undoes EncodeSpeed's pairing: 0x12 gives (2 - 1) * 2 - 1 + 1 = 2, and 0x1F gives 28.
            return (low - 1) * 2 - 1 + ((value & 0x10) ? 1 : 0);
        }
        default: return 0;
    }
}

int32_t FunctionBits(uint8_t db4, uint8_t db5, uint8_t db6, uint8_t db7) {
    // DB4 holds F0 in bit 4 and F1 to F4 below it, hence the two shifts: 0x11 gives 3, F0 and F1.
    return ((db4 >> 4) & 1) | ((db4 & 0x0F) << 1) | (db5 << 5) | (db6 << 13) | (db7 << 21);
}

int FromBcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

Walk SplitDatagram(const uint8_t* bytes, size_t count) {
    Walk walk;
    size_t offset = 0;
    // A rest of one or two bytes ends the walk without an entry in `dropped`.
    while (count - offset > 2) {
        const size_t length = bytes[offset] | (bytes[offset + 1] << 8);
        if (length < MinLength) {
            walk.dropped.push_back({{bytes + offset, bytes + count}, "DataLen below 4"});
            // Without a usable length the next message cannot be found, so the whole rest is given
            // up.
            break;
        }
        if (length > count - offset) {
            walk.dropped.push_back({{bytes + offset, bytes + count}, "DataLen beyond the datagram"});
            break;
        }
        std::vector<uint8_t> message(bytes + offset, bytes + offset + length);
        // Advanced before the check, so a bad check byte costs only this message and the walk goes
        // on.
        offset += length;
        const bool xbus = (message[2] | (message[3] << 8)) == LAN_X;
        // The size test has to come first: with a four-byte message size() - 5 would wrap around.
        if (xbus && (message.size() < XBusMinLength ||
                     XorChecksum(message.data() + 4, message.size() - 5) != message.back())) {
            walk.dropped.push_back({std::move(message), "bad X-Bus check byte"});
            continue;
        }
        walk.messages.push_back(std::move(message));
    }
    return walk;
}

std::string HexBlanks(const uint8_t* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
        text += digits;
    }
    return text;
}

}  // namespace z21
