/*
 * Checks the route store as a table and as a file: finding routes by their ends, the texts for
 * them, renumbering, and reading and writing the layout section and the run state. The file tests
 * write from routes_, read the bytes into a second store on the same turnouts and compare the two.
 * Damaged or shortened bytes must be refused without changing what the second store held.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/RijwegFakes.h"
#include "platform/BinaryFile.h"

namespace {

class RouteStore : public RouteFixture {};

// The section as files before version 98 have it: each record without its macro word.
std::vector<uint8_t> WithoutMacros(const std::vector<uint8_t>& bytes) {
    // These must match the writer, whose section is 4 bytes plus 512 records of 413.
    constexpr size_t Header = 4, Record = 413;
    std::vector<uint8_t> old(bytes.begin(), bytes.begin() + Header);
    // Takes the first 411 bytes of each record, since the macro word is its last two. A partial
    // record at the end is dropped.
    for (size_t at = Header; at + Record <= bytes.size(); at += Record)
        old.insert(old.end(), bytes.begin() + at, bytes.begin() + at + Record - 2);
    return old;
}

TEST_F(RouteStore, EqualDefinitionsTakeTurns) {
    // Routes 0 and 7 now have the same ends and type; the search hands them out alternately,
    // beginning here with 7.
    Route(7) = Route(0);
    routes_.Reset(false);
    int index = -1;
    EXPECT_EQ(routes_.FindRoute(S10, false, S11, false, false, &index), &Route(7));
    EXPECT_EQ(index, 7);
    EXPECT_EQ(routes_.FindRoute(S10, false, S11, false, false, &index), &Route(0));
    EXPECT_EQ(routes_.FindRoute(S10, false, S11, false, false, &index), &Route(7));
    // The type must match; none found ends the search.
    EXPECT_EQ(routes_.FindRoute(S10, false, S11, false, true, &index), nullptr);
    // A failed search overwrites the index too, so a stale 7 cannot be taken for a hit.
    EXPECT_EQ(index, -1);
    // Puts the used count at RouteCount, the full table, whatever the highest defined route is.
    routes_.ResetUsedCount();
    EXPECT_EQ(routes_.GetUsedCount(), RouteCount);
    EXPECT_EQ(routes_.FindRoute(S11, false, S12, false, false), nullptr);
}

TEST_F(RouteStore, LookupsAndTexts) {
    EXPECT_EQ(routes_.FindFreeRoute(), 3);
    EXPECT_EQ(RIJWEGEN::ShortRouteText(&Route(400)), "---");
    for (int n = 0; n < RouteCount; ++n)
        Route(n).InUse = 1;
    EXPECT_EQ(routes_.FindFreeRoute(), -1);
    // The search includes the index it starts from: from 1 it finds route 1, although route 0
    // starts at S10 as well. The last argument is true for a signal, the reverse of the key flag
    // in FindRoute.
    EXPECT_EQ(routes_.FindNextRouteFromStart(1, S10, true), 1);
    EXPECT_EQ(routes_.FindNextRouteFromStart(2, 5, false), 2);
    EXPECT_EQ(routes_.GetRoute(512), nullptr);
    EXPECT_EQ(Route(0).GoalBlock, 1);
    EXPECT_EQ(Route(0).GoalDirection, 1);
    EXPECT_EQ(RIJWEGEN::GetStartBlock(&Route(0)), 0);
    // Keys are shown one higher, like signals: 5 and 6 become 6 and 7.
    EXPECT_EQ(routes_.RouteText(&Route(2)), "von Taste 6 nach Taste 7");
    EXPECT_EQ(routes_.RouteText(nullptr), "(null)");
    EXPECT_EQ(RIJWEGEN::ShortRouteText(&Route(0)), "S:11 -> S:12");
    EXPECT_EQ(RIJWEGEN::ShortRouteText(&Route(2)), "T:6 -> T:7");
    EXPECT_EQ(RIJWEGEN::ShortRouteText(nullptr), "ERR");
}

TEST_F(RouteStore, WhereUsedAndRenumbering) {
    Route(6).InUse = 1;
    Route(6).Turnouts[3].Element = S12;
    // Route 1 uses S12 as its goal and route 6 as a turnout entry; both count, and the list shows
    // them as 2 and 7.
    EXPECT_EQ(routes_.ListRoutesUsing(S12, false), "Fahrstrassen: 2, 7");
    EXPECT_EQ(routes_.ListRoutesUsing(S12, true), "Fahrstrassen: 2, 7");
    // The call with true still listed both routes, but after it nothing refers to S12 any more.
    EXPECT_EQ(routes_.ListRoutesUsing(S12, false), "Fahrstrassen: ");

    Route(0).ReleaseMode = RELEASE_BY_SENSOR;
    Route(0).ReleaseParameter = 16;
    Route(0).Macro = 20;
    Route(1).ReleaseMode = RELEASE_BY_SENSOR;
    Route(1).ReleaseParameter = 15;
    Route(1).Macro = 15;
    Route(2).ReleaseMode = RELEASE_BLOCKS_FREE;
    Route(2).Macro = 20;
    // Shifts numbers above 15 by 8: 16 becomes 24 and macro 20 becomes 28, while 15 itself stays.
    // Route 2 is not released by sensor, so its macro 20 stays too.
    routes_.RenumberSensors(15, 8, true);
    EXPECT_EQ(Route(0).ReleaseParameter, 24);
    EXPECT_EQ(Route(0).Macro, 28);
    EXPECT_EQ(Route(1).ReleaseParameter, 15);
    EXPECT_EQ(Route(1).Macro, 15);
    EXPECT_EQ(Route(2).Macro, 20);
}

TEST_F(RouteStore, LayoutSectionRoundTrip) {
    BinaryWriter out;
    routes_.WriteLayoutSection(out);
    EXPECT_EQ(out.Size(), 4u + 512u * 413u);
    RIJWEGEN copy(turnouts_);
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(copy.ReadLayoutSection(in, 104));
    for (int n : {0, 1, 2}) {
        EXPECT_EQ(copy.GetRoute(n)->Turnouts, Route(n).Turnouts) << n;
        EXPECT_EQ(copy.GetRoute(n)->Blocks, Route(n).Blocks) << n;
        EXPECT_EQ(copy.GetRoute(n)->Start, Route(n).Start) << n;
        EXPECT_EQ(copy.GetRoute(n)->InUse, 1) << n;
    }
    EXPECT_EQ(copy.GetRoute(2)->StartSignal, -1);
    // Without the rewind the read would fail for lack of data and say nothing about version 29.
    in.Rewind();
    EXPECT_FALSE(copy.ReadLayoutSection(in, 29));
}

TEST_F(RouteStore, BadLayoutSectionStoresNothing) {
    BinaryWriter out;
    Route(5) = Route(0);
    // No such element exists. The fault sits in record 5, so records 0 to 4 are readable and must
    // still not be taken over.
    Route(5).Turnouts[0].Element = 1000;
    routes_.WriteLayoutSection(out);
    RIJWEGEN copy(turnouts_);
    copy.GetRoute(0)->InUse = 1;
    BinaryReader in(out.Bytes());
    EXPECT_FALSE(copy.ReadLayoutSection(in, 104));
    // The mark set beforehand survives, and route 1, which is good in the bytes, has not arrived:
    // all or nothing.
    EXPECT_EQ(copy.GetRoute(0)->InUse, 1);
    EXPECT_EQ(copy.GetRoute(1)->InUse, 0);

    // Header and two records take 830 bytes, so the cut falls 170 bytes into the third.
    std::vector<uint8_t> cut(out.Bytes().begin(), out.Bytes().begin() + 1000);
    BinaryReader shortIn(cut);
    EXPECT_FALSE(copy.ReadLayoutSection(shortIn, 104));
}

TEST_F(RouteStore, OldLayoutVersions) {
    // Version 58 swaps the slip positions 2 and 3; version 30 has no block directions.
    DefineTurnout(20, TURNOUT_SLIP_TWO_COILS);
    Route(0).Turnouts[5] = {20, 1, 0, 1, 2};
    BinaryWriter out;
    routes_.WriteLayoutSection(out);
    RIJWEGEN copy(turnouts_);
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(copy.ReadLayoutSection(in, 104));
    EXPECT_EQ(copy.GetRoute(0)->Turnouts[5].Position, 2);

    // Files of version 58 have no macro word, so it must go before the bytes can be read as such.
    BinaryReader oldSlips(WithoutMacros(out.Bytes()));
    ASSERT_TRUE(copy.ReadLayoutSection(oldSlips, 58));
    EXPECT_EQ(copy.GetRoute(0)->Turnouts[5].Position, 3);

    // Version 98 takes a start of 255 for none.
    Route(4) = Route(0);
    Route(4).Start = 255;
    BinaryWriter old;
    routes_.WriteLayoutSection(old);
    BinaryReader oldIn(old.Bytes());
    ASSERT_TRUE(copy.ReadLayoutSection(oldIn, 98));
    EXPECT_EQ(copy.GetRoute(4)->InUse, 0);
    EXPECT_EQ(copy.GetRoute(4)->Turnouts[0].Element, -1);
    EXPECT_EQ(copy.GetRoute(4)->Blocks[0].Block, -1);
}

TEST_F(RouteStore, RunStateKeepsStoredAndLockedRoutes) {
    Options.DefaultAppearance.Style = static_cast<int16_t>(PanelStyle::Domino);
    ASSERT_EQ(Request(0), ROUTE_SET);
    // Keeps route 3 from being set, so that with the Domino style it is stored.
    blocks_.trackLocked[2] = true;
    Route(3) = TrainRoute(S12, S11, 1, {});
    Route(3).Blocks[1] = {2, RULE_MUST_BE_FREE, 1, 2};
    routes_.Reset(true);
    ASSERT_EQ(routes_.RequestRoute(S12, false, S11, false, false, false, 0, true),
              ROUTE_STORED_IN_MEMORY);

    BinaryWriter out;
    routes_.WriteRunState(out);
    EXPECT_EQ(out.Size(), 3u * RouteRecord::ByteSize);
    RIJWEGEN copy(turnouts_);
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(copy.ReadRunState(in));
    copy.Reset(true);
    const std::vector<RouteRecord> active = copy.ActiveRoutesSnapshot();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].State, ROUTE_LOCKED);
    EXPECT_EQ(active[0].StatusText(), "Fahrstraße nach 12 festgelegt");
    EXPECT_EQ(active[1].State, ROUTE_STORED);
    // The clock of the earlier run means nothing after a restart, so no lock time comes back.
    for (const RouteRecord& r : active)
        EXPECT_EQ(r.LockTime, 0u);

    // A damaged record refuses the section and keeps the list.
    std::vector<uint8_t> bytes = out.Bytes();
    // Low byte first: 0x03E8 is 1000, beyond the elements.
    bytes[4] = 0xE8;  // start 1000
    bytes[5] = 0x03;
    BinaryReader bad(bytes);
    EXPECT_FALSE(copy.ReadRunState(bad));
    EXPECT_EQ(copy.ActiveCount(), 2u);
}

}  // namespace
