#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "interfaces/StationDriver.h"

// The BiDiB messages the driver builds and reads, as pure functions over their data bytes.
namespace bidib {

// Message types, as the published protocol numbers them.
enum MessageType : uint8_t {
    MSG_SYS_GET_MAGIC = 0x01,
    MSG_SYS_GET_P_VERSION = 0x02,
    MSG_SYS_ENABLE = 0x03,
    MSG_SYS_GET_UNIQUE_ID = 0x05,
    MSG_SYS_GET_SW_VERSION = 0x06,
    MSG_SYS_IDENTIFY = 0x08,
    MSG_SYS_RESET = 0x09,
    MSG_NODETAB_GETALL = 0x0B,
    MSG_NODETAB_GETNEXT = 0x0C,
    MSG_NODE_CHANGED_ACK = 0x0D,
    MSG_FEATURE_GETALL = 0x10,
    MSG_FEATURE_GETNEXT = 0x11,
    MSG_FEATURE_GET = 0x12,
    MSG_FEATURE_SET = 0x13,
    MSG_SYS_CLOCK = 0x18,
    MSG_BM_GET_RANGE = 0x20,
    MSG_BM_MIRROR_MULTIPLE = 0x21,
    MSG_BM_MIRROR_OCC = 0x22,
    MSG_BM_MIRROR_FREE = 0x23,
    MSG_BM_ADDR_GET_RANGE = 0x24,
    MSG_ACCESSORY_SET = 0x38,
    MSG_LC_OUTPUT = 0x40,
    MSG_LC_MACRO_HANDLE = 0x48,
    MSG_CS_SET_STATE = 0x62,
    MSG_CS_DRIVE = 0x64,
    MSG_CS_ACCESSORY = 0x65,

    MSG_SYS_MAGIC = 0x81,
    MSG_SYS_P_VERSION = 0x83,
    MSG_SYS_UNIQUE_ID = 0x84,
    MSG_SYS_SW_VERSION = 0x85,
    MSG_SYS_ERROR = 0x86,
    MSG_SYS_IDENTIFY_STATE = 0x87,
    MSG_NODETAB_COUNT = 0x88,
    MSG_NODETAB = 0x89,
    MSG_NODE_NA = 0x8B,
    MSG_NODE_LOST = 0x8C,
    MSG_NODE_NEW = 0x8D,
    MSG_FEATURE = 0x90,
    MSG_FEATURE_NA = 0x91,
    MSG_FEATURE_COUNT = 0x92,
    MSG_BM_OCC = 0xA0,
    MSG_BM_FREE = 0xA1,
    MSG_BM_MULTIPLE = 0xA2,
    MSG_BM_ADDRESS = 0xA3,
    MSG_BOOST_STAT = 0xB0,
    MSG_ACCESSORY_STATE = 0xB8,
    MSG_ACCESSORY_NOTIFY = 0xBA,
    MSG_LC_STAT = 0xC0,
    MSG_LC_NA = 0xC1,
    MSG_LC_WAIT = 0xC4,
    MSG_LC_MACRO_STATE = 0xC8,
    MSG_CS_STATE = 0xE1,
    MSG_CS_DRIVE_ACK = 0xE2,
    MSG_CS_ACCESSORY_ACK = 0xE3,
    MSG_CS_DRIVE_MANUAL = 0xE5,
    MSG_CS_DRIVE_EVENT = 0xE6,
    MSG_CS_ACCESSORY_MANUAL = 0xE7,
};

// The track states of MSG_CS_SET_STATE.
enum TrackState : uint8_t {
    CS_STATE_OFF = 0,
    CS_STATE_STOP = 1,  // every loco stops, the power stays on
    CS_STATE_GO_IGNORE_WATCHDOG = 4,
};

// Features the driver reads.
enum Feature : uint8_t {
    FEATURE_BM_SECACK_AVAILABLE = 2,
    FEATURE_BM_SECACK_ON = 3,
    FEATURE_BM_ADDR_DETECT_AVAILABLE = 8,
    FEATURE_BM_ADDR_DETECT_ON = 9,
};

// Bits of a node's class byte.
enum NodeClass : uint8_t {
    CLASS_SWITCH = 0x01,
    CLASS_BOOSTER = 0x02,
    CLASS_ACCESSORY = 0x04,
    CLASS_PROGRAMMING = 0x08,
    CLASS_GENERATOR = 0x10,  // a track-signal generator: a command station
    CLASS_USER_INTERFACE = 0x20,
    CLASS_OCCUPANCY = 0x40,
    CLASS_INTERFACE = 0x80,  // has sub-nodes
};

// The BiDiB speed value of each DCC speed step; the entry after the highest step is the
// emergency stop (1).
extern const std::array<uint8_t, 16> BiDiBDccSpeed14;
extern const std::array<uint8_t, 32> BiDiBDccSpeed28;

// The speed-and-direction bit of the active bits and of the changed mask.
constexpr uint32_t SpeedAndDirectionMask = 0xC0000000u;

// The nine data bytes of MSG_CS_DRIVE for a loco command; none for a decoder type BiDiB does
// not drive, or a step beyond its speed table.
std::optional<std::array<uint8_t, 9>> DriveData(const LocoCommand& command);

// What MSG_CS_DRIVE_MANUAL reports of a loco driven on the bus.
struct LocoReport {
    int Address = 0;
    int Speed = 0;  // 0..127
    int Direction = 0;  // 128 or 0
    int32_t Functions = 0;  // bit 0 F0
    int32_t ChangedMask = 0;
    bool operator==(const LocoReport&) const = default;
};
std::optional<LocoReport> ParseDriveManual(std::span<const uint8_t> data);

// MSG_CS_ACCESSORY's data for a DCC accessory (address from 1); a pulse of 0 or less counts as
// 100 ms.
std::array<uint8_t, 4> DccAccessoryData(int address, int value, int pulseMs);

// MSG_SYS_CLOCK's four time codes: minute, hour, day, acceleration factor (1..31).
std::array<uint8_t, 4> ClockData(int hours, int minutes, int factor);

// The occupancy bits that a MSG_BM_MULTIPLE sets in a feedback bus: detector n of the node is
// sensor FirstSensor + n of the whole store, kept only inside the node's range and the bus.
struct SensorRange {
    int First = 0;
    int Last = -1;
};
struct BusBytes {
    int FirstByte = 0;  // the bus's first sensor / 8
    int ByteCount = 0;
};
struct OccupancyBit {
    int ByteIndex = 0;  // within the bus
    uint8_t Mask = 0;   // the lowest-numbered sensor of a byte is its most significant bit
    bool On = false;
    bool operator==(const OccupancyBit&) const = default;
};
std::vector<OccupancyBit> MultipleOccupancy(std::span<const uint8_t> data, SensorRange node,
                                            BusBytes bus);

}  // namespace bidib
