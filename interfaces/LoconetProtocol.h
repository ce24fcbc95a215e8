#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The LocoNet message format: an opcode with bit 7 set, data bytes with bit 7 clear, and a
// checksum byte that makes the exclusive or of the whole message 0xFF. Bits 5 and 6 of the
// opcode give the length: 2, 4 or 6 bytes, or a length byte after the opcode. Pure functions
// over bytes; any thread.
namespace loconet {

enum Opcode : uint8_t {
    OPC_BUSY = 0x81,
    OPC_GPOFF = 0x82,
    OPC_GPON = 0x83,
    OPC_IDLE = 0x85,
    OPC_LOCO_SPD = 0xA0,
    OPC_LOCO_DIRF = 0xA1,
    OPC_LOCO_SND = 0xA2,
    OPC_SW_REQ = 0xB0,
    OPC_INPUT_REP = 0xB2,
    OPC_LONG_ACK = 0xB4,
    OPC_SLOT_STAT1 = 0xB5,
    OPC_MOVE_SLOTS = 0xBA,
    OPC_LOCO_ADR = 0xBF,
    OPC_SL_RD_DATA = 0xE7,
};

// 0xFF exclusive or all bytes given.
uint8_t Checksum(const uint8_t* bytes, size_t count);
bool ChecksumValid(const std::vector<uint8_t>& message);
// The message with its checksum appended.
std::vector<uint8_t> Message(std::initializer_list<uint8_t> body);

// 2, 4 or 6; 0 when a length byte follows the opcode.
size_t LengthOfOpcode(uint8_t opcode);

// The messages sent. Addresses are the user's (1-based for switches); outputFlag 1 is the
// first output.
std::vector<uint8_t> SlotRequest(int address);
std::vector<uint8_t> NullMove(int slot);
std::vector<uint8_t> SpeedMessage(int slot, int speed);
// F1..F4 in bits 0 to 3 of `f1to4`.
std::vector<uint8_t> DirfMessage(int slot, bool forward, bool f0, int f1to4);
// F5..F8 in bits 0 to 3 of `f5to8`.
std::vector<uint8_t> SoundMessage(int slot, int f5to8);
std::vector<uint8_t> SwitchMessage(int address, int outputFlag, bool on);

// A speed step as a LocoNet speed (1 is the emergency stop, so moving starts at 2).
int LoconetSpeedOfStep(int step, int decoderType);
// A reported LocoNet speed as a step of a loco with `speedSteps` steps.
int StepOfLoconetSpeed(int speed, int speedSteps);

// A switch request's two data bytes.
struct SwitchReport {
    int address = 0;  // 0-based
    bool on = false;
    int state = 0;       // bit 5 of the second byte
    int outputFlag = 0;  // 1 when bit 5 is clear
};
SwitchReport DecodeSwitch(uint8_t sw1, uint8_t sw2);

// An input report's two data bytes: the input number counted from 0.
struct InputReport {
    int input = 0;
    bool on = false;
};
InputReport DecodeInput(uint8_t in1, uint8_t in2);

// What the framer let go of, with the reason for the log.
struct DroppedBytes {
    std::vector<uint8_t> bytes;
    const char* reason = "";
};

struct FeedResult {
    std::vector<std::vector<uint8_t>> messages;
    std::vector<DroppedBytes> dropped;
};

// Cuts the received byte stream into whole messages with a valid checksum. A byte with bit 7
// set always starts a new message, so a cut or damaged message costs only itself; data bytes
// outside a message and messages with a bad checksum or an impossible length are dropped. A
// message may arrive split across any number of reads. One reader thread.
class Framer {
  public:
    FeedResult Feed(const uint8_t* bytes, size_t count);

  private:
    void DropPartial(FeedResult& result, const char* reason);

    std::vector<uint8_t> partial_;
    size_t expected_ = 0;  // 0 while the length byte has not come
    std::vector<uint8_t> garbage_;
};

// " 0x82 0x7D" for the log lines.
std::string HexBytes(const uint8_t* bytes, size_t count);

}  // namespace loconet
