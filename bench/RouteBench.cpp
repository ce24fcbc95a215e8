#include <benchmark/benchmark.h>

#include <memory>

#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"

namespace {

constexpr int RouteTurnouts = 20;
constexpr int StartSignal = 100;
constexpr int GoalSignal = 101;

// A command station that is never drained; it only counts what is marked.
class IdleStation : public TurnoutCommandStation {
  public:
    IdleStation() : TurnoutCommandStation(0) {}
    int SendTurnoutCommand(int, int, bool, int, int, int) override { return 0; }
    void SendTurnoutOff() override {}
};

void Define(WISSELS& turnouts, int n, int type, int positions) {
    WISSELGEGEVENS record;
    record.Defined = 1;
    record.Type = static_cast<uint8_t>(type);
    record.PositionCount = static_cast<int16_t>(positions);
    record.Addresses[0] = static_cast<int16_t>(n + 1);
    turnouts.SetRecord(n, record);
}

// Checking and setting one train route over 20 turnouts, then releasing it (the release is
// part of each pass, so that every pass sets the same route from scratch).
void BM_CheckAndSetRoute(benchmark::State& state) {
    Options.TurnoutInitialisation = 2;
    auto turnouts = std::make_unique<WISSELS>();
    IdleStation station;
    turnouts->SetCommandStation(0, &station);
    for (int n = 0; n < RouteTurnouts; ++n)
        Define(*turnouts, n, TURNOUT_SIMPLE, 2);
    Define(*turnouts, StartSignal, TURNOUT_BLOCK_SIGNAL, 2);
    Define(*turnouts, GoalSignal, TURNOUT_BLOCK_SIGNAL, 2);
    turnouts->Reset(true, false);

    RIJWEGEN routes(*turnouts);
    RouteRecord& route = *routes.GetRoute(0);
    route.InUse = 1;
    route.Start = StartSignal;
    route.StartSignal = StartSignal;
    route.Goal = GoalSignal;
    for (int n = 0; n < RouteTurnouts; ++n)
        route.Turnouts[n] = {static_cast<int16_t>(n), 1, 0, 1, static_cast<uint8_t>(n % 2)};
    routes.Reset(false);

    for (auto _ : state) {
        const int result =
            routes.RequestRoute(StartSignal, false, GoalSignal, false, false, false, 0, false);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        routes.ReleaseToGoal(GoalSignal, false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CheckAndSetRoute);

}  // namespace

BENCHMARK_MAIN();
