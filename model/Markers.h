#pragma once

#include <array>
#include <cstdint>

#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

struct MarkerRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const MarkerRect&) const = default;
};

// The 16 panel markers the operator drops on the panel in operation, kept with the run state.
// A cell showing a marker keeps its slot in RunB with the placement flags below. GUI thread.
class MarkerTable {
  public:
    static constexpr int SlotCount = 16;
    static constexpr int SlotBits = 0x3FFF;
    // The marker extends to the left of its point, and upwards.
    static constexpr int ExtendsLeft = 0x4000;
    static constexpr int ExtendsUp = 0x8000;

    MarkerTable() { Reset(false); }

    // Frees every slot, unless the run state is restored.
    void Reset(bool restore);
    // The first free slot takes the marker: its point in the cell at 100 % zoom and its
    // symbol. -1 when all are used.
    int Add(int x, int y, int symbol);
    // Whether every slot holds a marker, so that Add would refuse the next one.
    bool IsFull() const;
    // Frees the slot of a cell's marker index; the placement flags are ignored.
    void Remove(int index);
    // The symbol and point of a slot; -1 for a slot outside 0 to 15.
    int Get(int slot, int& x, int& y) const;
    // The marker's rectangle for a cell size in pixels (the style's symbol size); empty for
    // an index whose slot is outside 0 to 15.
    MarkerRect GetRect(int index, int cellWidth, int cellHeight) const;

    // Run-state files of version 10 and older have no marker section: nothing is read.
    CommitStep StageRunState(BinaryReader& in, int runStateVersion);
    bool ReadRunState(BinaryReader& in, int runStateVersion) {
        return CommitStaged(StageRunState(in, runStateVersion));
    }
    void WriteRunState(BinaryWriter& out) const;

  private:
    struct Slot {
        int32_t x = -1;
        int32_t y = -1;
        int16_t symbol = 0;
    };

    std::array<Slot, SlotCount> slots_;
};

extern MarkerTable Markers;
