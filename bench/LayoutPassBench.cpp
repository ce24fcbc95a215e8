// One pass of the layout owner with every store at capacity: 16 shadow stations of 50 tracks,
// 1000 blocks, 200 running macros and 64 timetables. The target is below 0.5 ms a pass.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/CapacityLayout.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Opties.h"
#include "operation/Dienstregeling.h"
#include "operation/Prog.h"
#include "operation/Station.h"

namespace {

// A macro that never waits: each run spends its whole instruction budget.
MacroRecord BusyMacro() {
    MacroRecord macro;
    PROG::ParseInstruction("let(a, 5)", macro.Lines[0]);
    PROG::ParseInstruction("ifvar(a, 5, 3)", macro.Lines[1]);
    PROG::ParseInstruction("goto(1)", macro.Lines[2]);
    macro.Running = 1;
    return macro;
}

// A timetable whose rows wait for blocks that stay free, so each step checks its current row.
DIENSTTABEL WaitingTable(int slot) {
    DIENSTTABEL table;
    std::string name = "T";
    name += std::to_string(slot + 1);
    table.TrainName = name;
    table.RowCount = DIENSTTABEL::RowCapacity;
    for (int row = 0; row < DIENSTTABEL::RowCapacity; ++row) {
        table.Rows[row].Type = TT_BZT;
        table.Rows[row].Number = static_cast<uint8_t>(row);
    }
    return table;
}

struct FullLayout {
    FullLayout() {
        Options.ProcessMacros = 1;
        Options.ProcessStations = 1;
        Options.TimetableOn = 1;
        NameEveryBlock();
        LayOutEveryShadowStation();
        for (int s = 0; s < STATIONS::StationCount; ++s)
            ShadowStations->GetStation(s)->DepartureMode = DEPART_TIMED;
        ShadowStations->Reset(false);
        // A train waits at every entry, so each step looks for a track.
        for (int s = 0; s < STATIONS::StationCount; ++s)
            ShadowStations->GetStation(s)->EntryState = ENTRY_WAITING;
        const MacroRecord busy = BusyMacro();
        for (int m = 0; m < PROG::MacroCount; ++m) Macros->SetMacro(m, busy);
        for (int slot = 0; slot < DIENSTREGELING::SlotCount; ++slot)
            Timetable->SetTable(slot, WaitingTable(slot));
        Timetable->ResetAll(false, 0);
    }

    ~FullLayout() { Options = saved; }

    OPTIES saved = Options;
    WINBAAN layout;
};

void BM_LayoutPassAtCapacity(benchmark::State& state) {
    FullLayout full;
    // A second between passes, so the stations step in every pass as in their worst one.
    int64_t now = 1'000'000;
    for (auto _ : state) {
        full.layout.RunPass(now);
        now += STATIONS::StepIntervalMs;
    }
    benchmark::DoNotOptimize(full.layout.PassCount());
}
BENCHMARK(BM_LayoutPassAtCapacity)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
