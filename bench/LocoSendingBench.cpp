#include <benchmark/benchmark.h>

#include <memory>

#include "operation/Lok.h"

namespace {

// Every loco of the list on station 0, which is connected.
class OneStation : public LocoStationSlots {
  public:
    bool IsConnected(int station) const override { return station == 0; }
    void IncrementPendingLocos(int) override {}
};

// A station's pull over 250 locos of one station: range 0 has nothing due, range 1 only the
// last loco's speed work, which is due and stays due.
void BM_NextLocoToSend(benchmark::State& state) {
    OneStation station;
    auto locos = std::make_unique<TLoks>();
    locos->SetStationSlots(&station);
    locos->SetClock([] { return int64_t{1000}; });
    for (int n = 0; n < LocoCount; ++n) {
        locos->AddLoco("Lok", n + 1, STEPS_DCC28);
        locos->GetRecord(n)->Station = 0;
    }
    const bool lastDue = state.range(0) == 1;
    if (lastDue) locos->SetLocoSpeed(LocoCount - 1, 10, false, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(locos->NextLocoToSend(0, 2000, TLoks::NoLocoToSend));
        if (lastDue) {
            LocoRecord& last = *locos->GetRecord(LocoCount - 1);
            last.PendingFlags = last.PendingFlags & ~LOCO_BEING_SENT;
        }
    }
}
BENCHMARK(BM_NextLocoToSend)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
