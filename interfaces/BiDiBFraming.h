#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The BiDiB link layer as pure functions over bytes: the CRC, the frame on the serial line,
// and the messages inside a packet. No I/O; the driver feeds what its port read.
namespace bidib {

constexpr uint8_t FrameMagic = 0xFE;
constexpr uint8_t FrameEscape = 0xFD;
constexpr uint8_t EscapeXor = 0x20;
// The longest packet taken in, unescaped and with its CRC; a longer one is garbage.
constexpr size_t MaxPacketBytes = 128;
// The deepest address stack BiDiB allows, terminator not counted.
constexpr size_t MaxAddressDepth = 4;

// CRC-8/MAXIM (Dallas 1-Wire): reflected polynomial 0x8C, initial value 0, no final XOR.
uint8_t Crc8(std::span<const uint8_t> bytes);

// " 0x.." for every byte: how the log shows what went over the line.
std::string HexBytes(std::span<const uint8_t> bytes);

// The frame of one packet: FE, the bytes and their CRC with FE and FD escaped, FE.
std::vector<uint8_t> EncodeFrame(std::span<const uint8_t> packet);

// One message: the address stack without its terminating 0 (empty for the interface itself),
// the message number, the type and the data bytes.
struct Message {
    std::vector<uint8_t> AddressStack;
    uint8_t Number = 0;
    uint8_t Type = 0;
    std::vector<uint8_t> Data;

    // The node's address directly below the interface; 0 for the interface.
    uint8_t Address() const { return AddressStack.empty() ? 0 : AddressStack.front(); }
    // Whether the sender sits below a sub-interface, deeper than the node table reaches.
    bool FromDeeperNode() const { return AddressStack.size() > 1; }
    bool operator==(const Message&) const = default;
};

// A message to a node directly below the interface (0 = the interface), length byte first.
std::vector<uint8_t> BuildMessage(uint8_t address, uint8_t number, uint8_t type,
                                  std::span<const uint8_t> data = {});

// A message's bytes, length byte first.
std::vector<uint8_t> MessageBytes(const Message& message);

// One message from its bytes, length byte first; none when the bytes do not hold one.
std::optional<Message> ParseMessage(std::span<const uint8_t> bytes);

// The messages of a packet (CRC removed), each cut by its own length byte. `Rest` holds the
// bytes from the first one that does not make a whole message; they are dropped.
struct PacketMessages {
    std::vector<Message> Messages;
    std::vector<uint8_t> Rest;
};
PacketMessages SplitPacket(std::span<const uint8_t> packet);

// Why bytes from the line were dropped.
enum class DropReason {
    BeforeMagic,  // bytes outside a frame
    Oversized,    // a packet longer than MaxPacketBytes
    BadCrc,       // the CRC does not check
};

struct DroppedBytes {
    DropReason Reason;
    std::vector<uint8_t> Bytes;  // as they came over the line
};

// Turns the bytes read from the line into packets, whatever pieces they come in. A packet is
// the bytes between two FE, unescaped, with a CRC over all of them that checks; the CRC byte
// is removed. A closing FE also opens the next packet. Everything else is dropped and
// reported with its bytes; the decoder then waits for the next FE. One thread.
class FrameDecoder {
  public:
    struct Output {
        std::vector<std::vector<uint8_t>> Packets;
        std::vector<DroppedBytes> Dropped;
        size_t DroppedByteCount = 0;
    };

    // Appends what `bytes` complete to `output`.
    void Feed(std::span<const uint8_t> bytes, Output& output);

  private:
    void StartPacket();
    void EndPacket(Output& output);
    void Drop(DropReason reason, Output& output);

    bool inFrame_ = false;
    bool escaped_ = false;
    bool oversized_ = false;  // outside a frame after a packet that grew too long
    std::vector<uint8_t> packet_;  // unescaped
    std::vector<uint8_t> raw_;     // as received, for the report of a drop
};

}  // namespace bidib
