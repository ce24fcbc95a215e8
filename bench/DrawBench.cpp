// Drawing a full 200 x 100 plan at zoom 100 in each panel style.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <array>

#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/Markers.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/Tekst.h"
#include "model/TrackPlan.h"
#include "model/Vormgeving.h"
#include "model/Wissel.h"
#include "tests/support/QtRuntimeFolder.h"
#include "ui/Symbolen.h"
#include "ui/Tekenen.h"

namespace {

struct Layout {
    WISSELS turnouts{[] { return int64_t{0}; }};
    TBLOKKEN blocks;
    MELD sensors;
    HULPTOETSEN keys;
    TTeksten texts;
    MarkerTable markers;
    OPTIES options;
    TVormgeving appearance;
    RAILPLAN plan;

    // Every row holds a pattern of track, signals, turnouts and block labels; a third of the
    // blocks are occupied and another third lie in a route.
    Layout() {
        for (int n = 0; n < 40; ++n) {
            WISSELGEGEVENS record;
            record.Defined = 1;
            record.Type = n % 2 ? TURNOUT_SIMPLE : TURNOUT_ENTRY_SIGNAL;
            record.PositionCount = 2;
            turnouts.SetRecord(n, record);
            turnouts.SetStateWithoutCommand(n, n % 3 == 0 ? 1 : 0, 0);
        }
        for (int b = 0; b < 300; ++b) {
            blocks.GetBlock(b)->RunFlags = b % 3 == 0 ? RUN_OCCUPIED : 0;
            blocks.GetBlock(b)->RouteStatus = b % 3 == 1 ? BRS_TRAIN : BRS_NONE;
            blocks.GetBlock(b)->TrainNumber = static_cast<int16_t>(b % 3 == 0 ? 3000 + b : -1);
        }
        static constexpr std::array<std::array<int, 2>, 10> Pattern = {
            {{4, 0}, {4, 2}, {22, 2}, {4, 0}, {4, 11}, {4, 0}, {4, 0}, {29, 2}, {10, 0}, {52, 0}}};
        for (int row = 0; row < RAILPLAN::Rows; ++row)
            for (int column = 0; column < RAILPLAN::Columns; ++column) {
                const auto& [glyph, kind] = Pattern[column % Pattern.size()];
                TrackCell& cell = plan.At(row, column);
                cell.Glyph = static_cast<uint8_t>(glyph);
                cell.Kind = static_cast<int16_t>(kind);
                cell.Block = static_cast<int16_t>((row * 20 + column / 10) % 300);
                const bool signal = kind == 2 && glyph == 4;
                cell.Element =
                    static_cast<int16_t>(kind == 2 ? (column / 10 % 20) * 2 + !signal : 0);
                cell.Orientation = static_cast<int16_t>(signal ? 5 * 4 : 0);
            }
    }
};

// Draws `plan` whole in the style of the benchmark's argument.
void DrawWholePlan(benchmark::State& state, Layout& layout, RAILPLAN& plan) {
    const int style = static_cast<int>(state.range(0));
    DrawingContext context;
    context.stores.turnouts = &layout.turnouts;
    context.stores.blocks = &layout.blocks;
    context.stores.sensors = &layout.sensors;
    context.stores.auxKeys = &layout.keys;
    context.stores.texts = &layout.texts;
    context.stores.markers = &layout.markers;
    context.stores.options = &layout.options;
    context.stores.plan = &plan;
    context.appearance = &layout.appearance;
    context.style = style;
    const QSize cell = context.CellSize();
    // One row of the window at a time: the whole plan at zoom 100 would not fit in memory in
    // the large styles.
    QImage row(cell.width() * (RAILPLAN::Columns + 1), cell.height() * 2, QImage::Format_RGB32);
    QPainter painter(&row);
    const CellCanvas canvas(painter);
    for (auto _ : state) {
        for (int r = 0; r < RAILPLAN::Rows; ++r)
            for (int c = 0; c < RAILPLAN::Columns; ++c) {
                DrawTrackCell(plan.At(r, c), canvas,
                              QRect(QPoint(c * cell.width(), cell.height()), cell), context);
            }
        benchmark::DoNotOptimize(row.constBits());
    }
    // The pixels a plan puts down: what bounds the large styles.
    state.SetBytesProcessed(state.iterations() * int64_t{RAILPLAN::Rows} * RAILPLAN::Columns *
                            cell.width() * cell.height() * 4);
}

Layout& SharedLayout() {
    static Layout layout;
    return layout;
}

void DrawPlan(benchmark::State& state) {
    DrawWholePlan(state, SharedLayout(), SharedLayout().plan);
}
BENCHMARK(DrawPlan)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// The same straight free track in every cell: what drawing a plan costs at least, mostly the
// copying of each cell's pixels into the window.
void DrawPlainTrackPlan(benchmark::State& state) {
    static RAILPLAN plain;
    for (int r = 0; r < RAILPLAN::Rows; ++r)
        for (int c = 0; c < RAILPLAN::Columns; ++c)
            plain.At(r, c).Glyph = 4;
    DrawWholePlan(state, SharedLayout(), plain);
}
BENCHMARK(DrawPlainTrackPlan)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QtRuntimeFolder runtime;
    QApplication application(argc, argv);
    if (!LoadStyleSheets()) return 1;
    PanelSymbols = TSymbolen::Load(TSymbolen::Group::PanelStyles);
    if (!PanelSymbols) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PanelSymbols.reset();
    FreeStyleSheets();
    return 0;
}
