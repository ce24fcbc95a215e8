// What the command-station threads cost: how long a sensor report takes from the driver's
// thread to the block store, and how much of a core four stations in GO use while nothing
// happens. Prints its figures; run it on an otherwise quiet machine.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"
#include "operation/Prog.h"
#include "support/FakeStationDriver.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Notes when the block store is told of a change, then tells it.
class TimedBlockListener : public SensorListener {
  public:
    explicit TimedBlockListener(SensorListener* blocks) : blocks_(blocks) {}
    void OnSensorChanged(int sensor, bool on) override {
        // The time is stored before the count goes up, so a thread that sees the new count also
        // reads the time belonging to it. With the order swapped it could pick up the previous
        // report's time.
        reachedAt_.store(SteadyClock::now().time_since_epoch().count());
        calls_.fetch_add(1);
        // Forwarded last, so the block store's own work is not part of the measured time.
        blocks_->OnSensorChanged(sensor, on);
    }
    int Calls() const { return calls_.load(); }
    int64_t ReachedAt() const { return reachedAt_.load(); }

  private:
    SensorListener* blocks_;
    std::atomic<int> calls_{0};
    std::atomic<int64_t> reachedAt_{0};
};

// CPU time of all threads of the process together; 2 s and 500000000 ns give 2.5.
double ProcessCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// The share of one core the process used over `seconds` of waiting.
double CpuShareWhileWaiting(double seconds) {
    // The calling thread sleeps in between, so nearly all the CPU time counted comes from other
    // threads: 0.03 s used over 3 s gives 1 %.
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return (ProcessCpuSeconds() - before) / seconds * 100.0;
}

std::unique_ptr<TInterface> StartStation(int slot, FakeStationDriver*& driver) {
    auto station = std::make_unique<TInterface>(
        TestConnection(slot, "/dev/ttyUSB" + std::to_string(slot), FAMILY_XPRESSNET, 1),
        FakeStationDriver::Maker(driver));
    // Both tables get a plain pointer while the caller keeps the ownership, so a station has to
    // end through StopStation, which clears them.
    Interface[slot] = station.get();
    Turnouts->SetCommandStation(slot, station.get());
    station->InitInterface();
    station->RequestGo();
    return station;
}

void StopStation(int slot, std::unique_ptr<TInterface>& station) {
    // The plain pointers go first, so that neither table still refers to the station when it is
    // shut down and destroyed.
    Interface[slot] = nullptr;
    Turnouts->SetCommandStation(slot, nullptr);
    station->Shutdown();
    station.reset();
}

void MeasureSensorReports() {
    constexpr int Reports = 20000;
    constexpr int Sensor = 5;
    SensorBus bus;
    bus.Source = 0;
    bus.DecoderType = 0;
    bus.ByteCount = 2;
    Sensors->SetBus(0, bus);
    Sensors->UpdateSensorByteCount();
    Sensors->SetFilter(Sensor, 0);  // free at once, without the debounce time
    TimedBlockListener timed(Blocks);
    SensorListeners listeners;
    listeners.blocks = &timed;
    listeners.turnouts = Turnouts;
    listeners.routes = Routes;
    listeners.macros = Macros;
    Sensors->SetListeners(listeners);

    FakeStationDriver* driver = nullptr;
    auto station = StartStation(0, driver);
    std::vector<double> microseconds;
    microseconds.reserve(Reports);
    std::thread reader([&] {
        for (int i = 0; i < Reports; ++i) {
            // Read before the report is posted; read afterwards, it could already include this
            // report and the loop below would wait for a call that had come and gone.
            const int calls = timed.Calls();
            const int64_t sent = SteadyClock::now().time_since_epoch().count();
            // On for even i, off for odd i, so each report differs from the one before it.
            station->PostSensorEvent(Sensor, i % 2 == 0);
            // Spins instead of sleeping, so the next report follows at once. The listener takes
            // the end time itself, so a late look here does not lengthen the figure.
            while (timed.Calls() == calls) {
            }
            // Ticks are taken as nanoseconds: 2500 become 2.5 us.
            microseconds.push_back(static_cast<double>(timed.ReachedAt() - sent) / 1000.0);
        }
    });
    // The thread uses the station and the vector, so it must end before the one is destroyed and
    // the other sorted.
    reader.join();
    StopStation(0, station);

    // The percentiles are picked by index from the sorted times: of 20000, index 10000 is the
    // median and 19800 the 99th percentile.
    std::sort(microseconds.begin(), microseconds.end());
    std::printf("sensor report, driver thread to block store (%d reports): median %.2f us, "
                "99th percentile %.2f us, longest %.2f us\n",
                Reports, microseconds[microseconds.size() / 2],
                microseconds[microseconds.size() * 99 / 100], microseconds.back());
}

void MeasureIdleStations() {
    constexpr double Seconds = 3.0;
    // The baseline is taken before any station starts here and is subtracted below, leaving the
    // stations' share.
    const double withoutStations = CpuShareWhileWaiting(Seconds);
    std::vector<std::unique_ptr<TInterface>> stations;
    // Sized in advance, because StartStation takes a reference to an element and growing the
    // vector would move the elements.
    std::vector<FakeStationDriver*> drivers(StationSlotCount);
    for (int slot = 0; slot < StationSlotCount; ++slot)
        stations.push_back(StartStation(slot, drivers[slot]));
    const double withStations = CpuShareWhileWaiting(Seconds);
    for (int slot = 0; slot < StationSlotCount; ++slot)
        StopStation(slot, stations[slot]);
    std::printf("idle CPU of %d stations in GO: %.2f %% of one core (process %.2f %%, of which "
                "%.2f %% without stations)\n",
                StationSlotCount, withStations - withoutStations, withStations, withoutStations);
}

}  // namespace

int main() {
    Options.SetDefaults();
    WINBAAN layout;
    MeasureSensorReports();
    // Slot 0 is free again by now, since the sensor measurement stops its station before it
    // returns.
    MeasureIdleStations();
    return 0;
}
