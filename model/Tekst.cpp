/*
 * Holds a fixed array of texts and carries it to and from the layout file. AddText and SetText
 * measure a text in its one-byte form, so what WriteLayoutSection writes fits the limit that
 * StageLayoutSection reads with. Staging fills a separate array, and slots_ changes only when the
 * returned step runs.
 */
#include "model/Tekst.h"

#include <cstdint>

#include "platform/BinaryFile.h"
#include "platform/Cp1252.h"

namespace {

bool IsSlot(int slot) {
    return slot >= 0 && slot < TTeksten::SlotCount;
}

}  // namespace

void TTeksten::Clear() {
    for (std::string& text : slots_)
        text.clear();
}

void TTeksten::ClearText(int slot) {
    if (IsSlot(slot)) slots_[slot].clear();
}

// An empty text gets a slot number but leaves that slot free, so the next call returns the same
// one.
int TTeksten::AddText(const std::string& text) {
    if (!FitsInFile(text)) return TextTooLong;
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (slots_[slot].empty()) {
            slots_[slot] = text;
            return slot;
        }
    }
    return AllSlotsUsed;
}

const std::string& TTeksten::GetText(int slot) const {
    static const std::string none;
    return IsSlot(slot) ? slots_[slot] : none;
}

bool TTeksten::SetText(int slot, const std::string& text) {
    if (!IsSlot(slot) || !FitsInFile(text)) return false;
    slots_[slot] = text;
    return true;
}

bool TTeksten::FitsInFile(const std::string& text) {
    // One byte per character on disk.
    return Utf8ToCp1252(text).size() <= MaxTextLength;
}

CommitStep TTeksten::StageLayoutSection(BinaryReader& in, int /*layoutVersion*/) {
    int16_t count = 0;
    if (!in.Read(count)) return {};
    if (count < 0) {
        in.Fail();
        return {};
    }
    std::array<std::string, SlotCount> read;
    std::string text;
    for (int slot = 0; slot < count; ++slot) {
        in.MarkRecord(slot);
        if (!in.ReadCountedText(text, MaxTextLength, false)) return {};
        // Texts beyond slot 199 are still read, which takes the stream past them, and then
        // dropped. With a count below 200 the remaining slots become empty.
        if (slot < SlotCount) read[slot] = text;
    }
    in.MarkRecord(-1);
    return [this, read] { slots_ = read; };
}

void TTeksten::WriteLayoutSection(BinaryWriter& out) const {
    out.Write<int16_t>(SlotCount);
    for (const std::string& text : slots_)
        out.WriteCountedText(text, false);
}
