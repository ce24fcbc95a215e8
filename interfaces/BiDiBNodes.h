#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One entry of the BiDiB node table, indexed by the node's local bus address.
struct BiDiBNode {
    static constexpr uint8_t FreeAddress = 255;
    static constexpr int FeatureCount = 255;

    uint8_t Present = 0;  // known to be on the bus now
    uint8_t Address = FreeAddress;
    uint8_t SequenceNumber = 0;  // the number of the next message to the node
    int16_t SoftwareVersion = -1;
    int16_t FeaturesAnnounced = 0;
    // The system's accessory addresses and sensors (0-based) the node serves; empty while
    // last < first.
    int16_t FirstAccessory = 0;
    int16_t LastAccessory = -1;
    int16_t FirstSensor = 0;
    int16_t LastSensor = -1;
    // Unique-ID bytes 0 (class), 1 (class extension), 2 (vendor), a spare byte, 3..6.
    std::array<uint8_t, 8> IdentityKey{};
    std::array<uint8_t, FeatureCount> FeatureValues{};
    std::array<uint8_t, FeatureCount> FeatureReported{};

    uint8_t Class() const { return IdentityKey[0]; }
    bool HoldsNode() const { return Class() != 0; }
    bool HasClass(uint8_t bits) const { return (Class() & bits) != 0; }
    uint16_t ProductNumber() const {
        return static_cast<uint16_t>(IdentityKey[4] | IdentityKey[5] << 8);
    }
    bool ServesAccessory(int address) const {
        return address >= FirstAccessory && address <= LastAccessory;
    }
    // A feature the node reported with a value above 0.
    bool FeatureOn(uint8_t feature) const {
        return feature < FeatureCount && FeatureReported[feature] != 0 &&
               FeatureValues[feature] > 0;
    }
};

// The node table: entry 0 is the interface itself. Not thread-safe; its owner locks.
class BiDiBNodeTable {
  public:
    static constexpr int Size = 128;
    static constexpr size_t RecordBytes = 17;
    static constexpr size_t FileBytes = Size * RecordBytes;

    BiDiBNode& operator[](int address) { return nodes_[static_cast<size_t>(address)]; }
    const BiDiBNode& operator[](int address) const { return nodes_[static_cast<size_t>(address)]; }

    // A node reported at `address` with its 7-byte unique ID: its entry, with the settings it
    // was given, moves to the address; a different node that held the address is parked in
    // the first free entry.
    void PlaceNode(uint8_t address, std::span<const uint8_t, 7> uniqueId);

    // The node file's 128 records of 17 bytes, little-endian.
    std::vector<uint8_t> FileImage() const;
    // Takes the records of a whole file; EIO for bytes that are no node file (wrong size, or
    // an address field other than its entry's index or free), and then nothing changes.
    int TakeFileImage(std::span<const uint8_t> bytes);

  private:
    std::array<BiDiBNode, Size> nodes_{};
};

// The file of the node table: the layout file's name with ".bidib", else "Quorailix.bidib" in
// the options folder.
std::string BiDiBNodeFilePath(const std::string& layoutFileName);
// The layout file the connected BiDiB stations keep their node file beside; the layout owner
// names it when it opens or saves a layout, empty for none. Any thread.
void SetBiDiBLayoutFileName(const std::string& layoutFileName);
std::string BiDiBLayoutFileName();
// 0 or the system error number; a damaged file is EIO and leaves the table as it was.
int ReadBiDiBNodeFile(const std::string& path, BiDiBNodeTable& table);
// Written whole through a temporary file; 0 or the system error number.
int WriteBiDiBNodeFile(const std::string& path, const BiDiBNodeTable& table);
