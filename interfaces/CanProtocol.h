#pragma once

#include <array>
#include <cstdint>
#include <string>

// The Märklin CAN protocol in its 13-byte framing, as the Central Station speaks it over UDP
// and a CAN adapter over a serial line: byte 0 the priority and the command's top bit, byte 1
// the command's low bits and the response bit, bytes 2 and 3 the hash, byte 4 the data length,
// bytes 5 to 12 the data (multi-byte values big-endian). Pure functions over bytes; any thread.

constexpr uint16_t CanHash = 0x4711;       // every frame this system builds
constexpr uint16_t CanTachoHash = 0x1A80;  // the "CdB TachoMesser"'s requests
constexpr int CanFrameSize = 13;

// The parser's keys: command × 2 + response bit, and two of its own.
enum CanKey : int {
    CAN_SYSTEM = 0x000,
    CAN_LOCO_SPEED = 0x008,
    CAN_LOCO_DIRECTION = 0x00A,
    CAN_LOCO_FUNCTION = 0x00C,
    CAN_READ_CONFIG = 0x00E,
    CAN_READ_CONFIG_REPLY = 0x00F,
    CAN_WRITE_CONFIG = 0x010,
    CAN_WRITE_CONFIG_REPLY = 0x011,
    CAN_ACCESSORY = 0x016,
    CAN_ACCESSORY_REPLY = 0x017,
    CAN_S88_POLL = 0x020,
    CAN_S88_POLL_REPLY = 0x021,
    CAN_S88_EVENT = 0x022,
    CAN_S88_EVENT_REPLY = 0x023,
    CAN_TACHO_VERSION = 0x024,
    CAN_PING = 0x030,
    CAN_CDB_REPORTER = 0x202,  // bytes 0 and 1 are 02 02
    CAN_TACHO = 0x1001,        // bytes 0 to 3 are 00 25 1A 80
};

// The system command's sub-commands (data byte 4).
enum CanSystemCommand : uint8_t {
    CAN_SYSTEM_STOP = 0,
    CAN_SYSTEM_GO = 1,
    CAN_SYSTEM_HALT = 2,
    CAN_SYSTEM_LOCO_STOP = 3,
};

struct CanFrame {
    std::array<uint8_t, CanFrameSize> bytes{};

    // (byte 0 × 256 + byte 1) & 0x1FF.
    int CommandKey() const { return ((bytes[0] << 8) | bytes[1]) & 0x1FF; }
    // CommandKey, or CAN_CDB_REPORTER or CAN_TACHO for those devices' frames.
    int ParseKey() const;
    uint16_t Hash() const { return static_cast<uint16_t>((bytes[2] << 8) | bytes[3]); }
    int Length() const { return bytes[4]; }
    uint8_t Data(int i) const { return bytes[static_cast<size_t>(5 + i)]; }
    // Data bytes i and i + 1, big-endian.
    uint16_t Data16(int i) const { return static_cast<uint16_t>((Data(i) << 8) | Data(i + 1)); }
    // Data bytes i to i + 3, big-endian: the identifier at 0, the rest at 4.
    uint32_t Data32(int i) const {
        return (static_cast<uint32_t>(Data16(i)) << 16) | Data16(i + 2);
    }
    bool operator==(const CanFrame&) const = default;
};

// A frame with the key in bytes 0 and 1, the hash, the length and data bytes from 0.
CanFrame MakeCanFrame(int key, uint16_t hash, int length, std::initializer_list<uint8_t> data);

// The 16-bit id of a loco by its protocol class (the loco list's ProtocolClass).
uint16_t CanLocoId(int protocolClass, int address);
// The address a reported loco id names; 0 outside the known ranges.
int CanLocoAddress(uint32_t id);
// The id of an accessory (address from 1) by its protocol kind, the low byte of its protocol.
uint16_t CanAccessoryId(int address, int kind);
// The address (from 1) a reported accessory id names; -1 outside the known ranges.
int CanAccessoryAddress(uint32_t id);

// A speed step on the station's scale 0 to 1000, by the decoder's highest step.
int CanSpeed(int step, int highestStep);

// Reverses the bit order: the sensor store keeps a byte's lowest-numbered sensor in the top bit.
uint8_t MirrorByte(uint8_t value);

// The frames this system sends.
CanFrame CanSystemFrame(uint8_t subcommand, uint16_t locoId = 0);
CanFrame CanLocoSpeedFrame(uint16_t locoId, int speed);
CanFrame CanLocoDirectionFrame(uint16_t locoId, bool directionFlag);
CanFrame CanLocoFunctionFrame(uint16_t locoId, int function, bool on);
// `time10` in 10 ms units.
CanFrame CanAccessoryFrame(uint16_t accessoryId, uint8_t output, int time10);
CanFrame CanReadConfigFrame(uint16_t locoId, int cv);
CanFrame CanWriteConfigFrame(uint16_t locoId, int cv, uint8_t value, bool onMain);
CanFrame CanTachoVersionFrame();
CanFrame CanPingFrame();
// The S88 range from contact `first` to `last` of the bus with the identifier.
CanFrame CanS88RangeFrame(int identifier, int first, int last);
CanFrame CanCdbPollFrame(int module);
// The answer to a CdB reporter's frame: the frame with bit 0 of byte 0 set and bit 2 of
// byte 2 cleared.
CanFrame CanCdbAnswer(const CanFrame& report);

// "CAN snd CMD 0x%04X Hash 0x%04X Len %d Adres 0x%08lX, Data 0x%08lX" with the key given.
std::string CanFrameLogText(const char* direction, int key, const CanFrame& frame);
