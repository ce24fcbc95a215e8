#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "model/LayoutNumbers.h"
#include "model/SensorListeners.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// Where the decoded train numbers go.
struct Td88Targets {
    // The loco whose 32-bit identification this is; -1 for none.
    std::function<int(uint32_t id)> findLocoById;
    // The block store's train-number setter, with the caller's tag.
    std::function<void(int block, int trainNumber, const char* tag)> setTrainNumber;
};

// One TD-88 channel: the block it reports for and the identification being assembled.
struct Td88Channel {
    int16_t Block = -1;
    int16_t Counter = 0;  // bytes of the current value received in order, 0..4
    uint32_t Value = 0;   // the first byte received is the most significant
    uint32_t LastValue = 0;
    bool operator==(const Td88Channel&) const = default;
};

// LDT TD-88 train-number modules put loco identifications into the feedback stream through
// two feedback bytes: a control byte (bits 3..7 the channel, bits 0..1 the byte's position)
// and a data byte. Decoding runs on the thread that refreshes the sensors; the settings are
// written whole from the GUI thread.
class TD88 : public SensorByteDecoder {
  public:
    static constexpr int ChannelCount = 32;
    // The last start bit whose two bytes lie within the feedback bytes.
    static constexpr int LastDecodableStartBit = SensorCount - 2 * 8;
    static constexpr const char* Tag = "TD88.Invoer";

    TD88() { Clear(); }

    void SetTargets(Td88Targets targets) { targets_ = std::move(targets); }

    // New layout: input off, start bit 0.
    void Clear();
    // Start of operation: every channel cleared, then each block whose detector number is
    // below 32 becomes the block of that channel.
    void Reset(const std::function<int(int block)>& detectorIdOfBlock);

    bool IsEnabled() const { return enabled_ != 0; }
    int StartBit() const { return startBit_; }
    void SetEnabled(bool on) { enabled_ = on ? 1 : 0; }
    // The window's input, rounded toward zero to a multiple of 8.
    void SetStartBit(int bit) { startBit_ = static_cast<int16_t>(bit / 8 * 8); }
    // Channel c modulo 32.
    const Td88Channel& Channel(int c) const { return channels_[c & (ChannelCount - 1)]; }

    void DecodeSensorBytes(const unsigned char* bytes, int count) override;

    // Layout section: the enabled flag and the start bit. A flag other than 0 or 1, or a start
    // bit that is no multiple of 8 within the sensors, refuses it.
    CommitStep StageLayoutSection(BinaryReader& in, int layoutVersion);
    bool ReadLayoutSection(BinaryReader& in, int layoutVersion) {
        return CommitStaged(StageLayoutSection(in, layoutVersion));
    }
    void WriteLayoutSection(BinaryWriter& out) const;

  private:
    void PassOn(Td88Channel& channel);

    uint8_t enabled_ = 0;
    int16_t startBit_ = 0;
    std::array<Td88Channel, ChannelCount> channels_;
    int lastControl_ = -1;  // none seen yet
    Td88Targets targets_;
};
