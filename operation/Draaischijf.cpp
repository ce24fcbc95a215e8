/*
 * Models a turntable bridge with 24 positions and turns its moves into turnout commands for a
 * decoder. SetTarget fixes the target, the counting direction and up to two commands; Tick then
 * advances the shown position once per interval and, when asked to send, takes out one command.
 * The shown position follows the clock alone, with no feedback from the decoder. Reset has to
 * follow changes to the connections, since it numbers them and sets the flag without which Tick
 * does nothing. Notifications and driver calls are made after lock_ is released.
 */
#include "operation/Draaischijf.h"

#include "model/Notifications.h"
#include "model/TurnoutInterfaces.h"
#include "platform/BinaryFile.h"

namespace {

// Decoder addresses after the base address.
constexpr int HalfTurnOffset = 1;
constexpr int StepOffset = 2;
constexpr int DirectionOffset = 3;
constexpr int FirstPositionOffset = 4;
// A position further than this counts down; the shorter way, 12 either way down.
constexpr int HalfWay = 12;

// Milliseconds since `then` on the 32-bit clock the station threads pass, across its wrap.
int32_t Since(int64_t now, int32_t then) {
    // Unsigned subtraction wraps modulo 2^32, so a step at -10 and a clock now at 5 give 15 ms.
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

}  // namespace

void DRAAISCHIJF::Clear() {
    const std::lock_guard lock(lock_);
    for (int slot = 0; slot < ConnectionCount; ++slot)
        connections_[slot] = {0, static_cast<uint8_t>(slot + 1)};
}

void DRAAISCHIJF::Reset() {
    const std::lock_guard lock(lock_);
    baseAddress_ = DefaultBaseAddress;
    uint8_t number = 0;
    for (TurntableConnection& connection : connections_) {
        // Present slots 3, 10 and 30 get the numbers 0, 1 and 2. An absent slot keeps its old
        // number, which PositionCommand does not use.
        if (connection.Present) connection.Number = number++;
    }
    hasConnections_ = number > 0 ? 1 : 0;
    target_ = position_;
    moving_ = false;
}

int DRAAISCHIJF::Position() const {
    const std::lock_guard lock(lock_);
    return position_;
}

int DRAAISCHIJF::Target() const {
    const std::lock_guard lock(lock_);
    return target_;
}

bool DRAAISCHIJF::IsMoving() const {
    const std::lock_guard lock(lock_);
    return moving_;
}

TurntableCommand DRAAISCHIJF::PendingCommand() const {
    const std::lock_guard lock(lock_);
    return pending_;
}

TurntableCommand DRAAISCHIJF::QueuedCommand() const {
    const std::lock_guard lock(lock_);
    return queued_;
}

TurntableCommand DRAAISCHIJF::Command(int addressOffset, bool flag) const {
    return {static_cast<uint8_t>(flag ? TURNTABLE_SWITCH_FLAG1 : TURNTABLE_SWITCH_FLAG0),
            static_cast<uint8_t>(baseAddress_ + addressOffset)};
}

TurntableCommand DRAAISCHIJF::PositionCommand(int position) const {
    // The slot at this end of the bridge, else the one opposite, so the number is current.
    const TurntableConnection* slot = connections_[position].Present ? &connections_[position]
                                      : connections_[position + PositionCount].Present
                                          ? &connections_[position + PositionCount]
                                          : nullptr;
    if (!slot) return TurntableCommand();
    const int k = slot->Number;
    // Two numbers share an address and differ in the flag: with base 225, number 2 gives address
    // 230 with flag 1, and number 3 gives 230 with flag 0. The highest number, 47, gives 252,
    // which still fits the byte.
    return Command(FirstPositionOffset + k / 2, k % 2 == 0);
}

int DRAAISCHIJF::NextServedPosition(bool up) const {
    for (int distance = 1; distance < PositionCount; ++distance) {
        // Going down adds 24 minus the distance, so the remainder is never taken of a negative
        // value: 3 down from 2 is (2 + 21) % 24 = 23.
        const int position = (position_ + (up ? distance : PositionCount - distance)) % PositionCount;
        if (ServesPosition(position)) return position;
    }
    return position_;
}

bool DRAAISCHIJF::SetTarget(int kind, int n, int64_t now) {
    {
        const std::lock_guard lock(lock_);
        switch (kind) {
            case TURNTABLE_GO_TO: {
                // The second remainder brings negative input into range: -1 becomes 23.
                target_ = ((n % PositionCount) + PositionCount) % PositionCount;
                const int d = position_ - target_;
                // From 20 to 2, d is 18 and the bridge counts up through 23 and 0 in 6 steps; from
                // 2 to 20, d is -18 and it counts down in 6.
                stepUp_ = d > HalfWay || (d >= -(HalfWay - 1) && d < 0) ? 1 : 0;
                pending_ = Command(DirectionOffset, stepUp_ != 0);
                queued_ = PositionCommand(target_);
                break;
            }
            case TURNTABLE_HALF_TURN:
                pending_ = Command(HalfTurnOffset, false);
                queued_ = TurntableCommand();
                // Lies outside 0..23 on purpose, since a target equal to the position would count
                // as arrived. From position 5 the target is 29; the first step in Tick goes to 4
                // and wraps the target to 5, leaving 23 steps.
                target_ = position_ + PositionCount;
                stepUp_ = 0;
                break;
            case TURNTABLE_STEP_DOWN:
            case TURNTABLE_STEP_UP: {
                if (Since(now, lastStepTime_) < StepIntervalMs) return false;
                const bool up = kind == TURNTABLE_STEP_UP;
                target_ = NextServedPosition(up);
                pending_ = Command(StepOffset, up);
                queued_ = {TURNTABLE_OFF, 0};
                // Restarts the interval, so the bridge's first shown step and the next step
                // command both wait a full second.
                lastStepTime_ = static_cast<int32_t>(now);
                stepUp_ = up ? 1 : 0;
                break;
            }
            default:
                return false;
        }
        moving_ = true;
    }
    PostTurntableChanged(TURNTABLE_COMMANDED);
    return true;
}

int DRAAISCHIJF::Tick(int64_t now, bool send, TurnoutCommandStation* station) {
    int changes = 0;
    TurntableCommand command;
    std::unique_lock sending(sendLock_, std::defer_lock);
    if (send) sending.lock();
    {
        const std::lock_guard lock(lock_);
        if (hasConnections_ == 0) return 0;
        if (Since(now, lastStepTime_) >= StepIntervalMs) {
            if (position_ == target_) {
                // Reached an interval after the last step, as each step renews lastStepTime_.
                // moving_ limits the report to one per move.
                if (moving_) changes |= TURNTABLE_ARRIVED;
                moving_ = false;
            } else {
                position_ = (position_ + (stepUp_ ? 1 : PositionCount - 1)) % PositionCount;
                target_ %= PositionCount;
                lastStepTime_ = static_cast<int32_t>(now);
                changes |= TURNTABLE_STEPPED;
            }
        }
        if (send && pending_.Kind != TURNTABLE_NONE) {
            command = pending_;
            // The second command moves up for a later sending tick, so the direction goes out
            // before the position, and a step before its off command.
            pending_ = queued_;
            queued_ = TurntableCommand();
        }
    }
    if (changes != 0) PostTurntableChanged(changes);
    if (command.Kind == TURNTABLE_NONE || station == nullptr) return 0;
    int result = 0;
    if (command.Kind == TURNTABLE_OFF) {
        station->SendTurnoutOff();
    } else {
        result = station->SendTurnoutCommand(command.Address, 0,
                                             command.Kind == TURNTABLE_SWITCH_FLAG1, 0, PulseMs, 0);
    }
    // Switching off yields no result here and so also counts as sent; 0 is kept for nothing sent.
    return result == 0 ? CommandSent : result;
}

bool DRAAISCHIJF::IsPresent(int slot) const {
    return ValidSlot(slot) && connections_[slot].Present != 0;
}

int DRAAISCHIJF::SlotNumber(int slot) const {
    return ValidSlot(slot) ? connections_[slot].Number : 0;
}

void DRAAISCHIJF::TogglePresent(int slot) {
    const std::lock_guard lock(lock_);
    if (ValidSlot(slot)) connections_[slot].Present ^= 1;
}

CommitStep DRAAISCHIJF::StageLayoutSection(BinaryReader& in, int /*layoutVersion*/) {
    std::array<uint8_t, ConnectionCount> present{};
    if (!in.ReadBytes(present.data(), present.size())) return {};
    for (uint8_t flag : present) {
        if (flag > 1) {
            in.Fail();
            return {};
        }
    }
    return [this, present] {
        const std::lock_guard lock(lock_);
        for (int slot = 0; slot < ConnectionCount; ++slot)
            connections_[slot].Present = present[slot];
    };
}

void DRAAISCHIJF::WriteLayoutSection(BinaryWriter& out) const {
    for (const TurntableConnection& connection : connections_)
        out.Write(connection.Present);
}

CommitStep DRAAISCHIJF::StageRunState(BinaryReader& in) {
    int32_t position = 0;
    if (!in.Read(position)) return {};
    // The position indexes connections_, also at position + 24, so a value above 23 would read
    // past the 48 slots.
    if (position < 0 || position >= PositionCount) {
        in.Fail();
        return {};
    }
    return [this, position] {
        const std::lock_guard lock(lock_);
        position_ = position;
    };
}

void DRAAISCHIJF::WriteRunState(BinaryWriter& out) const {
    out.Write(position_);
}
