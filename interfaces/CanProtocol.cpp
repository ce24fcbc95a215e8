/*
 * Translates between the program's values and 13-byte CAN frames. The Can...Frame builders all go
 * through MakeCanFrame, taking ids that CanLocoId or CanAccessoryId computed; in the other
 * direction ParseKey names the kind of a received frame, and CanLocoAddress and
 * CanAccessoryAddress turn its id back into an address. Nothing here keeps state, and the builders
 * cut values to their byte widths without reporting it, so callers pass addresses, CV numbers and
 * speeds that fit.
 */
#include "interfaces/CanProtocol.h"

#include <algorithm>
#include <cstdio>

#include "operation/Lok.h"

// The two device tests come before CommandKey, whose 9-bit mask would turn the bytes 02 02 into
// 0x002 and lose the difference.
int CanFrame::ParseKey() const {
    if (bytes[0] == 0x02 && bytes[1] == 0x02) return CAN_CDB_REPORTER;
    if (bytes[0] == 0x00 && bytes[1] == 0x25 && Hash() == CanTachoHash) return CAN_TACHO;
    return CommandKey();
}

// `data` must hold at most 8 bytes, the room left behind the five header bytes. `length` is
// written as given and not taken from the data, so the two may differ; data bytes not supplied
// stay 0.
CanFrame MakeCanFrame(int key, uint16_t hash, int length, std::initializer_list<uint8_t> data) {
    CanFrame frame;
    frame.bytes[0] = static_cast<uint8_t>(key >> 8);
    frame.bytes[1] = static_cast<uint8_t>(key);
    frame.bytes[2] = static_cast<uint8_t>(hash >> 8);
    frame.bytes[3] = static_cast<uint8_t>(hash);
    frame.bytes[4] = static_cast<uint8_t>(length);
    std::copy(data.begin(), data.end(), frame.bytes.begin() + 5);
    return frame;
}

// Each protocol has its own block of ids, told apart by an offset: DCC address 3 becomes 0xC003
// and mfx address 3 becomes 0x4003. Classes without a case keep the low 10 bits of the address and
// no offset.
uint16_t CanLocoId(int protocolClass, int address) {
    switch (protocolClass) {
        case PROTOCOL_DCC: return static_cast<uint16_t>(address + 0xC000);
        case PROTOCOL_SELECTRIX: return static_cast<uint16_t>(address + 0x0800);
        case PROTOCOL_MFX: return static_cast<uint16_t>(address + 0x4000);
        case PROTOCOL_SX2: return static_cast<uint16_t>(address);
        default: return static_cast<uint16_t>(address & 0x3FF);
    }
}

// Finds the block the id lies in and takes its offset off, so 0xC003 gives 3 again. The protocol
// is not returned, so locos of two protocols can yield the same address.
int CanLocoAddress(uint32_t id) {
    if (id <= 0x03FF) return static_cast<int>(id);
    if (id >= 0xC000 && id <= 0xFFFF) return static_cast<int>(id - 0xC000);
    if (id >= 0x0800 && id <= 0x0BFF) return static_cast<int>(id - 0x0800);
    if (id >= 0x4000 && id <= 0x7FFF) return static_cast<int>(id - 0x4000);
    return 0;
}

uint16_t CanAccessoryId(int address, int kind) {
    // Addresses count from 1 and ids from 0: address 1 of kind 1 is 0x3800.
    const int index = address - 1;
    switch (kind) {
        case 0: return static_cast<uint16_t>(index + 0x3000);
        case 1: return static_cast<uint16_t>(index + 0x3800);
        case 2: return static_cast<uint16_t>(index + 0x4800);
        case 3: return static_cast<uint16_t>(index + (index < 128 ? 0x2800 : 0x8000));
        case 4: return static_cast<uint16_t>(index + 0x3000);
        default: return static_cast<uint16_t>(index);
    }
}

int CanAccessoryAddress(uint32_t id) {
    const int value = static_cast<int>(id);
    if (id >= 0x3000 && id <= 0x33FF) return value - 0x3000 + 1;
    if (id >= 0x3800 && id <= 0x3FFF) return value - 0x3800 + 1;
    if (id >= 0x0800 && id <= 0x0BFF) return value - 0x0800 + 1;
    if (id >= 0x8000 && id <= 0x8100) return value - 0x7F00 + 1;
    if (id >= 0x4000 && id <= 0x7FFF) return value - 0x4000 + 1;
    return -1;
}

// The station's scale ends at 1000; the factors overshoot it at the top step.
int CanSpeed(int step, int highestStep) {
    if (step <= 0) return 0;
    int factor = 0;
    switch (highestStep) {
        case 14: factor = 77; break;
        case 27: factor = 38; break;
        case 28: factor = 37; break;
        case 31: factor = 33; break;
        case 127: factor = 8; break;
        default: return std::min(step, 1000);
    }
    // Step 1 gives 1; step 14 of 14 gives 13 × 77 + 1 = 1002, which is cut to 1000.
    return std::min((step - 1) * factor + 1, 1000);
}

// Bit 0 moves to bit 7, bit 1 to bit 6 and so on: 0x03 becomes 0xC0.
uint8_t MirrorByte(uint8_t value) {
    uint8_t mirrored = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (value & (1 << bit)) mirrored |= static_cast<uint8_t>(0x80 >> bit);
    return mirrored;
}

namespace {

// High and Low split a 16-bit value for the big-endian data bytes: 1000 is 0x03E8, so they give
// 0x03 and 0xE8.
uint8_t High(int value) { return static_cast<uint8_t>(value >> 8); }
uint8_t Low(int value) { return static_cast<uint8_t>(value); }

}  // namespace

CanFrame CanSystemFrame(uint8_t subcommand, uint16_t locoId) {
    return MakeCanFrame(CAN_SYSTEM, CanHash, 5, {0, 0, High(locoId), Low(locoId), subcommand});
}

CanFrame CanLocoSpeedFrame(uint16_t locoId, int speed) {
    return MakeCanFrame(CAN_LOCO_SPEED, CanHash, 6,
                        {0, 0, High(locoId), Low(locoId), High(speed), Low(speed)});
}

// A set flag goes out as 1 and a clear one as 2; CS2Interface::ParseFrame reads 2 back as clear.
CanFrame CanLocoDirectionFrame(uint16_t locoId, bool directionFlag) {
    return MakeCanFrame(CAN_LOCO_DIRECTION, CanHash, 5,
                        {0, 0, High(locoId), Low(locoId), uint8_t(directionFlag ? 1 : 2)});
}

CanFrame CanLocoFunctionFrame(uint16_t locoId, int function, bool on) {
    return MakeCanFrame(CAN_LOCO_FUNCTION, CanHash, 6,
                        {0, 0, High(locoId), Low(locoId), Low(function), uint8_t(on ? 1 : 0)});
}

CanFrame CanAccessoryFrame(uint16_t accessoryId, uint8_t output, int time10) {
    return MakeCanFrame(CAN_ACCESSORY, CanHash, 8,
                        {0, 0, High(accessoryId), Low(accessoryId), output, 1, High(time10),
                         Low(time10)});
}

CanFrame CanReadConfigFrame(uint16_t locoId, int cv) {
    return MakeCanFrame(CAN_READ_CONFIG, CanHash, 7,
                        {0, 0, High(locoId), Low(locoId), High(cv), Low(cv), 1});
}

CanFrame CanWriteConfigFrame(uint16_t locoId, int cv, uint8_t value, bool onMain) {
    return MakeCanFrame(CAN_WRITE_CONFIG, CanHash, 8,
                        {0, 0, High(locoId), Low(locoId), High(cv), Low(cv), value,
                         uint8_t(onMain ? 0x80 : 0)});
}

// The tacho reads its version request's byte 10 although the length stops before it.
CanFrame CanTachoVersionFrame() {
    return MakeCanFrame(CAN_TACHO_VERSION, CanTachoHash, 2, {0, 0, 0, 0, 0, 1});
}

CanFrame CanPingFrame() {
    return MakeCanFrame(CAN_PING, CanHash, 0, {});
}

CanFrame CanS88RangeFrame(int identifier, int first, int last) {
    return MakeCanFrame(CAN_S88_EVENT, CanHash, 7,
                        {High(identifier), Low(identifier), High(first), Low(first), High(last),
                         Low(last), 1});
}

CanFrame CanCdbPollFrame(int module) {
    // The hash passed here is only a filler: bytes 2 and 3 are overwritten with 0x10 and the
    // module number.
    CanFrame frame = MakeCanFrame(CAN_CDB_REPORTER, 0, 6, {});
    frame.bytes[2] = 0x10;
    frame.bytes[3] = Low(module);
    return frame;
}

CanFrame CanCdbAnswer(const CanFrame& report) {
    CanFrame answer = report;
    answer.bytes[0] |= 0x01;
    answer.bytes[2] &= static_cast<uint8_t>(~0x04);
    return answer;
}

std::string CanFrameLogText(const char* direction, int key, const CanFrame& frame) {
    char text[120];
    // The key comes from the caller because a received frame is logged under its ParseKey, which
    // can differ from CommandKey.
    std::snprintf(text, sizeof text, "CAN %s CMD 0x%04X Hash 0x%04X Len %d Adres 0x%08lX, Data 0x%08lX",
                  direction, static_cast<unsigned>(key), static_cast<unsigned>(frame.Hash()),
                  frame.Length(), static_cast<unsigned long>(frame.Data32(0)),
                  static_cast<unsigned long>(frame.Data32(4)));
    return text;
}
