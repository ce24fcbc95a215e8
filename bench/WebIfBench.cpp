#include <benchmark/benchmark.h>

#include <string>

#include "model/Baan.h"
#include "model/Wissel.h"
#include "network/WebIf.h"

namespace {

// A turnout list over every one of the 1000 turnouts: the loop's body, a row with the
// turnout's picture and buttons, is repeated once per turnout. Must stay under 10 ms.
void BM_ForEachSwitchOver1000Turnouts(benchmark::State& state) {
    WINBAAN layout;
    for (int n = 0; n < TurnoutCount; ++n) {
        WISSELGEGEVENS record = Turnouts->GetRecord(n);
        record.Defined = 1;
        record.Type = TURNOUT_SIMPLE;
        record.PositionCount = 2;
        Turnouts->SetRecord(n, record);
    }
    TWebIf webIf(nullptr);
    const std::string page =
        "<html><body><%FOREACHSWITCH><div class=\"w\"><img src=\"/WebIf/<%SWITCHTYPE>"
        "<%SWITCHPOS>.png\" width=\"96\" height=\"64\"><a class=\"b\" href=\"?switch=1:cmd=pos="
        "next\">Weiter</a><a class=\"b\" href=\"?switch=1:cmd=pos=1\">1</a><a class=\"b\" "
        "href=\"?switch=1:cmd=pos=2\">2</a></div>\n<%END></body></html>";
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string expanded =
            ExpandTemplate(page, [&](std::string_view tag) { return webIf.ExpandTag(tag); });
        bytes = expanded.size();
        benchmark::DoNotOptimize(expanded.data());
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ForEachSwitchOver1000Turnouts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
