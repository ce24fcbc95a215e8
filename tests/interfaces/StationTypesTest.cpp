/*
 * Checks the fixed table of station types and the lookups built on it. A type id leads to a
 * family, a subtype and a network flag; family and subtype in turn lead back to a display name,
 * taken from the first row that has both. Row order therefore decides names, and the tests fix
 * both the order and the fallbacks for unknown values.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "interfaces/StationTypes.h"

namespace {

TEST(StationTypes, EveryTypeIdIsUsedOnceAndLeadsBackToItsRow) {
    ASSERT_EQ(StationTypes.GetCount(), 35);
    std::set<int> ids;
    for (int row = 0; row < StationTypes.GetCount(); ++row) {
        const StationTypeRecord& record = StationTypes.Row(row);
        SCOPED_TRACE(record.Name);
        ids.insert(record.TypeId);
        const auto id = static_cast<int16_t>(record.TypeId);
        EXPECT_EQ(StationTypes.GetFamily(id), record.Family);
        EXPECT_EQ(StationTypes.GetSubtype(id), record.Subtype);
        EXPECT_EQ(StationTypes.IsNetworkDevice(id), record.NetworkDevice != 0);
    }
    // With 35 different ids running from 0 to 34 there can be no gap and no duplicate.
    EXPECT_EQ(ids.size(), 35u);
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), 34);
}

// The row number and the type id are independent: row 4 holds id 29. Moving a row can change the
// name shown for others that share its family and subtype.
TEST(StationTypes, TheTableKeepsItsOrder) {
    struct Case {
        int row;
        const char* name;
        int id;
    };
    for (const Case c : {Case{0, "keine", 0}, Case{4, "Digikeijs DR5000 USB", 29},
                         Case{17, "Loconet", 30}, Case{20, "Märklin 6051", 1},
                         Case{31, "Selectrix (Sx0 + Sx1)", 9}, Case{34, "- PC Netzwerk -", 7}}) {
        EXPECT_STREQ(StationTypes.Row(c.row).Name, c.name);
        EXPECT_EQ(StationTypes.Row(c.row).TypeId, c.id);
    }
}

TEST(StationTypes, LookupsByTypeId) {
    struct Case {
        int16_t id;
        int family, subtype;
        bool network;
    };
    for (const Case c : {
             Case{35, FAMILY_NONE, 1, false},  // held by no row: as "keine"
             Case{-1, FAMILY_NONE, 1, false},
             Case{0, FAMILY_NONE, 1, false},
             Case{7, FAMILY_PC_NETWORK, 1, false},
             Case{1, FAMILY_P50X, 0, false},
             Case{15, FAMILY_MAERKLIN_CAN, 1, true},
             Case{20, FAMILY_MAERKLIN_CAN, 3, false},
             Case{22, FAMILY_SELECTRIX, 5, false},
             Case{28, FAMILY_XPRESSNET, 3, true},
             Case{31, FAMILY_UCON, 1, true},
         }) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(StationTypes.GetFamily(c.id), c.family);
        EXPECT_EQ(StationTypes.GetSubtype(c.id), c.subtype);
        EXPECT_EQ(StationTypes.IsNetworkDevice(c.id), c.network);
    }
}

// A running station keeps only family and subtype: products that share both show the first
// row's name.
TEST(StationTypes, AStationIsNamedByTheFirstRowWithItsFamilyAndSubtype) {
    struct Case {
        int16_t id;
        const char* shown;
    };
    for (const Case c : {
             Case{30, "Digikeijs DR5000 USB"},       // Loconet
             Case{13, "Digikeijs DR5000 USB"},       // Intellibox II
             Case{33, "Märklin Central Station 2"},  // CS3
             Case{27, "Ecos 50000 / 50200"},         // CS1
             Case{24, "Ecos 50000 / 50200"},         // Piko
             Case{26, "Intellibox I Extended"},      // DiCo
             Case{25, "Intellibox I Extended"},      // Redbox
             Case{17, "Digikeijs DR5000 LAN"},       // Lenz LAN
             Case{31, "LS Digital uCON Manager"},    // S88 Master
             Case{3, "Intellibox I P50"},
             Case{0, "keine"},
         }) {
        SCOPED_TRACE(c.id);
        const int family = StationTypes.GetFamily(c.id);
        const int subtype = StationTypes.GetSubtype(c.id);
        EXPECT_STREQ(StationTypes.NameOf(family, subtype), c.shown);
        // The flag found by family and subtype must equal the one found by id, so rows that share
        // both have to agree on it.
        EXPECT_EQ(StationTypes.IsNetworkProduct(family, subtype),
                  StationTypes.IsNetworkDevice(c.id));
    }
    // An unknown pair gets a placeholder name and counts as no network product, whereas an unknown
    // id is treated as "keine".
    EXPECT_STREQ(StationTypes.NameOf(FAMILY_P50X, 7), "( - )");
    EXPECT_STREQ(StationTypes.NameOf(42, 1), "( - )");
    EXPECT_FALSE(StationTypes.IsNetworkProduct(42, 1));
}

// Higher bits are ignored: 0x0101 has low byte 1 and gives DCC. A low byte without a protocol,
// such as 5 or the FF of -1, gives an empty name.
TEST(StationTypes, AccessoryProtocolsByTheLowByte) {
    struct Case {
        int protocol;
        std::string name;
    };
    for (const Case& c : {Case{0, "MOT"}, Case{1, "DCC"}, Case{2, "ECOS"}, Case{3, "SX"},
                          Case{4, "MFX"}, Case{0x0101, "DCC"}, Case{5, ""}, Case{-1, ""}}) {
        EXPECT_EQ(AccessoryProtocolName(c.protocol), c.name) << c.protocol;
    }
}

}  // namespace
