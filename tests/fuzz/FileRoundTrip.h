#pragma once

#include <functional>
#include <string>

// A store kept in a file of its own: how it writes that file, and how it reads it back.
namespace fuzz {

struct StoreFile {
    std::function<bool(const std::string& path)> write;
    std::function<bool(const std::string& path)> read;
};

// Reads the input from the named file of the folder. A refused file must leave the store
// writing what it wrote before; an accepted one must read back from what it writes, and then
// write the same bytes again.
void CheckStoreFile(const StoreFile& file, const std::string& name, const uint8_t* data,
                    size_t size);

}  // namespace fuzz
