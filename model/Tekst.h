#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// The free texts written on the track plan: 200 slots, an empty one is free. A track cell of
// a text kind names its slot. GUI thread only.
class TTeksten {
  public:
    static constexpr int SlotCount = 200;
    // The longest text the layout file carries, in characters.
    static constexpr size_t MaxTextLength = 79;
    // AddText's failures.
    static constexpr int AllSlotsUsed = -1;
    static constexpr int TextTooLong = -2;

    TTeksten() = default;

    void Clear();
    void ClearText(int slot);
    // The first free slot takes the text; AllSlotsUsed or TextTooLong when it cannot.
    int AddText(const std::string& text);
    // The text of a slot; empty outside 0 to 199.
    const std::string& GetText(int slot) const;
    // False, changing nothing, for a slot outside 0 to 199 or a text too long for the file.
    bool SetText(int slot, const std::string& text);
    static bool FitsInFile(const std::string& text);

    // The layout file's text section. A short read or a length above 79 fails and leaves
    // every slot unchanged.
    CommitStep StageLayoutSection(BinaryReader& in, int layoutVersion);
    bool ReadLayoutSection(BinaryReader& in, int layoutVersion) {
        return CommitStaged(StageLayoutSection(in, layoutVersion));
    }
    void WriteLayoutSection(BinaryWriter& out) const;

  private:
    std::array<std::string, SlotCount> slots_;
};
