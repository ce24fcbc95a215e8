#include <benchmark/benchmark.h>

#include <memory>

#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"

namespace {

constexpr int LadderTurnouts = 24;
constexpr int StartSignal = 900;
constexpr int FirstGoalSignal = 100;
constexpr int TrunkColumn = 5;
constexpr int FirstTurnoutRow = 2;
constexpr int TurnoutSpacing = 4;
constexpr int BlockLength = 40;
constexpr int GoalColumn = 190;

constexpr int GlyphStraight = 4;       // west-east
constexpr int GlyphVertical = 10;      // north-south
constexpr int GlyphCurveIntoEast = 6;  // north-west to east
constexpr int GlyphTurnoutSouth = 25;  // common end north, straight south, branch south-east
constexpr int GlyphBufferNorth = 52;
constexpr int GlyphBufferWest = 51;
constexpr int FacesEast = 1;
constexpr int FacesSouth = 2;

void Define(WISSELS& turnouts, int n, int type, int positions) {
    WISSELGEGEVENS record;
    record.Defined = 1;
    record.Type = static_cast<uint8_t>(type);
    record.PositionCount = static_cast<int16_t>(positions);
    turnouts.SetRecord(n, record);
}

TrackCell& Lay(RAILPLAN& plan, int row, int column, int glyph, int block = -1) {
    TrackCell& cell = plan.At(row, column);
    cell.Glyph = static_cast<uint8_t>(glyph);
    cell.Block = static_cast<int16_t>(block);
    return cell;
}

void LayElement(TrackCell& cell, int element, int orientation) {
    cell.Kind = KindTurnoutElement;
    cell.Element = static_cast<int16_t>(element);
    cell.Orientation = static_cast<int16_t>(orientation);
}

// A yard filling the 200 x 100 plan: a trunk runs south down column 5 from the start signal,
// with a turnout every fourth row whose branch runs east across the plan through blocks of 40
// cells to a main signal near the right edge. Every route from the start passes up to 24
// turnouts.
std::unique_ptr<RAILPLAN> YardPlan(WISSELS& turnouts) {
    auto plan = std::make_unique<RAILPLAN>();
    LayElement(Lay(*plan, 1, TrunkColumn, GlyphVertical, 0), StartSignal, FacesSouth);
    Define(turnouts, StartSignal, TURNOUT_BLOCK_SIGNAL, 2);
    int row = FirstTurnoutRow;
    for (int t = 0; t < LadderTurnouts; ++t, row += TurnoutSpacing) {
        LayElement(Lay(*plan, row, TrunkColumn, GlyphTurnoutSouth), t, 0);
        Define(turnouts, t, TURNOUT_SIMPLE, 2);
        for (int r = row + 1; r < row + TurnoutSpacing; ++r)
            Lay(*plan, r, TrunkColumn, GlyphVertical);
        const int branch = row + 1;
        const int firstBlock = 1 + t * 5;
        Lay(*plan, branch, TrunkColumn + 1, GlyphCurveIntoEast, firstBlock);
        for (int column = TrunkColumn + 2; column < RAILPLAN::Columns - 1; ++column)
            Lay(*plan, branch, column, GlyphStraight, firstBlock + column / BlockLength);
        Lay(*plan, branch, RAILPLAN::Columns - 1, GlyphBufferWest);
        const int goal = FirstGoalSignal + t;
        LayElement(plan->At(branch, GoalColumn), goal, FacesEast);
        Define(turnouts, goal, TURNOUT_BLOCK_SIGNAL, 2);
    }
    Lay(*plan, row, TrunkColumn, GlyphBufferNorth);
    return plan;
}

// Every train route the plan offers from the start signal, built into candidate records.
void BM_SearchAllRoutesFromOneSignal(benchmark::State& state) {
    auto turnouts = std::make_unique<WISSELS>();
    auto plan = YardPlan(*turnouts);
    turnouts->Reset(true, false);
    RIJWEGEN routes(*turnouts);
    routes.SetNeighbours({nullptr, plan.get(), nullptr, nullptr, nullptr});

    if (routes.GenerateRoutes(StartSignal, true, false).size() != LadderTurnouts) {
        state.SkipWithError("the yard does not offer a route to every track");
        return;
    }
    for (auto _ : state) {
        TRijweglijst::Nodes candidates = routes.GenerateRoutes(StartSignal, true, false);
        benchmark::DoNotOptimize(candidates);
    }
}
BENCHMARK(BM_SearchAllRoutesFromOneSignal)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
