/*
 * Turns one input into a pass or an abort: a section is written, read from the input and written
 * again, and the byte images are compared through Require. Files go through one folder per
 * process, and the count of accepted inputs is kept for the whole process.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

int accepted = 0;

// Removed in the destructor, which runs at the normal end of the process; a crashed run
// leaves its folder for a look at the files.
struct ProcessFolder {
    std::filesystem::path path;
    ProcessFolder()
        : path(std::filesystem::temp_directory_path() /
               ("quorailix-fuzz-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~ProcessFolder() {
        // The overload with an error code reports a failed removal without throwing, which in a
        // destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

void CountAccepted() { ++accepted; }
int AcceptedCount() { return accepted; }

std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) {
    return size == 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + size);
}

const std::filesystem::path& Folder() {
    // Built on the first call, so a run that touches no file makes no folder.
    static const ProcessFolder folder;
    return folder.path;
}

std::string PutFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (Folder() / name).string();
    Require(SaveFileReplacing(path, bytes).Ok(), "the input file could not be written");
    return path;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    Require(ReadWholeFile(path, bytes) == 0, "a written file could not be read");
    return bytes;
}

std::vector<uint8_t> Written(const Section& section) {
    BinaryWriter out;
    section.write(out);
    return out.Bytes();
}

void CheckSection(const Section& section, VersionRange versions, const uint8_t* data,
                  size_t size) {
    if (size == 0) return;
    const std::vector<uint8_t> before = Written(section);
    BinaryReader in(Bytes(data + 1, size - 1));
    // With Oldest 3 and Current 5, a first byte of 7 picks 3 + 7 % 3 = 4. Bytes left over after
    // the section are not checked.
    if (!section.read(in, versions.Pick(data[0]))) {
        Require(Written(section) == before, "a refused section changed its store");
        return;
    }
    CountAccepted();
    const std::vector<uint8_t> after = Written(section);
    BinaryReader again(after);
    // The writer takes no version, so its output is read as the current one even when the input
    // was read as an older one.
    Require(section.read(again, versions.Current), "a written section is refused");
    Require(Written(section) == after, "a section reads back other than it was written");
}

}  // namespace fuzz
