/*
 * Keeps the BiDiB node table in step with the bus and with its file. PlaceNode finds a node by its
 * unique ID and moves its entry to the address just reported, so that accessory and sensor ranges
 * follow the hardware. FileImage and TakeFileImage turn the table into fixed-size records and
 * back, and the two file functions at the end add only the disk access. The layout name is global
 * state shared between threads and has its own lock.
 */
#include "interfaces/BiDiBNodes.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/BinaryFile.h"
#include "platform/Paths.h"

namespace {

// Bytes 3 to 6 of the ID land at 4 to 7, behind the spare byte; ProductNumber relies on this when
// it reads positions 4 and 5.
std::array<uint8_t, 8> IdentityKeyOf(std::span<const uint8_t, 7> uniqueId) {
    return {uniqueId[0], uniqueId[1], uniqueId[2], 0,
            uniqueId[3], uniqueId[4], uniqueId[5], uniqueId[6]};
}

// The spare byte plays no part in telling nodes apart.
bool SameNode(const std::array<uint8_t, 8>& a, const std::array<uint8_t, 8>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (i != 3 && a[i] != b[i]) return false;
    return true;
}

}  // namespace

void BiDiBNodeTable::PlaceNode(uint8_t address, std::span<const uint8_t, 7> uniqueId) {
    if (address >= Size) return;
    const std::array<uint8_t, 8> key = IdentityKeyOf(uniqueId);
    BiDiBNode& target = nodes_[address];
    int found = -1;
    for (int k = 0; k < Size && found < 0; ++k)
        if (nodes_[static_cast<size_t>(k)].HoldsNode() &&
            SameNode(nodes_[static_cast<size_t>(k)].IdentityKey, key))
            found = k;
    // A known node at a new address trades places with the entry there: stored at 5 and reported
    // at 2, entries 5 and 2 swap, so neither loses its settings.
    if (found >= 0 && found != address) {
        std::swap(nodes_[static_cast<size_t>(found)], target);
        nodes_[static_cast<size_t>(found)].Address = static_cast<uint8_t>(found);
    } else if (found < 0 && target.HoldsNode()) {
        for (int free = 0; free < Size; ++free) {
            BiDiBNode& parking = nodes_[static_cast<size_t>(free)];
            if (parking.HoldsNode()) continue;
            parking = target;
            parking.Address = static_cast<uint8_t>(free);
            parking.Present = 0;
            break;
        }
    }
    target.IdentityKey = key;
    target.Address = address;
    target.Present = 1;
}

std::vector<uint8_t> BiDiBNodeTable::FileImage() const {
    BinaryWriter writer;
    // One address byte, four 16-bit limits and 8 key bytes make the 17 bytes of a record;
    // TakeFileImage must read them in the same order.
    for (const BiDiBNode& node : nodes_) {
        writer.Write(node.Address);
        writer.Write(node.FirstAccessory);
        writer.Write(node.LastAccessory);
        writer.Write(node.FirstSensor);
        writer.Write(node.LastSensor);
        std::array<uint8_t, 8> key = node.IdentityKey;
        key[3] = 0;
        writer.WriteBytes(key.data(), key.size());
    }
    return writer.Bytes();
}

int BiDiBNodeTable::TakeFileImage(std::span<const uint8_t> bytes) {
    if (bytes.size() != FileBytes) return EIO;
    BinaryReader reader(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // Filled apart from nodes_, so a failed read changes nothing. The record has no Present field,
    // so every loaded node counts as absent until PlaceNode reports it.
    std::array<BiDiBNode, Size> read{};
    for (int index = 0; index < Size; ++index) {
        BiDiBNode& node = read[static_cast<size_t>(index)];
        reader.Read(node.Address);
        reader.Read(node.FirstAccessory);
        reader.Read(node.LastAccessory);
        reader.Read(node.FirstSensor);
        reader.Read(node.LastSensor);
        reader.ReadBytes(node.IdentityKey.data(), node.IdentityKey.size());
        // An entry that claims another entry's address cannot be placed: it is free.
        if (node.Address != index && node.Address != BiDiBNode::FreeAddress) node = BiDiBNode{};
    }
    if (!reader.Ok()) return EIO;
    nodes_ = read;
    return 0;
}

std::string BiDiBNodeFilePath(const std::string& layoutFileName) {
    // For example, "club/main.xyz" gives "club/main.bidib".
    if (!layoutFileName.empty())
        return std::filesystem::path(layoutFileName).replace_extension(".bidib").string();
    return OptionsFolder() + "/Quorailix.bidib";
}

namespace {

std::mutex layoutNameLock;
std::string layoutName;

}  // namespace

void SetBiDiBLayoutFileName(const std::string& layoutFileName) {
    std::lock_guard lock(layoutNameLock);
    layoutName = layoutFileName;
}

std::string BiDiBLayoutFileName() {
    std::lock_guard lock(layoutNameLock);
    return layoutName;
}

int ReadBiDiBNodeFile(const std::string& path, BiDiBNodeTable& table) {
    std::vector<uint8_t> bytes;
    const int error = ReadWholeFile(path, bytes);
    return error != 0 ? error : table.TakeFileImage(bytes);
}

int WriteBiDiBNodeFile(const std::string& path, const BiDiBNodeTable& table) {
    return SaveFileReplacing(path, table.FileImage()).error;
}
