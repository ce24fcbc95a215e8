#include "operation/Draaischijf.h"

#include "platform/BinaryFile.h"

void DRAAISCHIJF::Clear() {
    for (int slot = 0; slot < ConnectionCount; ++slot)
        connections_[slot] = {0, static_cast<uint8_t>(slot + 1)};
}

void DRAAISCHIJF::Reset() {
    baseAddress_ = DefaultBaseAddress;
    uint8_t number = 0;
    for (TurntableConnection& connection : connections_) {
        if (connection.Present) connection.Number = number++;
    }
    hasConnections_ = number > 0 ? 1 : 0;
    target_ = position_;
}

bool DRAAISCHIJF::IsPresent(int slot) const {
    return ValidSlot(slot) && connections_[slot].Present != 0;
}

int DRAAISCHIJF::SlotNumber(int slot) const {
    return ValidSlot(slot) ? connections_[slot].Number : 0;
}

void DRAAISCHIJF::TogglePresent(int slot) {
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
    if (position < 0 || position >= PositionCount) {
        in.Fail();
        return {};
    }
    return [this, position] { position_ = position; };
}

void DRAAISCHIJF::WriteRunState(BinaryWriter& out) const {
    out.Write(position_);
}
