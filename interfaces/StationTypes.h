#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The protocol family of a command-station product: which driver talks to it.
enum ProtocolFamily : uint8_t {
    FAMILY_NONE = 0,
    FAMILY_P50X = 3,
    FAMILY_ECOS = 6,
    FAMILY_PC_NETWORK = 7,
    FAMILY_XPRESSNET = 8,
    FAMILY_SELECTRIX = 9,
    FAMILY_HSI88 = 10,
    FAMILY_LOCONET = 13,
    FAMILY_MAERKLIN_CAN = 14,
    FAMILY_Z21 = 16,
    FAMILY_UCON = 18,
    FAMILY_BIDIB = 19,
};

// One product a command-station slot can hold. The type id is what the options store, so it
// is a fixed value, not the row's position.
struct StationTypeRecord {
    int32_t TypeId;
    const char* Name;
    ProtocolFamily Family;
    int16_t Subtype;        // the variant within the family's driver
    int32_t NetworkDevice;  // 1 when reached over IP instead of a serial port
};

// The fixed, read-only list of products, in the order the options dialog lists them. Any
// thread.
class StationTypeTable {
  public:
    static constexpr int RowCount = 35;
    // The name of a station whose family and subtype no row holds.
    static constexpr const char* UnknownName = "( - )";

    int16_t GetCount() const { return RowCount; }
    const StationTypeRecord& Row(int row) const { return rows_[row]; }

    // By type id, compared in its low 16 bits; an id no row holds counts as "keine".
    ProtocolFamily GetFamily(int16_t typeId) const { return ByTypeId(typeId).Family; }
    int16_t GetSubtype(int16_t typeId) const { return ByTypeId(typeId).Subtype; }
    bool IsNetworkDevice(int16_t typeId) const {
        return (ByTypeId(typeId).NetworkDevice & 0xFF) != 0;
    }

    // A running station keeps only its family and subtype, so products that share both are
    // known by the first such row: its name, else UnknownName, and its network flag.
    const char* NameOf(int family, int subtype) const;
    bool IsNetworkProduct(int family, int subtype) const;

  private:
    const StationTypeRecord& ByTypeId(int16_t typeId) const;
    const StationTypeRecord* FirstWith(int family, int subtype) const;

    static const std::array<StationTypeRecord, RowCount> rows_;
};

extern const StationTypeTable StationTypes;

// The accessory protocols' names, by the low byte of an accessory's protocol field.
constexpr int AccessoryProtocolCount = 5;
extern const std::array<const char*, AccessoryProtocolCount> AccessoryProtocolNames;
// The name for an accessory's protocol field; empty for a protocol without one.
std::string_view AccessoryProtocolName(int protocol);
