/*
 * Compares a store's output before and after each read: the bytes written beforehand are the
 * measure for a refusal, those written after an accepted read the measure for the second pass.
 */
#include "FileRoundTrip.h"

#include "FuzzSupport.h"

namespace fuzz {

namespace {

std::vector<uint8_t> WrittenFile(const StoreFile& file, const std::string& path) {
    Require(file.write(path), "the store cannot write its file");
    return FileBytes(path);
}

}  // namespace

void CheckStoreFile(const StoreFile& file, const std::string& name, const uint8_t* data,
                    size_t size) {
    const std::string written = (Folder() / ("Written-" + name)).string();
    // Taken before PutFile runs: a store that writes through one fixed file would otherwise
    // overwrite the input.
    const std::vector<uint8_t> before = WrittenFile(file, written);
    if (!file.read(PutFile(name, Bytes(data, size)))) {
        Require(WrittenFile(file, written) == before, "a refused file changed its store");
        return;
    }
    CountAccepted();
    const std::vector<uint8_t> after = WrittenFile(file, written);
    Require(file.read(written), "a written file is refused");
    Require(WrittenFile(file, written) == after, "a file reads back other than it was written");
}

}  // namespace fuzz
