// The sensor monitor under a driver thread reporting 10 000 sensor changes a second for 5 s,
// spread over the 64 sensors shown: how long a change takes until the monitor paints it (the
// budget is 50 ms for every change) and how much of a core the GUI thread spends (budget 10 %).
// Prints its figures and fails when one is missed; run it on an otherwise quiet machine.

#include <time.h>

#include <QApplication>
#include <QPaintEvent>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/Baan.h"
#include "model/LayoutNumbers.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "tests/support/QtRuntimeFolder.h"
#include "tests/support/ScratchFolder.h"
#include "ui/Hoofdwin.h"
#include "ui/Meldmonitor.h"
#include "ui/SensorMonitorSink.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int ChangesPerSecond = 10000;
constexpr int Seconds = 5;
constexpr int ShownSensors = SensorMonitorGeometry::Rows * SensorMonitorGeometry::Columns;
constexpr double LatencyBudgetMs = 50;
constexpr double CpuBudget = 0.10;

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// When each shown sensor first changed without having been painted since, in microseconds; 0
// when it has been painted. The driver sets it before the change, the monitor's paints take it.
class PaintLatencies : public QObject {
  public:
    explicit PaintLatencies(const TfrmMeldmonitor& monitor) : monitor_(monitor) {}

    void Changing(int sensor) {
        int64_t none = 0;
        changedAt_[sensor].compare_exchange_strong(none, Now());
    }
    double WorstMs() const { return worstUs_ / 1000.0; }
    int Late() const { return late_; }
    int Measured() const { return measured_; }
    int Unpainted() const {
        return static_cast<int>(std::count_if(changedAt_.begin(), changedAt_.end(),
                                              [](const auto& t) { return t.load() != 0; }));
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) Painted(static_cast<QPaintEvent*>(e)->region());
        return QObject::eventFilter(watched, e);
    }

  private:
    void Painted(const QRegion& region) {
        const int64_t now = Now();
        const SensorMonitorGeometry& g = monitor_.Geometry();
        for (int s = 0; s < ShownSensors; ++s) {
            if (!region.intersects(g.Cell(s / 16, s % 16))) continue;
            const int64_t at = changedAt_[s].exchange(0);
            if (at == 0) continue;
            const int64_t us = now - at;
            worstUs_ = std::max(worstUs_, us);
            ++measured_;
            if (us > LatencyBudgetMs * 1000) ++late_;
        }
    }

    const TfrmMeldmonitor& monitor_;
    std::array<std::atomic<int64_t>, ShownSensors> changedAt_{};
    int64_t worstUs_ = 0;
    int measured_ = 0;
    int late_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QtRuntimeFolder runtime;
    QApplication application(argc, argv);
    const ScratchFolder folder("meldmonitorbench", ScratchFolder::Enter::Yes);
    auto main = std::make_unique<THoofdForm>(nullptr, (folder / "Quorailix.cfg").string(),
                                             std::vector<std::string>{"-V"});
    // Large enough for the whole monitor, whose every cell must be painted.
    main->showNormal();
    main->resize(900, 700);
    main->sbMeldmonitor->trigger();
    TfrmMeldmonitor* monitor = main->SensorMonitor().Window();
    if (monitor == nullptr) {
        std::printf("no sensor monitor\n");
        return 1;
    }
    PaintLatencies latencies(*monitor);
    monitor->installEventFilter(&latencies);
    QApplication::processEvents();

    const double cpuBefore = ThreadCpuSeconds();
    const auto begin = SteadyClock::now();
    std::thread driver([&] {
        // In steps of 1 ms, so that the changes come evenly and not in one burst a second.
        constexpr int PerStep = ChangesPerSecond / 1000;
        for (int step = 0; step < Seconds * 1000; ++step) {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(step));
            for (int n = 0; n < PerStep; ++n) {
                const int change = step * PerStep + n;
                const int sensor = change % ShownSensors;
                latencies.Changing(sensor);
                Sensors->SetManualState(sensor, change / ShownSensors % 2 == 0);
            }
        }
        // Time for the last changes' frame, then the GUI thread's loop ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QMetaObject::invokeMethod(&application, &QApplication::quit, Qt::QueuedConnection);
    });
    QApplication::exec();
    driver.join();
    const double wall = std::chrono::duration<double>(SteadyClock::now() - begin).count();
    const double cpu = (ThreadCpuSeconds() - cpuBefore) / wall;

    const int changes = ChangesPerSecond * Seconds;
    std::printf(
        "%d changes in %.2f s: %d paints measured, worst %.1f ms (budget %.0f ms), "
        "%d late, %d never painted\n",
        changes, wall, latencies.Measured(), latencies.WorstMs(), LatencyBudgetMs, latencies.Late(),
        latencies.Unpainted());
    std::printf("GUI thread: %.1f %% of a core (budget %.0f %%)\n", cpu * 100, CpuBudget * 100);
    monitor->removeEventFilter(&latencies);
    main.reset();
    const bool met = latencies.Late() == 0 && latencies.Unpainted() == 0 && cpu < CpuBudget;
    return met ? 0 : 1;
}
