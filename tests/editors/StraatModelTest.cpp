/*
 * Drives the route editor's model without a window: a route is loaded into a working copy, shown
 * as text fields, changed, read back with validation and then applied to the store. The tests
 * follow that order, and a refused Read must leave both the stored route and the modified count as
 * they were. Typed numbers count from 1 and stored indexes from 0, so signal "21" is stored as 20.
 * A refusal carries the name of the control it belongs to, which the parameterised test compares.
 */
#include "editors/StraatModel.h"

#include <gtest/gtest.h>

#include "model/Blok.h"
#include "model/MessageTable.h"
#include "model/Wissel.h"

namespace {

class RouteModel : public testing::Test {
  protected:
    // The callback counts its calls in modified_, which tells a stored change from a refused one.
    // Turnouts 0 to 7 get two positions each and are typed as "1" to "8"; "9" stays undefined for
    // a refusal row.
    RouteModel() : routes_(turnouts_), model_(routes_, turnouts_, blocks_, [this] { ++modified_; }) {
        for (int n = 0; n < 8; ++n) {
            WISSELGEGEVENS turnout;
            turnout.Defined = 1;
            turnout.Type = TURNOUT_SIMPLE;
            turnout.PositionCount = 2;
            turnouts_.SetRecord(n, turnout);
        }
        WISSELGEGEVENS signal;
        signal.Defined = 1;
        signal.Type = TURNOUT_BLOCK_SIGNAL;
        signal.PositionCount = 2;
        turnouts_.SetRecord(20, signal);
        turnouts_.SetRecord(21, signal);
    }

    // A train route from signal 21 to signal 22 (indexes 20 and 21).
    RouteFields Ends(bool shunting = false) {
        // Show renders the route that Load fetched, so the load comes first. The ends are set on
        // the returned fields only and reach the model when a test passes them to Read.
        model_.Load(9);
        RouteFields f = model_.Show();
        f.start = "21";
        f.goal = "22";
        f.shunting = shunting;
        return f;
    }

    // The order of these members matters: routes_ is built from turnouts_, and model_ takes all
    // three stores, so they are constructed before it.
    WISSELS turnouts_;
    TBLOKKEN blocks_;
    RIJWEGEN routes_;
    StraatModel model_;
    int modified_ = 0;
};

// "Gerade" is stored as position 0 and "Gebogen" as 1; the lower-case "gerade" in the third row
// must give 0 too, so the match ignores case there.
TEST_F(RouteModel, PathFlankAndOverlapRowsFillTheEntriesInThatOrder) {
    RouteFields f = Ends();
    f.path = {{"1", "Gerade"}, {"2", "Gebogen"}, {"3", "gerade"}};
    f.flank = {{"4", "Gebogen"}, {"5", "Gerade"}};
    f.overlap = {{"6", "Gebogen"}};
    ASSERT_EQ(model_.Read(f), std::nullopt);
    model_.Apply();
    const RouteRecord& stored = *routes_.GetRoute(9);
    EXPECT_TRUE(stored.InUse);
    EXPECT_EQ(stored.StartSignal, 20);
    const struct {
        int element, inPath, overlap, position;
    } expected[] = {{0, 1, 0, 0}, {1, 1, 0, 1}, {2, 1, 0, 0}, {3, 0, 0, 1}, {4, 0, 0, 0},
                    {5, 0, 1, 1}};
    // Path rows set InPath, overlap rows set Overlap and flank rows set neither. Turnout "4" is
    // the first flank row and so lands in entry 3, after the three path entries.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(stored.Turnouts[i].Element, expected[i].element) << i;
        EXPECT_EQ(stored.Turnouts[i].InPath, expected[i].inPath) << i;
        EXPECT_EQ(stored.Turnouts[i].Overlap, expected[i].overlap) << i;
        EXPECT_EQ(stored.Turnouts[i].Position, expected[i].position) << i;
        EXPECT_EQ(stored.Turnouts[i].ReleaseLock, 1) << i;
    }
    // Entries past the typed rows must hold -1, because 0 is the index of a real turnout.
    for (int i = 6; i < RouteRecord::TurnoutEntryCount; ++i)
        EXPECT_EQ(stored.Turnouts[i].Element, -1) << i;
    EXPECT_EQ(modified_, 1);
}

TEST_F(RouteModel, ABlockWithAFixedDirectionShowsItInParenthesesAndStoresNone) {
    BlockRecord& block = *blocks_.GetBlock(4);
    block.ConfiguredDirection = 1;
    // Index 21 is signal "22", which the test later enters as the goal.
    block.ExitSignal[1] = 21;
    RouteRecord& route = *routes_.GetRoute(9);
    route.Blocks[1] = {4, RULE_MUST_BE_FREE, 1, 1};
    model_.Load(9);
    RouteFields f = model_.Show();
    ASSERT_EQ(f.blocks.size(), 1u);
    EXPECT_EQ(f.blocks[0].value, "(" + GetMessageText(97) + ")");
    EXPECT_TRUE(model_.DirectionChoices("5").empty());
    f.start = "21";
    f.goal = "22";
    ASSERT_EQ(model_.Read(f), std::nullopt);
    // The bracketed direction is display only: read back unchanged it gives 2, whereas the same
    // text without brackets gives 1 in the shunting test.
    EXPECT_EQ(model_.Copy().Blocks[1].Direction, 2);
}

TEST_F(RouteModel, NoGoalStoresTheRouteFree) {
    RouteFields f = Ends();
    f.goal = "0";
    ASSERT_EQ(model_.Read(f), std::nullopt);
    model_.Apply();
    EXPECT_FALSE(routes_.GetRoute(9)->InUse);
}

// The block rows must survive a full store and reload, so the comparison at the end covers both
// the parsing and the rendering of each row.
TEST_F(RouteModel, AShuntingRoutesBlocksAreTestedByNoRuleAndListedAgain) {
    RouteFields f = Ends(true);
    f.blocks = {{"3", GetMessageText(97)}, {"4", GetMessageText(99)}};
    ASSERT_EQ(model_.Read(f), std::nullopt);
    model_.Apply();
    EXPECT_EQ(routes_.GetRoute(9)->Blocks[1].OccupancyRule, RULE_NOT_TESTED);
    EXPECT_EQ(routes_.GetRoute(9)->Blocks[1].Direction, 1);
    model_.Load(9);
    EXPECT_EQ(model_.Show().blocks, f.blocks);
}

struct RouteRefusalRow {
    const char* what;
    void (*change)(RouteFields&);
    const char* control;
};

class RouteRefusals : public RouteModel, public testing::WithParamInterface<RouteRefusalRow> {};

// Ends supplies fields that Read accepts in other tests, so the refusal can come only from the one
// change the row makes.
TEST_P(RouteRefusals, NameTheListOrFieldAndStoreNothing) {
    RouteFields f = Ends();
    GetParam().change(f);
    const Validation refused = model_.Read(f);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->control, GetParam().control);
    EXPECT_FALSE(routes_.GetRoute(9)->InUse);
    EXPECT_EQ(modified_, 0);
}

// When turnout 1 stands in both path and flank, the flank list is the one named. "Links" fails
// because a simple turnout has no such position, although turnout 2 itself is defined.
INSTANTIATE_TEST_SUITE_P(
    Fields, RouteRefusals,
    testing::Values(
        RouteRefusalRow{"TwoLists",
                        [](RouteFields& f) {
                            f.path = {{"1", "Gerade"}};
                            f.flank = {{"1", "Gebogen"}};
                        },
                        "vlFlankWissels"},
        RouteRefusalRow{"Undefined", [](RouteFields& f) { f.path = {{"9", "Gerade"}}; },
                        "vlWissels"},
        RouteRefusalRow{"NoPosition", [](RouteFields& f) { f.overlap = {{"2", "Links"}}; },
                        "vlDWegWissels"},
        RouteRefusalRow{"Signal", [](RouteFields& f) { f.start = "1001"; }, "edKnop1"},
        RouteRefusalRow{"Key",
                        [](RouteFields& f) {
                            f.goalIsKey = true;
                            f.goal = "257";
                        },
                        "edKnop2"},
        RouteRefusalRow{"Sound", [](RouteFields& f) { f.sound = "1000"; }, "edGeluid"},
        RouteRefusalRow{"Macro", [](RouteFields& f) { f.macro = "201"; }, "edMakro"},
        RouteRefusalRow{"ReleaseSensor",
                        [](RouteFields& f) {
                            f.releaseMode = RELEASE_BY_SENSOR;
                            f.releaseParameter = "2081";
                        },
                        "edVrij"},
        RouteRefusalRow{"TooManyBlocks",
                        [](RouteFields& f) {
                            for (int b = 1; b <= 32; ++b) f.blocks.push_back({std::to_string(b), ""});
                        },
                        "vlBaanvakken"}),
    [](const testing::TestParamInfo<RouteRefusalRow>& info) { return std::string(info.param.what); });

TEST_F(RouteModel, StoringKeepsTheRunFieldsOfTheStoredRoute) {
    // The state is set before Ends loads the route, so a reset in Read or Apply would show up in
    // the final check.
    routes_.GetRoute(9)->State = ROUTE_LOCKED;
    RouteFields f = Ends();
    ASSERT_EQ(model_.Read(f), std::nullopt);
    model_.Apply();
    EXPECT_EQ(routes_.GetRoute(9)->State, ROUTE_LOCKED);
    EXPECT_EQ(routes_.GetRoute(9)->Start, 20);
}

}  // namespace
