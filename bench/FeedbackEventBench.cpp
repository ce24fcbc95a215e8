// The time from a feedback report of a simulated station to the sensor store's listener: a
// Märklin CAN S88 event datagram and an ECoS feedback EVENT, each through its driver and the
// station's thread object into the store, which tells its listener. Reports the median and the
// 99th percentile in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ArrivalListener.h"
#include "interfaces/Cs2Interface.h"
#include "interfaces/Ecos.h"
#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "support/Hex.h"
#include "support/SimulatedStation.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The sensor store of slot 0 with one bus, its listener, and the options of a feedback read
// after GO without debounce, all put back when the benchmark ends.
class FeedbackStores {
  public:
    explicit FeedbackStores(const SensorBus& bus) {
        Options = OPTIES();
        Options.SensorDebounce = 0;
        Options.SensorReadAtGo = 2;
        sensors_.SetBus(0, bus);
        sensors_.UpdateSensorByteCount();
        sensors_.SetListeners({&listener_});
        StoresOfStations.sensors = &sensors_;
    }
    ~FeedbackStores() {
        StoresOfStations.sensors = nullptr;
        Options = OPTIES();
    }
    ArrivalListener& Listener() { return listener_; }

  private:
    MELD sensors_;
    ArrivalListener listener_;
};

// Times `report(on)` until the listener has heard of it, switching the sensor on and off in
// turn (without debounce a switch-off arrives at once, too).
void MeasureArrivals(benchmark::State& state, ArrivalListener& listener,
                     const std::function<bool(bool)>& report) {
    std::vector<double> millis;
    int arrivals = 0;
    bool on = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!report(on) || !listener.AwaitArrival(++arrivals)) {
            state.SkipWithError("no arrival");
            break;
        }
        const auto took = std::chrono::steady_clock::now() - start;
        millis.push_back(std::chrono::duration<double, std::milli>(took).count());
        on = !on;
    }
    if (millis.empty()) return;
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["p99_ms"] = millis[millis.size() * 99 / 100];
}

StationConnection NetworkStation(uint8_t family) {
    StationConnection connection;
    connection.Family = family;
    connection.Subtype = 1;
    connection.PortText = "none";
    connection.Host = "127.0.0.1";
    return connection;
}

// A Central Station's S88 event for contact 1001, the L88 bus's sensor 64.
void CanS88EventToListener(benchmark::State& state) {
    SensorBus bus;
    bus.Source = 0;
    bus.DecoderType = 4;
    bus.ByteCount = 16;
    bus.HsiLeft = 64;
    bus.Identifier = 1;
    FeedbackStores stores(bus);
    SimulatedStation station(SimulatedStation::Transport::Udp);
    const CanNetworkSettings savedNetwork = CanStationNetwork;
    CanStationNetwork.station = {"127.0.0.1", station.Port()};
    CanStationNetwork.listen = {"127.0.0.1", 0};
    station.Answer(Hex("00 00 47 11 05 00 00 00 00 01 00 00 00"),
                   Hex("00 01 47 11 05 00 00 00 00 01 00 00 00"));
    {
        TInterface interface(NetworkStation(FAMILY_MAERKLIN_CAN), CreateStationDriver);
        interface.InitInterface();
        interface.RequestGo();
        MeasureArrivals(state, stores.Listener(), [&](bool on) {
            return station.Push(on ? Hex("00 23 47 11 08 00 01 03 E9 00 01 00 00")
                                   : Hex("00 23 47 11 08 00 01 03 E9 01 00 00 00"));
        });
        interface.Shutdown();
    }
    CanStationNetwork = savedNetwork;
}
BENCHMARK(CanS88EventToListener)->Iterations(400)->UseRealTime();

// An ECoS's state EVENT for its S88 module 100, contact 1 the bus's first sensor.
void EcosFeedbackEventToListener(benchmark::State& state) {
    SensorBus bus;
    bus.Source = 0;
    bus.DecoderType = 0;
    bus.ByteCount = 2;
    FeedbackStores stores(bus);
    SimulatedStation station(SimulatedStation::Transport::Tcp);
    const uint16_t savedPort = EcosStationPort.exchange(station.Port());
    const auto answer = [&](const std::string& command, const std::string& body) {
        station.Answer(Bytes(command), Bytes("<REPLY " + command + ">\r\n" + body + "<END 0 (OK)>\r\n"));
    };
    answer("request(1, view)", "");
    answer("get(10, size)", "10 size[0]\r\n");
    answer("get(26, size)", "26 size[1]\r\n");
    answer("queryObjects(26, ports)", "100 ports[16]\r\n");
    answer("request(100, view)", "");
    answer("set(1, go)", "");
    {
        TInterface interface(NetworkStation(FAMILY_ECOS), CreateStationDriver);
        interface.InitInterface();
        interface.RequestGo();
        MeasureArrivals(state, stores.Listener(), [&](bool on) {
            return station.Push(Bytes(std::string("<EVENT 100>\r\n100 state[") +
                                      (on ? "0x0001" : "0x0000") + "]\r\n<END 0 (OK)>\r\n"));
        });
        interface.Shutdown();
    }
    EcosStationPort = savedPort;
}
BENCHMARK(EcosFeedbackEventToListener)->Iterations(400)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
