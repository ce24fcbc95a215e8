#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// The layout's numbered sound files. Each entry is the text "%3d : %s", the number counted
// from 1 and the file's path; the list is kept sorted as the sound window shows it.
// The GUI thread changes the list; the worker threads look sounds up by number, so every
// access takes the list's lock.
class SoundList {
  public:
    static constexpr int MaxEntries = 1000;
    // The number field is three characters wide.
    static constexpr int HighestNumber = 999;
    static constexpr int MaxEntryLength = 8192;  // bytes on disk
    // Layout files before this version store bare paths after a spare word.
    static constexpr int NumberedEntriesVersion = 35;

    // "%3d : %s" with the 1-based number.
    static std::string FormatEntry(int number, const std::string& path);
    // The value of the first three characters; 0 when they hold no number.
    static int EntryNumber(const std::string& entry);
    // The text after the first ": "; empty without one.
    static std::string EntryPath(const std::string& entry);

    void Clear();
    // Inserts the entry in sorted order; returns its index, or -1 when the list is full or
    // the entry too long for the file.
    int Add(const std::string& entry);
    // Adds the path under the lowest number that no entry has; the new entry's index, or -1
    // when every number up to HighestNumber is taken or the entry does not fit.
    int AddWithFreeNumber(const std::string& path);
    void Remove(int index);
    std::vector<std::string> Entries() const;
    int Count() const;

    // The path of the first entry, in list order, numbered n + 1; none when no entry has it.
    std::optional<std::string> FindPathOfNumber(int n) const;
    // The path of the selected entry; none when none is selected.
    std::optional<std::string> SelectedPath() const;

    // -1: none selected.
    int SelectedIndex() const;
    void SetSelectedIndex(int index);

    // Layout section. A count or length out of range refuses it and keeps the list.
    CommitStep StageSoundList(BinaryReader& in, int layoutVersion);
    bool ReadSoundList(BinaryReader& in, int layoutVersion) {
        return CommitStaged(StageSoundList(in, layoutVersion));
    }
    void WriteSoundList(BinaryWriter& out) const;
    // Run-state section: the selected index.
    CommitStep StageRunState(BinaryReader& in);
    bool ReadRunState(BinaryReader& in) { return CommitStaged(StageRunState(in)); }
    void WriteRunState(BinaryWriter& out) const;

  private:
    // The index at which the entry now stands.
    static int InsertSorted(std::vector<std::string>& entries, const std::string& entry);

    mutable std::mutex lock_;
    std::vector<std::string> entries_;
    int selected_ = -1;
};
