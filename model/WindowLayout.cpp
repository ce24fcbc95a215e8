/*
 * Writes and reads the window section where no windows exist: an entry count, the entries, three
 * key bytes and an eight-byte time. Reading skips each entry by the size of its kind and returns a
 * step that stores the keys, so a section that breaks off changes nothing.
 */
#include "model/WindowLayout.h"

#include <chrono>

#include "platform/BinaryFile.h"

namespace {

// Days since 30 December 1899, the fraction the time of day.
double DaysSince1899() {
    using namespace std::chrono;
    constexpr double SecondsPerDay = 86400.0;
    constexpr double DaysFrom1899To1970 = 25569.0;
    const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return DaysFrom1899To1970 + seconds / SecondsPerDay;
}

}  // namespace

// Has to match the stored bytes exactly, as the reader finds the next entry by it; a loco entry
// takes 5 bytes from version 12 on, 4 before.
int WindowKindDataSize(int kind, int runStateVersion) {
    switch (kind) {
        case WINDOW_TRACK:
            return 4 * 2;
        case WINDOW_LOCO:
            return runStateVersion >= 12 ? 4 + 1 : 4;
        case WINDOW_SIGNAL_BOX:
            return 2 + 100;
        default:
            return 0;
    }
}

void WriteWindowLayoutTail(BinaryWriter& out, const std::array<uint8_t, 3>& keys) {
    for (uint8_t key : keys)
        out.Write(key);
    out.Write(DaysSince1899());
}

bool ReadWindowLayoutTail(BinaryReader& in, std::array<uint8_t, 3>& keys) {
    std::array<uint8_t, 3> read{};
    for (uint8_t& key : read) {
        if (!in.Read(key)) return false;
    }
    if (!in.Skip(8)) return false;
    keys = read;
    return true;
}

void NoWindowLayout::WriteWindowLayout(BinaryWriter& out) {
    out.Write(int16_t{0});
    WriteWindowLayoutTail(out, keys_);
}

CommitStep NoWindowLayout::StageWindowLayout(BinaryReader& in, int runStateVersion) {
    int16_t count = 0;
    if (!in.Read(count)) return {};
    for (int entry = 0; entry < count; ++entry) {
        in.MarkRecord(entry);
        uint8_t kind = 0;
        if (!in.Skip(4 * 2) || !in.Read(kind)) return {};
        if (!in.Skip(static_cast<size_t>(WindowKindDataSize(kind, runStateVersion)))) return {};
    }
    in.MarkRecord(-1);
    std::array<uint8_t, 3> keys{};
    if (!ReadWindowLayoutTail(in, keys)) return {};
    // The step holds this object's address, so it has to run while the object lives.
    return [this, keys] { keys_ = keys; };
}
