#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/BinaryFile.h"

// What the fuzz targets share: the entry point, the checks that end a run on a broken
// invariant, a temporary folder for readers that take a file name, and the round trip of a
// store's section.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// Ends the run with the message when the condition does not hold; libFuzzer keeps the input.
void Require(bool condition, const char* what);

// Counts the inputs a reader accepted, so that the replay can insist on its seeds.
void CountAccepted();
int AcceptedCount();

std::vector<uint8_t> Bytes(const uint8_t* data, size_t size);

// A folder of this process's own, created on first use and removed when the process ends.
const std::filesystem::path& Folder();
// Puts the bytes into the named file of the folder and gives its path.
std::string PutFile(const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> FileBytes(const std::string& path);

// The file versions a reader may be handed: the first input byte picks one of them, so
// that the seeds begin with `Current - Oldest`.
struct VersionRange {
    int Oldest;
    int Current;
    int Pick(uint8_t byte) const { return Oldest + byte % (Current - Oldest + 1); }
    uint8_t CurrentByte() const { return static_cast<uint8_t>(Current - Oldest); }
};

// A store's section: its writer and its reader.
struct Section {
    std::function<void(BinaryWriter&)> write;
    std::function<bool(BinaryReader&, int version)> read;
};

std::vector<uint8_t> Written(const Section& section);

// The window-layout section of the run-state file ends in the time it was written.
inline constexpr size_t TimeStampSize = 8;

// Reads the input after its version byte. A refused section must leave the store as it was;
// an accepted one must read back from what it writes, and then write the same bytes again.
void CheckSection(const Section& section, VersionRange versions, const uint8_t* data,
                  size_t size);

}  // namespace fuzz
