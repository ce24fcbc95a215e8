#pragma once

#include <array>
#include <cstdint>

#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// The commands the turntable decoder is sent.
enum TurntableCommandKind : uint8_t {
    TURNTABLE_NONE = 0,
    TURNTABLE_SWITCH_FLAG0 = 1,  // switch with the decoder's first-output flag 0
    TURNTABLE_SWITCH_FLAG1 = 2,  // switch with the flag 1
    TURNTABLE_OFF = 3,           // switch the last output off
};

struct TurntableCommand {
    uint8_t Kind = TURNTABLE_NONE;
    uint8_t Address = 0;  // decoder address
    bool operator==(const TurntableCommand&) const = default;
};

// One of the 48 connection slots around the pit.
struct TurntableConnection {
    uint8_t Present = 0;  // 1: a track joins here
    uint8_t Number = 0;   // the present slots numbered 0, 1, 2 ... at reset
    bool operator==(const TurntableConnection&) const = default;
};

// The layout's one turntable: which connections exist, the bridge's shown position and its
// target, and the two commands waiting for the decoder. Position p serves slots p and p + 24.
class DRAAISCHIJF {
  public:
    static constexpr int ConnectionCount = 48;
    static constexpr int PositionCount = 24;
    static constexpr int32_t DefaultBaseAddress = 225;

    DRAAISCHIJF() { Clear(); }

    // New layout: every slot absent, slot i numbered i + 1.
    void Clear();
    // Start of operation: base address 225, the present slots numbered in slot order, the
    // bridge's target its position.
    void Reset();

    int Position() const { return position_; }
    int Target() const { return target_; }
    int BaseAddress() const { return baseAddress_; }
    bool HasConnections() const { return hasConnections_ != 0; }
    const TurntableCommand& PendingCommand() const { return pending_; }
    const TurntableCommand& QueuedCommand() const { return queued_; }
    // Slot 0..47; false and 0 outside.
    bool IsPresent(int slot) const;
    int SlotNumber(int slot) const;
    // The edit-mode click on a slot.
    void TogglePresent(int slot);

    // Layout section: the present flag of each slot. A flag other than 0 or 1 refuses it.
    CommitStep StageLayoutSection(BinaryReader& in, int layoutVersion);
    bool ReadLayoutSection(BinaryReader& in, int layoutVersion) {
        return CommitStaged(StageLayoutSection(in, layoutVersion));
    }
    void WriteLayoutSection(BinaryWriter& out) const;
    // Run-state section: the position.
    CommitStep StageRunState(BinaryReader& in);
    bool ReadRunState(BinaryReader& in) { return CommitStaged(StageRunState(in)); }
    void WriteRunState(BinaryWriter& out) const;

  private:
    static bool ValidSlot(int slot) { return slot >= 0 && slot < ConnectionCount; }

    int32_t position_ = 0;
    int32_t target_ = 0;
    // The bridge step's own state: layout time of the last step, and 1 when counting up.
    int32_t lastStepTime_ = 0;
    uint8_t stepUp_ = 0;
    int32_t baseAddress_ = DefaultBaseAddress;
    TurntableCommand pending_;
    TurntableCommand queued_;
    uint8_t hasConnections_ = 0;
    std::array<TurntableConnection, ConnectionCount> connections_;
};
