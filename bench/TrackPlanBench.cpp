// Times of the track plan's index build and of its longest block-to-block walk on a plan whose
// 200 x 100 cells are all track.

#include <benchmark/benchmark.h>

#include <memory>

#include "model/TrackPlan.h"

namespace {

// One track winding through every row: east along even rows, west along odd ones, with curves
// at the ends. Each row is cut into blocks of `blockLength` cells (no blocks when 0), and every
// tenth row carries a pair of connection points in the middle.
std::unique_ptr<RAILPLAN> WindingPlan(int blockLength, bool connections) {
    auto plan = std::make_unique<RAILPLAN>();
    int block = 0;
    for (int row = 0; row < RAILPLAN::Rows; ++row) {
        const bool eastward = row % 2 == 0;
        for (int column = 0; column < RAILPLAN::Columns; ++column) {
            TrackCell& cell = plan->At(row, column);
            cell.Glyph = 4;
            if (blockLength > 0) cell.Block = static_cast<int16_t>(block + column / blockLength);
        }
        if (blockLength > 0) block += RAILPLAN::Columns / blockLength;
        const int turn = eastward ? RAILPLAN::Columns - 1 : 0;
        const int entry = eastward ? 0 : RAILPLAN::Columns - 1;
        if (row < RAILPLAN::Rows - 1) plan->At(row, turn).Glyph = eastward ? 18 : 17;  // to south
        if (row > 0) plan->At(row, entry).Glyph = eastward ? 16 : 15;                  // from north
        if (connections && row % 10 == 5) {
            // The track is cut at columns 100 and 101: the pair carries it over the gap.
            plan->At(row, 100).Kind = KindConnection;
            plan->At(row, 100).Element = static_cast<int16_t>(row / 10);
            plan->At(row, 101).Kind = KindConnection;
            plan->At(row, 101).Element = static_cast<int16_t>(row / 10);
        }
    }
    return plan;
}

void BM_BuildIndexes(benchmark::State& state) {
    // 1000 blocks of 20 cells.
    auto plan = WindingPlan(20, true);
    plan->BuildIndexes(true, IndexReport::MessagesWindow);
    int row = 0, column = 0;
    if (plan->BlockEnds()->Lookup(999, 1, row, column) == 0) state.SkipWithError("no block ends");
    for (auto _ : state) {
        plan->BuildIndexes(true, IndexReport::MessagesWindow);
        benchmark::DoNotOptimize(plan->BlockEnds());
    }
}
BENCHMARK(BM_BuildIndexes)->Unit(benchmark::kMillisecond);

void BM_NextBlockAcrossThePlan(benchmark::State& state) {
    // Block 0 at the start of the first row, block 1 at the end of the last row, plain track
    // of nearly 20000 cells between them.
    auto plan = WindingPlan(0, false);
    for (int column = 1; column <= 10; ++column)
        plan->At(0, column).Block = 0;
    for (int column = 1; column <= 10; ++column)
        plan->At(RAILPLAN::Rows - 1, column).Block = 1;
    plan->BuildIndexes(true, IndexReport::MessagesWindow);
    int farEnd = -1;
    if (plan->NextBlock(0, 1, farEnd) != 1) state.SkipWithError("the walk did not arrive");
    for (auto _ : state)
        benchmark::DoNotOptimize(plan->NextBlock(0, 1, farEnd));
}
BENCHMARK(BM_NextBlockAcrossThePlan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
