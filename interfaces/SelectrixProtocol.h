#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The Selectrix family's bytes, as pure functions: the bus bytes of classic locos, the reports
// of the command stations that talk by themselves, the RMX950's framed commands and the loco
// slot encodings of the FCC, the ZS2 and the RMX950. No port, no thread. Any thread.
namespace sx {

enum Subtype : int16_t {
    SUBTYPE_SELECTRIX = 0,
    SUBTYPE_MUET = 1,
    SUBTYPE_ZS1 = 2,
    SUBTYPE_FCC = 3,
    SUBTYPE_ZS2 = 4,
    SUBTYPE_RMX950 = 5,
};
constexpr int SubtypeCount = 6;

// Three buses of 256 byte-wide addresses; a linear address is bus * 256 + address.
constexpr int BusCount = 3;
constexpr int BusSize = 256;
constexpr int LinearAddressCount = BusCount * BusSize;
constexpr int StatusAddress = 127;      // bit 7 set: track power on
constexpr int StatusReadAddress = 109;  // the plain interface's copy of the status
constexpr int FormatAddress = 110;      // the ZS2's track format
constexpr int LocoAddressCount = 112;   // addresses 112..127 are the system's own

// What a linear address holds.
enum AddressKind : uint8_t {
    KIND_NONE = 0,
    KIND_LOCO = 1,
    KIND_ACCESSORY = 2,
    KIND_FEEDBACK = 3,
    KIND_RAILCOM_DETECTOR = 4,  // the Mut8i byte after a module's occupancy byte
    KIND_RAILCOM_LOCO = 5,      // the loco address the Mut8i found
};

// The loco protocol classes the loco list hands on (TLoks::GetProtocolClass).
enum LocoClass : int16_t { CLASS_OTHER = 0, CLASS_DCC = 1, CLASS_SELECTRIX = 2, CLASS_MFX = 3, CLASS_SX2 = 4 };

// --- Classic locos: one bus byte ---

// Bits 0..4 speed, bit 5 clear = the system's direction bit set, bit 6 light (F0), bit 7 F1.
uint8_t EncodeLocoByte(int speed, int direction, int f0, int f1);
struct LocoByte {
    int Speed = 0;      // 0..31
    int Direction = 0;  // 1 when bit 5 is clear
    int Functions = 0;  // bit 0 F0, bit 1 F1
    bool operator==(const LocoByte&) const = default;
};
LocoByte DecodeLocoByte(uint8_t value);
// A loco's step on the 31 Selectrix steps; a loco without a step count counts as a Selectrix
// loco, 31 steps.
int SelectrixSpeed(int speedStep, int speedSteps);

// Bit 0 becomes bit 7: Selectrix numbers a feedback byte's sensors from its lowest bit, the
// sensor store from its highest.
uint8_t ReverseBits(uint8_t value);

// The bus-select prefix 0xFE, bus in front of bytes for a bus other than `currentBus`, which
// then becomes that bus.
void AppendBusSelect(std::vector<uint8_t>& out, int bus, int& currentBus);

// --- Reports of the command stations that send by themselves ---

struct Report {
    enum class Type { BusValue, Status, RmxFrame };
    Type Kind = Type::BusValue;
    int Bus = 0;
    int Address = 0;
    int Value = 0;                  // the bus byte, or the status
    std::vector<uint8_t> Frame;     // a whole RMX950 frame, checked
    bool operator==(const Report&) const = default;
};

// Cuts the byte stream of a Müt, ZS1, ZS2 or RMX950 into reports. A byte that starts no
// report is dropped; so is an RMX950 frame with an impossible length or a wrong checksum
// (the scan goes on at its next byte), and a report whose bytes stop for longer than the
// read interval: the next byte starts anew. One reader thread.
class ReportParser {
  public:
    static constexpr int64_t ReadIntervalMs = 100;

    explicit ReportParser(int subtype) : subtype_(subtype) {}

    struct Result {
        std::vector<Report> Reports;
        std::vector<uint8_t> Dropped;
    };
    // `now` is when the bytes arrived.
    Result Feed(std::span<const uint8_t> bytes, int64_t now);

  private:
    // Takes one report or dropped byte off the front; false while the pending bytes are a
    // report that is not complete yet.
    bool TakeOne(Result& result);

    const int subtype_;
    std::vector<uint8_t> pending_;
    int64_t lastByteAt_ = 0;
};

// --- RMX950 frames: 0x7D, length, command, data, XOR of the bytes before ---

constexpr uint8_t RmxStart = 0x7D;
constexpr int RmxMinFrameLength = 4;
constexpr int RmxMaxFrameLength = 48;
// The XOR of the bytes; 0 for fewer than two.
uint8_t RmxChecksum(std::span<const uint8_t> bytes);
// The whole frame for a command and its data.
std::vector<uint8_t> RmxFrame(uint8_t command, std::span<const uint8_t> data);
std::vector<uint8_t> RmxFrame(uint8_t command, std::initializer_list<uint8_t> data);
uint8_t RmxCommandOf(std::span<const uint8_t> frame);
std::span<const uint8_t> RmxDataOf(std::span<const uint8_t> frame);

// The RMX950's loco format for a protocol class and step count; none for a class it cannot
// take (Mfx and unknown classes).
std::optional<uint8_t> RmxFormat(int protocolClass, int speedSteps, int address);
// The frame that adds a loco: at most 12 characters of its name.
std::vector<uint8_t> RmxAddLocoFrame(std::string_view name, int address, uint8_t format);
// "SX", "DCC28", ... by an RMX950 loco list entry's format byte; "-" for the others.
const char* RmxFormatName(int format);

// --- FCC loco slots ---

// The registration's format byte; none for a class and step count the FCC is not told of.
std::optional<uint8_t> FccFormat(int protocolClass, int speedSteps, int address);
// The registration's address word: SX2 addresses in the ZS2's form, the others times 4.
uint16_t FccAddressWord(int protocolClass, int address);
// An SX2 loco's step as it is; any other 0 for 0 and step + 1 above, at most 127. Direction 1
// sets bit 7 and leaves the speed bits alone.
uint8_t FccSpeedByte(int speedStep, int direction, int protocolClass);

// --- ZS2 SX2 slots: 16 groups of six bytes on bus 2 ---

constexpr int Zs2SlotCount = 16;
constexpr int Zs2SlotSize = 6;
uint8_t Zs2Format(int protocolClass, int speedSteps, int address);
// The slot's address bytes b1 and b2 (without F0 in bit 1 of b2).
std::pair<uint8_t, uint8_t> Zs2AddressBytes(int protocolClass, int speedSteps, int address);
// The loco address of a slot's bytes b0..b2.
int Zs2SlotAddress(uint8_t b0, uint8_t b1, uint8_t b2);

// --- Texts ---

// The FCC's and the ZS2's track format by their format byte.
std::string FccFormatText(uint8_t format);
std::string Zs2FormatText(uint8_t format);
// The version text of a subtype that does not tell its own (all but the FCC).
std::string StationVersionText(int subtype);
// "FCC: 2.5" from the seven bytes of the FCC's version reply.
std::string FccVersionText(std::span<const uint8_t> reply);

// "7D 05 00" for the log.
std::string HexBytes(std::span<const uint8_t> bytes);

}  // namespace sx
