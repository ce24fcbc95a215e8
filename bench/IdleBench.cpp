// What the program spends while nothing happens. Run with one argument:
//   core      the layout owner in GO with every store at capacity and no command station:
//             the CPU of the process over 10 s (getrusage) and the loop's wake-ups a second;
//   start N   the main window with panel style N in the options: the time from start to the
//             first shown main window, and the resident memory then.
// Prints one line of figures; run each three times and take the median.

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/CapacityLayout.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/TurnoutKinds.h"
#include "model/Wissel.h"
#include "operation/Prog.h"
#include "operation/Station.h"
#include "support/RecordingMainWindow.h"
#include "ui/Hoofdwin.h"

namespace {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Every turnout, block, route, station and macro defined, all at rest.
void FillToCapacity() {
    for (int n = 0; n < TurnoutCount; ++n) {
        WISSELGEGEVENS record;
        record.Defined = 1;
        record.Type = TURNOUT_SIMPLE;
        record.PositionCount =
            static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(TURNOUT_SIMPLE));
        record.Addresses[0] = static_cast<int16_t>(n + 1);
        Turnouts->SetRecord(n, record);
    }
    NameEveryBlock();
    for (int n = 0; n < RouteCount; ++n) {
        RouteRecord& route = *Routes->GetRoute(n);
        route.InUse = 1;
        route.Start = static_cast<int16_t>(n % TurnoutCount);
        route.Goal = static_cast<int16_t>((n + 1) % TurnoutCount);
    }
    LayOutEveryShadowStation();
    for (int s = 0; s < STATIONS::StationCount; ++s) ShadowStations->GetStation(s)->SwitchedOn = 1;
    MacroRecord macro;
    PROG::ParseInstruction("let(a, 5)", macro.Lines[0]);
    for (int m = 0; m < PROG::MacroCount; ++m) Macros->SetMacro(m, macro);
}

int MeasureCore() {
    Options.ProcessMacros = 1;
    Options.ProcessStations = 1;
    RecordingMainWindow window;
    WINBAAN layout;
    FillToCapacity();
    layout.Reset(false);
    window.mode = OperatingMode::GO;
    layout.Resume();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the first passes
    const double cpuBefore = ProcessCpuSeconds();
    const int64_t turnsBefore = layout.LoopTurns();
    constexpr double Seconds = 10.0;
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double turns = static_cast<double>(layout.LoopTurns() - turnsBefore);
    std::printf("core idle in GO: CPU %.3f %% of one core, loop wake-ups %.1f /s\n",
                cpu / Seconds * 100.0, turns / Seconds);
    return 0;
}

int MeasureStart(int argc, char* argv[], int style, const QElapsedTimer& sinceStart) {
    QApplication application(argc, argv);
    const std::string folder = std::filesystem::temp_directory_path().string() + "/idle_bench_" +
                               std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string optionsPath = folder + "/Quorailix.cfg";
    Options.SetDefaults();
    Options.DefaultAppearance.Style = static_cast<int16_t>(style);
    Options.FileName = optionsPath;
    Options.WriteFile();
    double shownMs = 0;
    double residentMiB = 0;
    {
        THoofdForm mainWindow(nullptr, optionsPath, {"-V"});
        mainWindow.show();
        while (!mainWindow.isVisible()) QApplication::processEvents();
        QApplication::processEvents();
        shownMs = static_cast<double>(sinceStart.nsecsElapsed()) / 1e6;
        residentMiB = ResidentMiB();
    }
    std::filesystem::remove_all(folder);
    std::printf("style %d: start to first shown main window %.1f ms, resident %.1f MiB\n", style,
                shownMs, residentMiB);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "core") return MeasureCore();
    if (what == "start" && argc > 2) return MeasureStart(argc, argv, std::stoi(argv[2]), sinceStart);
    std::fprintf(stderr, "usage: idle_bench core | idle_bench start <style 0-7>\n");
    return 2;
}
