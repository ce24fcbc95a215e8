// What the instance network costs on loopback: a client's start-up fetch of a full layout
// (1000 blocks, 1000 turnouts, 64 trains), and how long an event takes from the server's
// broadcast until eight clients have read it. Prints its figures against their budgets (1 s,
// median 2 ms) and fails when one is missed; run it on an otherwise quiet machine.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/Baan.h"
#include "model/Opties.h"
#include "model/Wissel.h"
#include "network/MyNetworkClient.h"
#include "network/NetworkServer.h"
#include "platform/TcpClient.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double MillisecondsSince(SteadyClock::time_point begin) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - begin).count();
}

// The serving instance, idle in STOP.
class IdleServerHost : public NetworkServerHost {
  public:
    OperatingMode GetOperatingMode() const override { return OperatingMode::STOP; }
    bool StartOperationFromNetwork() override { return false; }
    void StopOperationFromNetwork() override {}
    void PostToGuiThread(std::function<void()> step) override { step(); }
};

// The client instance without windows: what would go to its GUI thread runs at once.
class WindowlessClientHost : public NetworkClientHost {
  public:
    void PostToGuiThread(std::function<void()> step) override { step(); }
    void SetModeFromServer(bool) override {}
    int SyncModeFromServer() override { return 0; }
    void ServerConnectionLost() override {}
};

bool MeasureStartupFetch(NetworkServer& server) {
    for (int n = 0; n < TurnoutCount; ++n) {
        WISSELGEGEVENS turnout = Turnouts->GetRecord(n);
        turnout.Defined = 1;
        turnout.Type = TURNOUT_SIMPLE;
        Turnouts->SetRecord(n, turnout);
    }
    WindowlessClientHost host;
    TMyNetworkClient client(&host);
    if (client.Connect(server.Address().host, server.Address().port) != 0) {
        std::printf("start-up fetch: no connection\n");
        return false;
    }
    const auto begin = SteadyClock::now();
    const int result = Layout->FetchStatesFromServer();
    const double ms = MillisecondsSince(begin);
    std::printf("start-up fetch of %d blocks, %d turnouts, 64 trains: %.1f ms (budget 1000 ms), "
                "result %d\n",
                BlockCount, TurnoutCount, ms, result);
    return result == 0 && ms < 1000.0;
}

bool MeasureEventLatency(NetworkServer& server) {
    constexpr int ClientCount = 8;
    constexpr int Events = 500;
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (int i = 0; i < ClientCount; ++i) {
        clients.push_back(std::make_unique<TcpClient>());
        if (clients.back()->Connect(server.Address(), 1000) != 0) return false;
    }
    while (server.ConnectionNames().size() < static_cast<std::size_t>(ClientCount))
        std::this_thread::yield();
    std::vector<double> milliseconds;
    for (int event = 0; event < Events; ++event) {
        const auto begin = SteadyClock::now();
        server.BroadcastLoco(event % 250, event % 128, 0, event & 1);
        for (auto& client : clients) {
            // Each event is one frame of the server's: read up to its ">".
            for (bool whole = false; !whole;) {
                uint8_t buffer[256];
                const IoResult got = client->Read(buffer, sizeof buffer, 1000);
                if (got.status != IoStatus::Done) return false;
                whole = buffer[got.count - 1] == '>' || buffer[got.count - 1] == '\n';
            }
        }
        milliseconds.push_back(MillisecondsSince(begin));
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const double median = milliseconds[milliseconds.size() / 2];
    std::printf("event to %d clients (%d events): median %.3f ms (budget 2 ms), 99th percentile "
                "%.3f ms\n",
                ClientCount, Events, median, milliseconds[milliseconds.size() * 99 / 100]);
    return median < 2.0;
}

}  // namespace

int main() {
    Options.SetDefaults();
    Options.NetworkClient = 1;
    Options.TrainsFromServer = 1;
    WINBAAN layout;
    IdleServerHost serving;
    NetworkServer server(&serving);
    NetworkServerSettings settings;
    settings.listener.bind = {"127.0.0.1", 0};
    settings.listener.connectionLimit = 16;
    settings.discovery = false;
    if (server.Start(settings) != 0) return 1;
    const bool fetchInBudget = MeasureStartupFetch(server);
    const bool eventsInBudget = MeasureEventLatency(server);
    server.Stop();
    return fetchInBudget && eventsInBudget ? 0 : 1;
}
