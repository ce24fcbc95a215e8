// A track window of 1280 x 800 client pixels on a dense plan: one cell repainted and put on the
// screen, the whole window painted at zoom 100 and 200, a press on a signal until its cells
// are on the screen, and a row inserted in EDIT with the window painted again (one frame of
// 60 Hz, 16 ms, is the budget), and a signal-box window's first paint of a 60 x 30 panel.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <array>
#include <memory>
#include <string>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Opties.h"
#include "model/Seinhuis.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "tests/support/QtRuntimeFolder.h"
#include "tests/support/ScratchFolder.h"
#include "ui/Hoofdwin.h"
#include "ui/Seinhuiswin.h"
#include "ui/Spoorwin.h"
#include "ui/Symbolen.h"

namespace {

// Every row a pattern of track, signals, turnouts and block labels; a third of the blocks
// occupied, another third in a route.
void FillPlan() {
    for (int n = 0; n < 40; ++n) {
        WISSELGEGEVENS record;
        record.Defined = 1;
        record.Type = n % 2 ? TURNOUT_SIMPLE : TURNOUT_ENTRY_SIGNAL;
        record.PositionCount = 2;
        Turnouts->SetRecord(n, record);
        Turnouts->SetStateWithoutCommand(n, n % 3 == 0 ? 1 : 0, 0);
    }
    for (int b = 0; b < 300; ++b) {
        BlockRecord* block = Blocks->GetBlock(b);
        block->RunFlags = b % 3 == 0 ? RUN_OCCUPIED : 0;
        block->RouteStatus = b % 3 == 1 ? BRS_TRAIN : BRS_NONE;
        block->TrainNumber = static_cast<int16_t>(b % 3 == 0 ? 3000 + b : -1);
    }
    static constexpr std::array<std::array<int, 2>, 10> Pattern = {
        {{4, 0}, {4, 2}, {22, 2}, {4, 0}, {4, 11}, {4, 0}, {4, 0}, {29, 2}, {10, 0}, {52, 0}}};
    for (int row = 0; row < RAILPLAN::Rows; ++row)
        for (int column = 0; column < RAILPLAN::Columns; ++column) {
            const auto& [glyph, kind] = Pattern[column % Pattern.size()];
            TrackCell& cell = TrackPlan->At(row, column);
            cell.Glyph = static_cast<uint8_t>(glyph);
            cell.Kind = static_cast<int16_t>(kind);
            cell.Block = static_cast<int16_t>((row * 20 + column / 10) % 300);
            const bool signal = kind == 2 && glyph == 4;
            cell.Element = static_cast<int16_t>(kind == 2 ? (column / 10 % 20) * 2 + !signal : 0);
            cell.Orientation = static_cast<int16_t>(signal ? 5 * 4 : 0);
        }
}

struct Fixture {
    ScratchFolder folder{"spoorwin-bench"};  // outlives the window, which writes its options
    std::unique_ptr<THoofdForm> main;
    TfrmSpoor* window = nullptr;

    explicit Fixture(int style) {
        Options = OPTIES();
        Options.DefaultAppearance.Style = static_cast<int16_t>(style);
        main = std::make_unique<THoofdForm>(nullptr, (folder / "Quorailix.cfg").string(),
                                            std::vector<std::string>{"-V"});
        main->resize(1600, 1100);
        main->show();
        FillPlan();
        window = main->sbRailplanClick();
        window->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QWidget* frame = window->parentWidget();
        frame->resize(frame->size() + (Client - window->viewport()->size()));
        QApplication::processEvents();
    }
    bool HasItsSize() const { return window->viewport()->size() == Client; }
    static constexpr QSize Client{1280, 800};
};

void RepaintOneCell(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    TfrmSpoor* window = fixture.window;
    if (!fixture.HasItsSize()) state.SkipWithError("the client area is not 1280 x 800");
    int i = 0;
    for (auto _ : state) {
        const CellRect& visible = window->VisibleCells();
        const int column = visible.Left + i % (visible.Right - visible.Left);
        const int row = visible.Top + (i / 7) % (visible.Bottom - visible.Top);
        ++i;
        window->RepaintCell(row, column);
        QApplication::processEvents();  // the cell's rectangle to the screen
    }
}
BENCHMARK(RepaintOneCell)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void RepaintWholeWindow(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    TfrmSpoor* window = fixture.window;
    if (!fixture.HasItsSize()) state.SkipWithError("the client area is not 1280 x 800");
    window->SetZoom(static_cast<int>(state.range(1)), static_cast<int>(state.range(1)));
    QApplication::processEvents();
    for (auto _ : state) {
        window->FormPaint();
        QApplication::processEvents();
    }
    const CellRect& visible = window->VisibleCells();
    state.counters["cells"] =
        (visible.Right - visible.Left + 1) * (visible.Bottom - visible.Top + 1);
}
BENCHMARK(RepaintWholeWindow)
    ->Args({1, 100})
    ->Args({1, 200})
    ->Args({3, 100})
    ->Args({3, 200})
    ->Unit(benchmark::kMillisecond);

// A press on a signal with the signal group key down, to the signal's cells on the screen:
// the facade moves the signal on, its notification repaints the cells, the screen gets them.
void PressOnSignal(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    TfrmSpoor* window = fixture.window;
    if (!fixture.HasItsSize()) state.SkipWithError("the client area is not 1280 x 800");
    TrackPlan->Reset(true, *Turnouts);  // the cell lists, as the start of operation makes them
    fixture.main->SetOperatingMode(OperatingMode::GO);
    fixture.main->SignalGroupKey = 1;
    QApplication::processEvents();
    const int column = 1;  // signal 0 in the first row
    const QPoint point(window->OffsetX() + column * window->CellWidth() + window->CellWidth() / 2,
                       window->OffsetY() + window->CellHeight() / 2);
    int painted = 0;
    window->SetCellPaintObserver([&](int c, int r) { painted += c == column && r == 0; });
    // Sent straight to the window: presses in quick succession on the screen would be taken as
    // double clicks.
    const auto send = [&](QEvent::Type type) {
        QMouseEvent event(type, point, window->viewport()->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(window->viewport(), &event);
    };
    for (auto _ : state) {
        painted = 0;
        send(QEvent::MouseButtonPress);
        send(QEvent::MouseButtonRelease);
        for (int look = 0; painted == 0 && look < 1000; ++look)
            QApplication::processEvents();
        if (painted == 0) {
            state.SkipWithError("the signal was not repainted");
            break;
        }
        QApplication::processEvents();  // the cell's rectangle to the screen
    }
}
BENCHMARK(PressOnSignal)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// "Zeile einfügen" of the row popup on the full plan: every row below moves down, then the
// window is painted and put on the screen.
void InsertRowAndRepaint(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    TfrmSpoor* window = fixture.window;
    if (!fixture.HasItsSize()) state.SkipWithError("the client area is not 1280 x 800");
    fixture.main->sbEditClick();
    QApplication::processEvents();
    for (auto _ : state) {
        window->mnuRegelInClick();
        QApplication::processEvents();
    }
}
BENCHMARK(InsertRowAndRepaint)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// A signal-box window's first paint, from its show to the picture on the screen, for a panel
// of 60 x 30 cells in the panel's style at zoom 50.
void FirstPaintOfAPanelWindow(benchmark::State& state) {
    Fixture fixture(1);
    TSeinhuis& panel = SignalBoxPanels->Panels[0];
    panel.Name = "Bahnhof";
    panel.CellRect = {0, 0, 59, 29};
    panel.Appearance.Style = static_cast<int16_t>(state.range(0));
    panel.ZoomX = 50;
    panel.ZoomY = 50;
    int cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* window = new TfrmSeinhuis(*fixture.main, 0);
        QWidget* frame = fixture.main->MdiArea()->addSubWindow(window);
        frame->resize(1400, 900);
        cells = 0;
        window->SetCellPaintObserver([&cells](int, int) { ++cells; });
        state.ResumeTiming();
        frame->show();
        QApplication::processEvents();
        state.PauseTiming();
        delete frame;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["cells"] = cells;
}
BENCHMARK(FirstPaintOfAPanelWindow)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QtRuntimeFolder runtime;
    QApplication application(argc, argv);
    if (!LoadStyleSheets()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeStyleSheets();
    return 0;
}
