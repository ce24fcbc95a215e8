/*
 * Keeps a fixed table of marker slots in which an x of -1 means free. A cell's index holds the
 * slot in its low 14 bits and the directions the marker extends in above them, so Remove and
 * GetRect mask the index first, while Get takes a plain slot.
 */
#include "model/Markers.h"

#include "platform/BinaryFile.h"

MarkerTable Markers;

namespace {

bool IsSlot(int slot) {
    return slot >= 0 && slot < MarkerTable::SlotCount;
}

}  // namespace

void MarkerTable::Reset(bool restore) {
    if (!restore) slots_.fill(Slot{});
}

int MarkerTable::Add(int x, int y, int symbol) {
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (slots_[slot].x == -1) {
            slots_[slot] = {x, y, static_cast<int16_t>(symbol)};
            return slot;
        }
    }
    return -1;
}

bool MarkerTable::IsFull() const {
    for (const Slot& slot : slots_) {
        if (slot.x == -1) return false;
    }
    return true;
}

void MarkerTable::Remove(int index) {
    const int slot = index & SlotBits;
    if (IsSlot(slot)) slots_[slot] = Slot{};
}

int MarkerTable::Get(int slot, int& x, int& y) const {
    if (!IsSlot(slot)) return -1;
    x = slots_[slot].x;
    y = slots_[slot].y;
    return slots_[slot].symbol;
}

MarkerRect MarkerTable::GetRect(int index, int cellWidth, int cellHeight) const {
    const int slot = index & SlotBits;
    if (!IsSlot(slot)) return {};
    const int x = slots_[slot].x;
    const int y = slots_[slot].y;
    MarkerRect rect{x, y, x + cellWidth, y + cellHeight};
    // Index 0x4003 is slot 3 extending left: at x 100 with cells 20 wide it spans 80 to 100.
    if (index & ExtendsLeft) {
        rect.Left = x - cellWidth;
        rect.Right = x;
    }
    if (index & ExtendsUp) {
        rect.Top = y - cellHeight;
        rect.Bottom = y;
    }
    return rect;
}

CommitStep MarkerTable::StageRunState(BinaryReader& in, int runStateVersion) {
    // An old file is no error, so it gets a step that does nothing rather than the empty result of
    // a failed read.
    if (runStateVersion <= 10) return [] {};
    std::array<Slot, SlotCount> read;
    for (Slot& slot : read) {
        in.Read(slot.x);
        in.Read(slot.y);
        in.Read(slot.symbol);
    }
    if (!in.Ok()) return {};
    // The slots are captured by value because the local array is gone when the step runs.
    return [this, read] { slots_ = read; };
}

void MarkerTable::WriteRunState(BinaryWriter& out) const {
    // Free slots are written too, since StageRunState reads all 16 in this field order.
    for (const Slot& slot : slots_) {
        out.Write(slot.x);
        out.Write(slot.y);
        out.Write(slot.symbol);
    }
}
