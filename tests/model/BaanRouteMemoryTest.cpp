// The automatic callers of the route store, as the layout owner builds the stores: which of them
// let a route that is refused now wait in route memory.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/TurnoutKinds.h"
#include "model/Vormgeving.h"
#include "model/Wissel.h"
#include "operation/AutoTrainNeighbours.h"
#include "operation/Dienstregeling.h"
#include "operation/Lok.h"
#include "operation/ProgNeighbours.h"
#include "operation/StationNeighbours.h"
#include "support/CaseNames.h"
#include "support/RecordingMainWindow.h"

namespace {

//   block 0 --[S10]-- block 1 (occupied) --[S11]
//
// Route 0 leaves block 0 at S10 for block 1, which must be free; block 1 is occupied, so the
// route is refused until it is cleared.
constexpr int S10 = 10, S11 = 11;
constexpr int BusyBlock = 1;

// One automatic caller. `set` asks for route 0 and hands back the caller's answer; mayStore is the
// expected result, namely whether this caller lets a refused route wait when route memory is on.
struct CallerCase : NamedCase {
    std::function<bool()> set;
    bool mayStore;
};

// The parameter pairs a caller with the state of route memory. SetUp lays out two blocks so that
// route 0 is refused, whichever caller asks for it.
class RouteMemoryCallers : public testing::TestWithParam<std::tuple<CallerCase, bool>> {
  protected:
    void SetUp() override {
        Options.SetDefaults();
        Options.DynamicRoutes = 0;
        const bool memory = std::get<1>(GetParam());
        // The panel style is the switch for route memory here: with Domino a refused route may
        // wait, with Lorenz it may not.
        Options.DefaultAppearance.Style =
            static_cast<int16_t>(memory ? PanelStyle::Domino : PanelStyle::Lorenz);
        layout_ = std::make_unique<WINBAAN>();
        for (int signal : {S10, S11}) {
            WISSELGEGEVENS record;
            record.Defined = 1;
            record.Type = TURNOUT_BLOCK_SIGNAL;
            record.PositionCount =
                static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(TURNOUT_BLOCK_SIGNAL));
            record.Addresses[0] = static_cast<int16_t>(signal + 1);
            Turnouts->SetRecord(signal, record);
        }
        for (int block = 0; block < 2; ++block) {
            BlockRecord& record = *Blocks->GetBlock(block);
            record.ConfiguredDirection = DIR_RIGHT;
            // Block 0 ends at S10 + 0 = S10 and block 1 at S10 + 1 = S11, the start and the goal
            // of route 0.
            record.ExitSignal[DIR_RIGHT] = static_cast<int16_t>(S10 + block);
        }
        RouteRecord& route = *Routes->GetRoute(0);
        route.InUse = 1;
        route.Start = route.StartSignal = S10;
        route.Goal = S11;
        route.Aspect = 1;
        // The first block is where the train departs from, so its occupancy is not tested. The
        // refusal has to come from the second one, which must be free.
        route.Blocks[0] = {0, RULE_NOT_TESTED, 1, 2};
        route.Blocks[1] = {BusyBlock, RULE_MUST_BE_FREE, 1, DIR_RIGHT};
        Routes->DeriveGoalBlock(route);
        layout_->Reset(false);
        // Set after the reset, so that the start of operation cannot change the occupancy the test
        // relies on.
        Blocks->GetBlock(BusyBlock)->RunFlags = RUN_OCCUPIED;
    }
    void TearDown() override {
        // The owner goes while the test's options are still in force; they are put back
        // afterwards.
        layout_.reset();
        Options = savedOptions_;
    }

    // Initialised when the fixture is constructed, before SetUp changes the options, so it holds
    // the values that TearDown puts back.
    const OPTIES savedOptions_ = Options;
    RecordingMainWindow window_;
    std::unique_ptr<WINBAAN> layout_;
};

TEST_P(RouteMemoryCallers, ARefusedRouteWaitsInMemoryWhenTheCallerAllowsIt) {
    const auto& [caller, memory] = GetParam();
    // Both conditions must hold. For MovingAutoTrain with route memory this is false && true, so
    // nothing may be listed.
    const bool stored = caller.mayStore && memory;

    // A caller answers true for a route that is merely stored, so its answer alone does not mean
    // that the route is set.
    EXPECT_EQ(caller.set(), stored);

    const std::vector<RouteRecord> listed = Routes->ActiveRoutesSnapshot();
    ASSERT_EQ(listed.size(), stored ? 1u : 0u);
    if (!stored) return;
    EXPECT_EQ(listed[0].State, ROUTE_STORED);
    EXPECT_EQ(listed[0].Start, S10);
    EXPECT_EQ(listed[0].Goal, S11);

    // Once the block is cleared the route memory sets the waiting route.
    Blocks->GetBlock(BusyBlock)->RunFlags = 0;
    // The tick retries the waiting entry. The count stays at one because that same entry moves on
    // to ROUTE_LOCKED or beyond.
    Routes->Tick(0);
    ASSERT_EQ(Routes->ActiveCount(), 1u);
    EXPECT_GE(Routes->ActiveRoutesSnapshot()[0].State, ROUTE_LOCKED);
}

bool MacroSetsRoute() {
    MacroLayoutStores stores(*Turnouts, *Routes, *Blocks, *Locos, *Sensors);
    return stores.SetRouteByIndex(0, true, "PROG::VoerProgrammaUit");
}

// Goes through the neighbours the layout owner gave the timetable, whereas the other callers build
// their adapter here from the global stores.
bool TimetableSetsRoute() {
    return Timetable->Neighbours().routes->SetRouteByIndex(0, true, "TABELREGEL::voerUit");
}

bool StationSetsEntryRoute() {
    StationLayoutStores stores(*Blocks, *Routes);
    return stores.SetRouteByIndex(0, "STATION::achterGrond STA_INSTELLEN");
}

bool StationSetsRouteBetweenSignals() {
    StationLayoutStores stores(*Blocks, *Routes);
    return stores.SetRouteBetweenSignals(S10, S11, "STATION::achterGrond STV_KIES_RIJWEG");
}

// `standing` decides whether a refused route may wait: a standing train may have it stored, a
// moving one gets a plain refusal.
bool AutoTrainSetsRoute(bool standing) {
    RijwegenForAutoTrains routes(*Routes);
    // A copy, so that the planned route is a record apart from the one in the route table.
    RouteRecord planned = *Routes->GetRoute(0);
    return routes.SetRoute(planned, standing, "TAutoTrein::KiesRijweg");
}

INSTANTIATE_TEST_SUITE_P(
    Layout, RouteMemoryCallers,
    testing::Combine(
        testing::Values(CallerCase{"Macro", MacroSetsRoute, true},
                        CallerCase{"Timetable", TimetableSetsRoute, true},
                        CallerCase{"StationByNumber", StationSetsEntryRoute, true},
                        CallerCase{"StationBetweenSignals", StationSetsRouteBetweenSignals, true},
                        CallerCase{"StandingAutoTrain", [] { return AutoTrainSetsRoute(true); },
                                   true},
                        CallerCase{"MovingAutoTrain", [] { return AutoTrainSetsRoute(false); },
                                   false}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<CallerCase, bool>>& info) {
        // Combining six callers with both memory states gives twelve tests, with names such as
        // MacroWithRouteMemory. GoogleTest needs these names to be unique and free of spaces.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "WithRouteMemory" : "WithoutRouteMemory");
    });

}  // namespace
