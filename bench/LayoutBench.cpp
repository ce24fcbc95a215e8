// Saving and loading a layout with every store filled to its capacity.
#include <benchmark/benchmark.h>

#include <string>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/Rijweg.h"
#include "model/Tekst.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Members initialise in declaration order before the constructor body: `path` needs `folder`, and
// the body needs `layout` and `path`. Destruction runs in reverse, so the folder outlives the
// layout.
struct FullLayout {
    FullLayout() {
        for (int n = 0; n < TurnoutCount; ++n) {
            // This is a copy, so the changes count only once SetRecord stores them; routes and
            // blocks below are edited in place.
            WISSELGEGEVENS turnout = Turnouts->GetRecord(n);
            turnout.Defined = 1;
            turnout.Type = TURNOUT_SIMPLE;
            turnout.Name = std::string("W").append(std::to_string(n + 1));
            turnout.Addresses[0] = static_cast<int16_t>(n + 1);
            Turnouts->SetRecord(n, turnout);
        }
        for (int n = 0; n < RouteCount; ++n) {
            RouteRecord& route = *Routes->GetRoute(n);
            route.InUse = 1;
            route.Start = static_cast<int16_t>(n);
            route.Goal = static_cast<int16_t>(n + 1);
        }
        for (int n = 0; n < BlockCount; ++n) {
            Blocks->GetBlock(n)->Name = "Block " + std::to_string(n + 1);
        }
        for (int row = 0; row < RAILPLAN::Rows; ++row) {
            for (int column = 0; column < RAILPLAN::Columns; ++column) {
                TrackPlan->At(row, column).Glyph = 3;
                // Twenty neighbouring cells of a row share a block: row 3, column 45 gives 30 + 2
                // = block 32. The modulo keeps the number below BlockCount.
                TrackPlan->At(row, column).Block =
                    static_cast<int16_t>((row * 10 + column / 20) % BlockCount);
            }
        }
        for (int slot = 0; slot < 200; ++slot)
            LayoutTexts->AddText("Text " + std::to_string(slot));
        for (int k = 0; k < AuxKeyCount; ++k)
            AuxKeys->SetKindFromSymbol(k, 25);
        // Written here so that the load benchmark has a file even when it runs without the save
        // benchmark.
        layout.WriteLayoutFile(path);
    }

    ScratchFolder folder{"layout-bench"};
    WINBAAN layout;
    std::string path = (folder / "Anlage.zvw").string();
};

FullLayout& Full() {
    // Built on the first call and shared by both benchmarks, which call this before their timed
    // loops, so filling the stores is not measured.
    static FullLayout full;
    return full;
}

void BM_SaveFullLayout(benchmark::State& state) {
    FullLayout& full = Full();
    for (auto _ : state)
        benchmark::DoNotOptimize(full.layout.WriteLayoutFile(full.path));
}
BENCHMARK(BM_SaveFullLayout)->Unit(benchmark::kMillisecond);

void BM_LoadFullLayout(benchmark::State& state) {
    FullLayout& full = Full();
    for (auto _ : state)
        benchmark::DoNotOptimize(full.layout.ReadLayoutFile(full.path));
}
BENCHMARK(BM_LoadFullLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
