#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "interfaces/LenzInterface.h"
#include "model/Meld.h"
#include "support/RecordingStationReports.h"
#include "support/SimulatedStation.h"

namespace {

using Moment = std::chrono::steady_clock::time_point;

// Notes when the sensor store tells its listener of a change.
class Arrival : public SensorListener {
  public:
    void OnSensorChanged(int, bool) override {
        std::lock_guard lock(mutex_);
        at_ = std::chrono::steady_clock::now();
        arrived_ = true;
        changed_.notify_one();
    }
    Moment Await() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_; });
        arrived_ = false;
        return at_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    Moment at_;
};

// The station thread's part of a report: new feedback bytes go to the sensor store.
class ToSensors : public RecordingStationReports {
  public:
    explicit ToSensors(MELD& sensors) : sensors_(sensors) {}
    void PostSensorDataChanged() override { sensors_.RefreshAllSensors(); }

  private:
    MELD& sensors_;
};

// From the write of an XpressNet feedback frame on loopback TCP (no wire time) to the sensor
// store's listener: the reader's wake-up, the parse, the bus byte and the store's dispatch.
void BM_XpressNetFeedbackToListener(benchmark::State& state) {
    MELD sensors;
    Arrival arrival;
    SensorListeners listeners;
    listeners.blocks = &arrival;
    sensors.SetListeners(listeners);
    SensorBus bus;
    bus.Source = 0;
    bus.ByteCount = 2;
    bus.StartAddress = 1;
    sensors.SetBus(0, bus);
    sensors.UpdateSensorByteCount();
    ToSensors reports(sensors);

    SimulatedStation station(SimulatedStation::Transport::Tcp);
    TLenzInterface lenz(reports, 3, 0);
    if (lenz.Open("", "127.0.0.1:" + std::to_string(station.Port()), 0) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    lenz.Init(sensors.GetBusBytes(0), 1, 2);
    while (!station.HasPeer()) std::this_thread::yield();

    // Input 1 on, then off again.
    const std::vector<uint8_t> frames[2] = {{0xFF, 0xFE, 0x42, 0x00, 0x41, 0x03},
                                            {0xFF, 0xFE, 0x42, 0x00, 0x40, 0x02}};
    int next = 0;
    for (auto _ : state) {
        const Moment sent = std::chrono::steady_clock::now();
        station.Push(frames[next]);
        const Moment arrived = arrival.Await();
        state.SetIterationTime(std::chrono::duration<double>(arrived - sent).count());
        next = 1 - next;
    }
    lenz.Close();
}
BENCHMARK(BM_XpressNetFeedbackToListener)
    ->UseManualTime()
    ->Iterations(2000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
