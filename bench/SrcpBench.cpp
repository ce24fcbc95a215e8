// The round trip of one SET GL through the SRCP server over loopback: the line read, the
// command handed to the GUI thread and applied to the loco list, the reply read back.

#include <benchmark/benchmark.h>

#include "model/Baan.h"
#include "network/SrcpServer.h"
#include "operation/Lok.h"
#include "support/FakeSrcpHost.h"
#include "support/SrcpTestClient.h"

static void BM_SrcpSetGlRoundTrip(benchmark::State& state) {
    WINBAAN layout;
    Locos->AddLoco("BR 218", 3, STEPS_DCC28);
    FakeSrcpHost host;
    SrcpServer server(&host);
    SrcpServerSettings settings;
    settings.listener.bind.port = 0;
    if (server.Start(settings) != 0) {
        state.SkipWithError("no listener");
        return;
    }
    SrcpTestClient client(server.Address());
    client.StartCommandSession();
    int speed = 0;
    for (auto _ : state) {
        const std::string reply = client.Ask("SET 1 GL 3 1 " + std::to_string(speed) + " 28 1 0");
        if (reply.empty()) state.SkipWithError("no reply");
        speed = (speed + 1) % 29;
    }
    server.Stop();
}
// The median of the repetitions is the figure to watch; it should stay under 1 ms.
BENCHMARK(BM_SrcpSetGlRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
