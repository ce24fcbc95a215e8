#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;
class TurnoutCommandStation;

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

// The moves SetTarget starts.
enum TurntableMove : int {
    TURNTABLE_GO_TO = 0,    // to a position
    TURNTABLE_HALF_TURN = 1,
    TURNTABLE_STEP_DOWN = 2,
    TURNTABLE_STEP_UP = 3,
};

// What the turntable's notification tells its window, as bits.
enum TurntableChange : int {
    TURNTABLE_COMMANDED = 1,  // a move began: the buttons wait for the arrival
    TURNTABLE_STEPPED = 2,    // the bridge moved one position
    TURNTABLE_ARRIVED = 4,    // the bridge stands at its target
};

// One of the 48 connection slots around the pit.
struct TurntableConnection {
    uint8_t Present = 0;  // 1: a track joins here
    uint8_t Number = 0;   // the present slots numbered 0, 1, 2 ... at reset
    bool operator==(const TurntableConnection&) const = default;
};

// The layout's one turntable: which connections exist, the bridge's shown position and its
// target, and the two commands waiting for the decoder. Position p serves slots p and p + 24.
//
// Every command-station thread steps it and the window sets its moves: one lock serialises
// them, and a command is taken out under it and sent after it, so it goes out once and a slow
// driver holds up no other station. The window hears of moves only through the posted
// turntable notification.
class DRAAISCHIJF {
  public:
    static constexpr int ConnectionCount = 48;
    static constexpr int PositionCount = 24;
    static constexpr int32_t DefaultBaseAddress = 225;
    static constexpr int StepIntervalMs = 1000;
    static constexpr int PulseMs = 100;
    // What Tick returns for a command that went out with result 0.
    static constexpr int CommandSent = 769;

    DRAAISCHIJF() { Clear(); }

    // New layout: every slot absent, slot i numbered i + 1.
    void Clear();
    // Start of operation: base address 225, the present slots numbered in slot order, the
    // bridge's target its position.
    void Reset();

    // Any thread.
    int Position() const;
    int Target() const;
    bool IsMoving() const;
    int BaseAddress() const { return baseAddress_; }
    bool HasConnections() const { return hasConnections_ != 0; }
    TurntableCommand PendingCommand() const;
    TurntableCommand QueuedCommand() const;
    // Slot 0..47; false and 0 outside.
    bool IsPresent(int slot) const;
    int SlotNumber(int slot) const;
    // The edit-mode click on a slot.
    void TogglePresent(int slot);

    // Starts a move (TurntableMove); `n` is the position of TURNTABLE_GO_TO. A step is taken
    // only a StepIntervalMs after the last one. True when commands wait to be sent. `now`:
    // millisecond clock. GUI thread.
    bool SetTarget(int kind, int n, int64_t now);
    // A command-station thread's step: the bridge moves one position per StepIntervalMs
    // towards its target, and with `send` the next command goes out through `station`, the
    // default turnout station (dropped while it is not connected). 0 when nothing was sent,
    // else the driver's result, CommandSent for 0. Nothing at all without connections.
    int Tick(int64_t now, bool send, TurnoutCommandStation* station);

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
    bool ServesPosition(int position) const {
        return connections_[position].Present || connections_[position + PositionCount].Present;
    }
    // The position an interval step reaches: the next served one, or where the bridge stands.
    int NextServedPosition(bool up) const;
    // The decoder's command for a position's output; none while neither of its slots exists.
    TurntableCommand PositionCommand(int position) const;
    TurntableCommand Command(int addressOffset, bool flag) const;

    mutable std::mutex lock_;
    // Held from taking a command to its sending, so that the station threads that tick the
    // turntable send its commands in their order. Taken before lock_.
    std::mutex sendLock_;
    bool moving_ = false;  // a move was commanded and the bridge has not yet arrived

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
