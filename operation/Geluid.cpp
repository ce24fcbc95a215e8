/*
 * Keeps numbered sound entries as sorted text, finds them by number or selection, and moves the
 * list and the selection to and from binary streams. An entry's number exists only inside its
 * text, so lookups parse it back out. Methods that touch the entries lock once and leave the
 * insertion to InsertSorted, which takes no lock, because the mutex cannot be locked twice by one
 * thread. Reading has two steps: a stage fills local data, then the step it returns installs that
 * data under the lock. The list's step clears the selection, so the run state has to be staged and
 * applied after it.
 */
#include "operation/Geluid.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "model/MessageBoxes.h"
#include "platform/BinaryFile.h"
#include "platform/Cp1252.h"

namespace {

// The sound window's list sorts without regard to case.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    // The characters are taken as unsigned because std::tolower is undefined for negative values,
    // which UTF-8 bytes can be in a signed char.
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

// A 32-bit length n and n bytes of Windows-1252 text followed by a zero byte.
bool ReadEntry(BinaryReader& in, std::string& entry) {
    int32_t length = 0;
    if (!in.Read(length)) return false;
    if (length < 0 || length > SoundList::MaxEntryLength) return in.Fail();
    std::string bytes(static_cast<size_t>(length), '\0');
    if (!in.ReadBytes(bytes.data(), bytes.size()) || !in.Skip(1)) return false;
    entry = Cp1252ToUtf8(bytes);
    return true;
}

}  // namespace

// Number 7 gives "  7 : path". A space sorts before the digits, so the padding makes text order
// equal number order: "  7" stands before " 12".
std::string SoundList::FormatEntry(int number, const std::string& path) {
    return FormatText("%3d : %s", number, path.c_str());
}

// atoi skips the padding, so "  7 : a.wav" gives 7.
int SoundList::EntryNumber(const std::string& entry) {
    return std::atoi(entry.substr(0, 3).c_str());
}

// The search stops at the first separator, so a later ": " inside the path stays part of the path.
std::string SoundList::EntryPath(const std::string& entry) {
    const size_t separator = entry.find(": ");
    return separator == std::string::npos ? std::string() : entry.substr(separator + 2);
}

int SoundList::InsertSorted(std::vector<std::string>& entries, const std::string& entry) {
    // upper_bound lands behind entries that compare equal, so duplicates keep the order in which
    // they were added.
    const auto at = std::upper_bound(entries.begin(), entries.end(), entry, LessIgnoringCase);
    // The index is taken before inserting: the insert may move the entries.
    const auto index = at - entries.begin();
    entries.insert(at, entry);
    return static_cast<int>(index);
}

void SoundList::Clear() {
    std::lock_guard lock(lock_);
    entries_.clear();
    selected_ = -1;
}

int SoundList::Add(const std::string& entry) {
    std::lock_guard lock(lock_);
    // UTF-8 is never shorter than its Windows-1252 form.
    if (static_cast<int>(entries_.size()) >= MaxEntries ||
        entry.size() > static_cast<size_t>(MaxEntryLength))
        return -1;
    return InsertSorted(entries_, entry);
}

int SoundList::AddWithFreeNumber(const std::string& path) {
    std::lock_guard lock(lock_);
    int number = 1;
    // Searched again from the start after each number found taken.
    for (size_t i = 0; i < entries_.size() && number <= HighestNumber; ++i) {
        if (EntryNumber(entries_[i]) == number) {
            ++number;
            // The loop's ++i wraps this back to 0. With numbers 2, 1 and 3 in list order, 1 is
            // found taken, then 2, then 3, and the last pass ends with 4 free.
            i = static_cast<size_t>(-1);
        }
    }
    const std::string entry = FormatEntry(number, path);
    if (number > HighestNumber || static_cast<int>(entries_.size()) >= MaxEntries ||
        entry.size() > static_cast<size_t>(MaxEntryLength))
        return -1;
    return InsertSorted(entries_, entry);
}

void SoundList::Remove(int index) {
    std::lock_guard lock(lock_);
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    entries_.erase(entries_.begin() + index);
    if (selected_ >= static_cast<int>(entries_.size())) selected_ = -1;
}

std::vector<std::string> SoundList::Entries() const {
    std::lock_guard lock(lock_);
    return entries_;
}

int SoundList::Count() const {
    std::lock_guard lock(lock_);
    return static_cast<int>(entries_.size());
}

std::optional<std::string> SoundList::FindPathOfNumber(int n) const {
    std::lock_guard lock(lock_);
    for (const std::string& entry : entries_) {
        if (EntryNumber(entry) == n + 1) return EntryPath(entry);
    }
    return std::nullopt;
}

std::optional<std::string> SoundList::SelectedPath() const {
    std::lock_guard lock(lock_);
    if (selected_ < 0 || selected_ >= static_cast<int>(entries_.size())) return std::nullopt;
    return EntryPath(entries_[selected_]);
}

int SoundList::SelectedIndex() const {
    std::lock_guard lock(lock_);
    return selected_;
}

void SoundList::SetSelectedIndex(int index) {
    std::lock_guard lock(lock_);
    selected_ = index >= 0 && index < static_cast<int>(entries_.size()) ? index : -1;
}

CommitStep SoundList::StageSoundList(BinaryReader& in, int layoutVersion) {
    int32_t count = 0;
    if (!in.Read(count)) return {};
    if (count < 0 || count > MaxEntries) {
        in.Fail();
        return {};
    }
    const bool barePaths = layoutVersion < NumberedEntriesVersion;
    if (barePaths && !in.Skip(4)) return {};
    // Entries collect in a local list, so a failure halfway returns an empty step and leaves
    // entries_ untouched.
    std::vector<std::string> read;
    for (int i = 0; i < count; ++i) {
        in.MarkRecord(i);
        std::string entry;
        if (!ReadEntry(in, entry)) return {};
        // A bare path is numbered by its place in the file: the third one read becomes "  3 :
        // path".
        InsertSorted(read, barePaths ? FormatEntry(i + 1, entry) : entry);
    }
    in.MarkRecord(-1);
    return [this, read = std::move(read)] {
        std::lock_guard lock(lock_);
        entries_ = read;
        selected_ = -1;
    };
}

void SoundList::WriteSoundList(BinaryWriter& out) const {
    std::lock_guard lock(lock_);
    out.Write(static_cast<int32_t>(entries_.size()));
    for (const std::string& entry : entries_) {
        // The length written is that of the converted text, which can be shorter than the UTF-8
        // entry; ReadEntry counts the same bytes.
        const std::string bytes = Utf8ToCp1252(entry);
        out.Write(static_cast<int32_t>(bytes.size()));
        out.WriteBytes(bytes.data(), bytes.size());
        out.Write(uint8_t{0});
    }
}

CommitStep SoundList::StageRunState(BinaryReader& in) {
    int16_t index = 0;
    if (!in.Read(index)) return {};
    // The index is checked against the list as it stands now, not as it will be when the step
    // runs.
    if (index < -1 || index >= static_cast<int>(Count())) {
        in.Fail();
        return {};
    }
    return [this, index] {
        std::lock_guard lock(lock_);
        selected_ = index;
    };
}

void SoundList::WriteRunState(BinaryWriter& out) const {
    std::lock_guard lock(lock_);
    out.Write(static_cast<int16_t>(selected_));
}
