#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The XpressNet frames of the Lenz interfaces as pure functions over bytes: the frames the
// driver sends, each ending with its XOR check byte, and a parser that cuts the received
// stream into frames, checks them and resyncs on garbage.
namespace xpressnet {

// The USB and LAN interfaces put these before every frame; 0xFD marks a broadcast.
constexpr uint8_t PrefixMark = 0xFF;
constexpr uint8_t PrefixAnswer = 0xFE;
constexpr uint8_t PrefixBroadcast = 0xFD;
// The interface's answer code for a command it took.
constexpr uint8_t AckOk = 4;

uint8_t CheckByte(const uint8_t* bytes, size_t count);

// The speed frame's identification byte, from the loco's speed-step count.
uint8_t Identification(int speedSteps);
// The speed without the direction bit: 28-step encoding for decoder types 4 and 5, else
// step + 1 (1 is the emergency stop), at most 127.
uint8_t SpeedByte(int decoderType, int speedStep);

std::vector<uint8_t> PowerOff();
std::vector<uint8_t> PowerOn();
std::vector<uint8_t> StopAllLocos();
std::vector<uint8_t> Speed(int address, int speedSteps, int decoderType, int speedStep,
                           bool direction);
// Group 1 carries F0..F4, group 2 F5..F8, group 3 F9..F12; `higher` holds F1 in bit 0.
std::vector<uint8_t> FunctionGroup(int group, int address, bool f0, int32_t higher);
// `address` counts from 1; the output is 0 or 1.
std::vector<uint8_t> Accessory(int address, int output, bool on);
std::vector<uint8_t> FeedbackRequest(int module, bool upperNibble);
std::vector<uint8_t> InterfaceVersionRequest();
std::vector<uint8_t> SecondVersionRequest();
std::vector<uint8_t> KeepAlive();

// One checked frame: the header and the data bytes, without the check byte.
struct Frame {
    uint8_t header = 0;
    std::vector<uint8_t> data;
    bool broadcast = false;  // came with FF FD
    bool operator==(const Frame&) const = default;
};

// What one Feed() found besides the frames.
struct FeedResult {
    std::vector<Frame> frames;
    std::vector<std::vector<uint8_t>> badFrames;  // the bytes of frames whose check failed
    std::vector<uint8_t> unknownHeaders;
    std::vector<std::vector<uint8_t>> badPrefixes;
};

// Cuts the received stream into frames; a frame may come in any number of pieces. Bytes
// that start no known frame are dropped one by one until the stream is in step again.
class Parser {
  public:
    explicit Parser(bool prefixed) : prefixed_(prefixed) {}
    void Feed(const uint8_t* bytes, size_t count, FeedResult& result);

  private:
    const bool prefixed_;
    std::vector<uint8_t> pending_;
};

// The bytes after the header (the data and the check byte), or -1 for an unknown header.
int BytesAfterHeader(uint8_t header);

// One pair of an accessory and feedback information frame (0x40 to 0x4F).
struct Information {
    enum Kind { AccessoryDecoder, FeedbackModule, Other };
    Kind kind = Other;
    uint8_t address = 0;
    bool upperNibble = false;
    uint8_t inputs = 0;  // bits 0 to 3
    bool operator==(const Information&) const = default;
};
std::vector<Information> DecodeInformation(const Frame& frame);

struct TurnoutState {
    int address = 0;
    int state = 0;
    bool operator==(const TurnoutState&) const = default;
};
// The turnouts an accessory decoder's pair reports (none, one or two).
std::vector<TurnoutState> TurnoutStates(const Information& information);
// The feedback byte with a module's nibble written in: input 1 of the lower nibble becomes
// the most significant bit.
uint8_t MergeNibble(uint8_t old, bool upperNibble, uint8_t inputs);

// "Intf: 3.6" and ", Xpressnet: 3.6" from a version byte.
std::string VersionText(uint8_t version);

}  // namespace xpressnet
