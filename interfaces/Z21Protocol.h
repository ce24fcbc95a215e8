#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The Roco Z21 LAN protocol: messages of DataLen (little-endian, counting itself), Header
// (little-endian) and data; several may follow each other in one datagram. X-Bus messages
// (header 0x40) carry an X-Bus header, its data and a check byte, the exclusive or of both.
// Pure functions over bytes; any thread.
namespace z21 {

enum Header : uint16_t {
    LAN_GET_SERIAL_NUMBER = 0x10,
    LAN_X = 0x40,
    LAN_SET_BROADCASTFLAGS = 0x50,
    LAN_GET_BROADCASTFLAGS = 0x51,
    LAN_RMBUS_DATACHANGED = 0x80,
    LAN_RMBUS_GETDATA = 0x81,
    LAN_SYSTEMSTATE_DATACHANGED = 0x84,
    LAN_SYSTEMSTATE_GETDATA = 0x85,
    LAN_LOCONET_DETECTOR = 0xA4,
};

// The broadcasts the driver asks for: driving and switching, R-Bus, system state.
constexpr uint32_t BroadcastFlags = 0x08000003;

uint8_t XorChecksum(const uint8_t* bytes, size_t count);
std::vector<uint8_t> LanMessage(uint16_t header, std::initializer_list<uint8_t> data);
// A header 0x40 message with its check byte.
std::vector<uint8_t> XBusMessage(std::initializer_list<uint8_t> xbus);

std::vector<uint8_t> PowerOff();
std::vector<uint8_t> PowerOn();
std::vector<uint8_t> StopAllLocos();
std::vector<uint8_t> SetBroadcastFlags(uint32_t flags);
std::vector<uint8_t> LocoInfoRequest(int address);
// `value` is the encoded speed with 0x80 for forward; `speedSteps` the loco's highest step.
std::vector<uint8_t> LocoDrive(int address, int speedSteps, int value);
std::vector<uint8_t> LocoFunction(int address, int function, bool on);
// `address` 1-based; `active` switches the output on.
std::vector<uint8_t> Accessory(int address, int output, bool active);
std::vector<uint8_t> RBusRequest(int group);
std::vector<uint8_t> LoconetDetectorRequest(int reportAddress);
std::vector<uint8_t> XBusVersionRequest();
std::vector<uint8_t> FirmwareVersionRequest();
std::vector<uint8_t> SerialNumberRequest();
std::vector<uint8_t> SystemStateRequest();

// A step as the drive message's speed byte, without the direction.
int EncodeSpeed(int decoderType, int step);
// A reported speed (without the direction) as a step, by the loco information's speed-step
// code.
int DecodeSpeed(int code, int value);
// The function bits of a loco information (bit n = Fn) from its function bytes DB4 to DB7.
int32_t FunctionBits(uint8_t db4, uint8_t db5, uint8_t db6, uint8_t db7);
// Two BCD digits as a number: 0x23 is 23.
int FromBcd(uint8_t value);

// One datagram cut into its messages, and what could not be taken, with the reason.
struct Walk {
    std::vector<std::vector<uint8_t>> messages;
    std::vector<std::pair<std::vector<uint8_t>, const char*>> dropped;
};
Walk SplitDatagram(const uint8_t* bytes, size_t count);

// "07 00 40 00 " for the log lines.
std::string HexBlanks(const uint8_t* bytes, size_t count);

}  // namespace z21
