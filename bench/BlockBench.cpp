#include <benchmark/benchmark.h>

#include <memory>

#include "model/Blok.h"

namespace {

// One pass of the block state machines over a full store: 1000 configured blocks, of which
// 50 hold a train that stands at its exit signal.
void BM_BlockTick(benchmark::State& state) {
    auto blocks = std::make_unique<TBLOKKEN>();
    for (int n = 0; n < BlockCount; ++n) {
        BlockRecord& block = *blocks->GetBlock(n);
        block.ConfiguredDirection = DIR_RIGHT;
        block.OccupancySensor[1] = static_cast<int16_t>(2 * n);
        block.StopPoint[1] = static_cast<int16_t>(2 * n + 1);
        block.ExitSignal[1] = static_cast<int16_t>(n);
        block.Length = 200;
    }
    blocks->Reset(false);
    for (int n = 0; n < BlockCount; n += BlockCount / 50) {
        BlockRecord& block = *blocks->GetBlock(n);
        block.RunFlags = RUN_SENSOR_OCCUPIED | RUN_OCCUPIED;
        block.TrainNumber = static_cast<int16_t>(n % LocoCount);
        block.State = AST_WACHT_GROEN;
    }
    int64_t now = 0;
    for (auto _ : state) {
        blocks->Tick(++now);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlockTick);

}  // namespace

BENCHMARK_MAIN();
