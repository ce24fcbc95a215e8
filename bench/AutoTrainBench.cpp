#include <benchmark/benchmark.h>

#include <memory>

#include "model/Blok.h"
#include "model/Opties.h"
#include "model/RouteNeighbours.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"
#include "operation/AutoTrainNeighbours.h"
#include "operation/Autotrein.h"
#include "operation/Treinen.h"

namespace {

constexpr int Trains = 64;
constexpr int PlannedRoutes = 10;
constexpr int FirstGoalBlock = 900;

// 64 automatic trains in blocks 0 to 63 of a 1000-block layout. Every block plans the same ten
// routes, into blocks 900 to 909, which are all occupied: no route can be set.
struct AutoTrainLayout {
    AutoTrainLayout() {
        for (int t = 0; t < Trains; ++t) {
            TrainRecord& train = *trains.GetRecord(t);
            std::string name = "T";
            name += std::to_string(t);
            train.Name = name;
            train.Loco = static_cast<int16_t>(t);
            train.Automatic = 1;
            BlockRecord& block = *blocks.GetBlock(t);
            block.CurrentDirection = DIR_RIGHT;
            block.ExitSignal[DIR_RIGHT] = static_cast<int16_t>(100 + t);
            block.TrainNumber = static_cast<int16_t>(FirstListedTrain + t);
            for (int r = 0; r < PlannedRoutes; ++r)
                block.ExitRoutes[DIR_RIGHT][r] = static_cast<int16_t>(r);
        }
        for (int r = 0; r < PlannedRoutes; ++r) {
            const int goal = FirstGoalBlock + r;
            blocks.GetBlock(goal)->RunFlags = RUN_OCCUPIED;
            RouteRecord& route = *routes.GetRoute(r);
            route.InUse = 1;
            route.Start = route.StartSignal = 100;
            route.Goal = static_cast<int16_t>(200 + r);
            route.Blocks[0] = {0, RULE_NOT_TESTED, 1, 2};
            route.Blocks[1] = {static_cast<int16_t>(goal), RULE_MUST_BE_FREE, 1, DIR_RIGHT};
            route.GoalBlock = static_cast<int16_t>(goal);
            route.GoalDirection = DIR_RIGHT;
        }
        routes.SetNeighbours({&blocksForRoutes, nullptr, nullptr, nullptr, nullptr});
        autoTrains.SetNeighbours({&blocksForAutoTrains, &routesForAutoTrains, &trains});
        autoTrains.AutomaticMode = 1;
        for (int t = 0; t < Trains; ++t)
            autoTrains.ActivateBlock(t);
    }

    void StepAll() {
        for (int t = 0; t < Trains; ++t)
            autoTrains.StepBlock(t, FirstListedTrain + t);
    }

    int64_t now = 100000;
    WISSELS turnouts;
    RIJWEGEN routes{turnouts};
    TBLOKKEN blocks;
    TBlokkenForRoutes blocksForRoutes{blocks};
    TBlokkenForAutoTrains blocksForAutoTrains{blocks};
    RijwegenForAutoTrains routesForAutoTrains{routes};
    TTreinen trains;
    TAutoTrein autoTrains{[this] { return now; }};
};

// Every train waits out its dwell: the step only looks at the clock.
void BM_SixtyFourTrainsDwell(benchmark::State& state) {
    Options.DynamicRoutes = 0;
    AutoTrainLayout layout;
    layout.StepAll();  // each choice is refused and waits 5 s
    for (auto _ : state)
        layout.StepAll();
}
BENCHMARK(BM_SixtyFourTrainsDwell)->Unit(benchmark::kMicrosecond);

// Every train is due again and examines its ten planned routes, none of which can be set.
void BM_SixtyFourTrainsChooseInVain(benchmark::State& state) {
    Options.DynamicRoutes = 0;
    AutoTrainLayout layout;
    for (auto _ : state) {
        layout.now += 5000;
        layout.StepAll();
    }
}
BENCHMARK(BM_SixtyFourTrainsChooseInVain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
