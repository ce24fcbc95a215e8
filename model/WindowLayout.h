#pragma once

#include <array>
#include <cstdint>

#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// The run-state file's first section: the arrangement of the main window's child windows and
// its group-key states. The main window writes and restores the windows; this part of it knows
// the section's form, so that a file can be read past it without windows.
class WindowLayoutSection {
  public:
    virtual ~WindowLayoutSection() = default;
    virtual void WriteWindowLayout(BinaryWriter& out) = 0;
    // Checks the whole section; no window changes before its step runs.
    virtual CommitStep StageWindowLayout(BinaryReader& in, int runStateVersion) = 0;
    bool ReadWindowLayout(BinaryReader& in, int runStateVersion) {
        return CommitStaged(StageWindowLayout(in, runStateVersion));
    }
};

// The window kinds of the section's entries.
enum WindowLayoutKind : uint8_t {
    WINDOW_OTHER = 0,
    WINDOW_TRACK = 1,
    WINDOW_LOCO = 2,
    WINDOW_CLOCK = 3,
    WINDOW_TURNTABLE = 4,
    WINDOW_SIGNAL_BOX = 5,
    WINDOW_TRAINS = 6,
    WINDOW_SENSOR_MONITOR = 7,
    WINDOW_LOCO_LIST = 8,
    WINDOW_MESSAGES = 9,
};

// The bytes of an entry's kind data after its kind; files before run-state version 12 keep a
// loco window's index without its stay-on-top flag.
int WindowKindDataSize(int kind, int runStateVersion);

// Writes the three key bytes and the reserved time stamp that end the section.
void WriteWindowLayoutTail(BinaryWriter& out, const std::array<uint8_t, 3>& keys);
bool ReadWindowLayoutTail(BinaryReader& in, std::array<uint8_t, 3>& keys);

// The section without windows: written with no entries, read by skipping the entries. The key
// bytes are kept from reading to writing.
class NoWindowLayout : public WindowLayoutSection {
  public:
    void WriteWindowLayout(BinaryWriter& out) override;
    CommitStep StageWindowLayout(BinaryReader& in, int runStateVersion) override;

    const std::array<uint8_t, 3>& Keys() const { return keys_; }

  private:
    std::array<uint8_t, 3> keys_{};
};
