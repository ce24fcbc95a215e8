/*
 * Holds the fixed product list and searches it in two ways: by the stored type id, and by the
 * family and subtype a running station keeps. The type-id search yields row 0 when nothing
 * matches, the other a null pointer that its callers turn into a default. Accessory protocol names
 * are a separate array indexed by one byte.
 */
#include "interfaces/StationTypes.h"

const StationTypeTable StationTypes;

// The position is the protocol value, so 3 gives "SX"; a name inserted in the middle would shift
// the ones behind it.
const std::array<const char*, AccessoryProtocolCount> AccessoryProtocolNames = {
    "MOT", "DCC", "ECOS", "SX", "MFX"};

// Type ids are unique, so their lookup does not depend on the order, but FirstWith does:
// FAMILY_LOCONET with subtype 1 stands in the rows of type ids 29, 13, 32 and 30 and resolves to
// 29. Rows that share family and subtype also share their network flag.
const std::array<StationTypeRecord, StationTypeTable::RowCount> StationTypeTable::rows_ = {{
    {0, "keine", FAMILY_NONE, 1, 0},
    {14, "CdB CC-Schnitte 2.0", FAMILY_MAERKLIN_CAN, 2, 0},
    {20, "CdB CC-Schnitte ohne GBox", FAMILY_MAERKLIN_CAN, 3, 0},
    {28, "Digikeijs DR5000 LAN", FAMILY_XPRESSNET, 3, 1},
    {29, "Digikeijs DR5000 USB", FAMILY_LOCONET, 1, 0},
    {6, "Ecos 50000 / 50200", FAMILY_ECOS, 1, 1},
    {2, "Edits I", FAMILY_P50X, 4, 0},
    {18, "FCC Sx1+Sx2", FAMILY_SELECTRIX, 3, 0},
    {3, "Intellibox I P50", FAMILY_P50X, 1, 0},
    {4, "Intellibox I Extended", FAMILY_P50X, 2, 0},
    {13, "Intellibox II", FAMILY_LOCONET, 1, 0},
    {32, "Intellibox IB-COM", FAMILY_LOCONET, 1, 0},
    {26, "LDT DiCo Station", FAMILY_P50X, 2, 0},
    {10, "LDT High Speed Interface", FAMILY_HSI88, 1, 0},
    {8, "Lenz LI101", FAMILY_XPRESSNET, 1, 0},
    {16, "Lenz USB", FAMILY_XPRESSNET, 2, 0},
    {17, "Lenz LAN", FAMILY_XPRESSNET, 3, 1},
    {30, "Loconet", FAMILY_LOCONET, 1, 0},
    {23, "LS Digital uCON Manager", FAMILY_UCON, 1, 1},
    {31, "LS Digital S88 Master", FAMILY_UCON, 1, 1},
    {1, "Märklin 6051", FAMILY_P50X, 0, 0},
    {27, "Märklin Central Station 1", FAMILY_ECOS, 1, 1},
    {15, "Märklin Central Station 2", FAMILY_MAERKLIN_CAN, 1, 1},
    {33, "Märklin Central Station 3", FAMILY_MAERKLIN_CAN, 1, 1},
    {11, "Müt", FAMILY_SELECTRIX, 1, 0},
    {34, "OpenDCC BiDiB", FAMILY_BIDIB, 1, 0},
    {24, "Piko Smart Control", FAMILY_ECOS, 1, 1},
    {22, "Rautenhaus RMX950", FAMILY_SELECTRIX, 5, 0},
    {21, "Roco Z21/z21", FAMILY_Z21, 1, 1},
    {12, "Stärz ZS1", FAMILY_SELECTRIX, 2, 0},
    {19, "Stärz ZS2", FAMILY_SELECTRIX, 4, 0},
    {9, "Selectrix (Sx0 + Sx1)", FAMILY_SELECTRIX, 0, 0},
    {5, "TAMS Easy Control", FAMILY_P50X, 3, 0},
    {25, "TAMS Redbox", FAMILY_P50X, 2, 0},
    {7, "- PC Netzwerk -", FAMILY_PC_NETWORK, 1, 0},
}};

// From the last row down; row 0 is the answer when nothing else matches, so it is never
// compared.
const StationTypeRecord& StationTypeTable::ByTypeId(int16_t typeId) const {
    for (int row = RowCount - 1; row >= 1; --row) {
        if (static_cast<int16_t>(rows_[row].TypeId) == typeId) return rows_[row];
    }
    return rows_[0];
}

const StationTypeRecord* StationTypeTable::FirstWith(int family, int subtype) const {
    for (const StationTypeRecord& row : rows_) {
        if (row.Family == family && row.Subtype == subtype) return &row;
    }
    return nullptr;
}

const char* StationTypeTable::NameOf(int family, int subtype) const {
    const StationTypeRecord* row = FirstWith(family, subtype);
    return row != nullptr ? row->Name : UnknownName;
}

bool StationTypeTable::IsNetworkProduct(int family, int subtype) const {
    const StationTypeRecord* row = FirstWith(family, subtype);
    // A pair no row holds counts as a serial device.
    return row != nullptr && (row->NetworkDevice & 0xFF) != 0;
}

std::string_view AccessoryProtocolName(int protocol) {
    // The mask keeps the index from being negative: -1 becomes 255 and gives an empty name, 0x0103
    // becomes 3.
    const int index = protocol & 0xFF;
    return index < AccessoryProtocolCount ? AccessoryProtocolNames[index] : "";
}
