// The time from a LocoNet detector datagram of a Z21 to the sensor store's listener: the
// station's socket sends, the driver's listener parses, the station's thread object hands the
// sensor to the store, which tells its listener. Reports the median in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "ArrivalListener.h"
#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "interfaces/Z21Interface.h"
#include "interfaces/Z21Protocol.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "platform/UdpSocket.h"

namespace {

void DetectorToListener(benchmark::State& state) {
    Options = OPTIES();
    Options.SensorDebounce = 0;
    Options.SensorReadAtGo = 2;
    MELD sensors;
    SensorBus bus;
    bus.Source = 0;
    bus.ByteCount = 2;
    bus.StartAddress = 1;
    sensors.SetBus(0, bus);
    sensors.UpdateSensorByteCount();
    ArrivalListener listener;
    sensors.SetListeners({&listener});
    StoresOfStations.sensors = &sensors;

    UdpSocket z21;
    UdpSettings at;
    at.local = {"127.0.0.1", 0};
    z21.Open(at);
    StationConnection connection;
    connection.Family = FAMILY_Z21;
    connection.Subtype = 1;
    connection.Host = "127.0.0.1";
    const Z21Network network{"127.0.0.1", 0, z21.LocalAddress().port};
    TInterface station(connection, [&](const StationConnection&, StationReports& reports) {
        return std::make_unique<Z21Interface>(reports, network);
    });
    const SocketAddress driver =
        static_cast<Z21Interface*>(station.GetDriver())->ListenerAddress();
    // Nobody answers the start-up's version request; the station finds its bus all the same.
    station.InitInterface();
    station.RequestGo();

    std::vector<double> millis;
    int arrivals = 0;
    bool on = true;
    for (auto _ : state) {
        const std::vector<uint8_t> detector =
            z21::LanMessage(z21::LAN_LOCONET_DETECTOR, {0x01, 0x01, 0x00, on ? uint8_t{1} : uint8_t{0}});
        const auto start = std::chrono::steady_clock::now();
        z21.SendTo({"127.0.0.1", driver.port}, detector.data(), detector.size());
        // Without a debounce time a switch-off reaches the listener at once, too.
        if (!listener.AwaitArrival(++arrivals)) state.SkipWithError("no arrival");
        const auto took = std::chrono::steady_clock::now() - start;
        millis.push_back(std::chrono::duration<double, std::milli>(took).count());
        on = !on;
    }
    std::sort(millis.begin(), millis.end());
    if (!millis.empty()) state.counters["median_ms"] = millis[millis.size() / 2];
    station.Shutdown();
    StoresOfStations.sensors = nullptr;
    Options = OPTIES();
}
BENCHMARK(DetectorToListener)->Iterations(400)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
