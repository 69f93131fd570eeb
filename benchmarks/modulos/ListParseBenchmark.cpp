#include "modulos/LoadList.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The MT4 scheduler reads the whole list again every 0.25 seconds, so the
// cost of one read bounds how long a list can grow.
std::string mt4List(int rows)
{
    std::string text = "tempo,ativo,direcao,exp\n";
    for (int i = 0; i < rows; ++i) {
        text += std::to_string(1781078730 + 60 * i) + ",EURUSD,call,5\n";
    }
    return text;
}

void Mt4ListRead(benchmark::State& state)
{
    const std::string text = mt4List(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(robo::parse_mt4_list(text));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Mt4ListRead)->Arg(100)->Arg(1000)->Arg(10000);

void StandardListRead(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < state.range(0); ++i) {
        text += std::to_string(10 + i % 14) + ":" + std::to_string(10 + i % 50) + ";EURUSD;CALL;5\n";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(robo::parse_standard_list(text, 28));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StandardListRead)->Arg(100)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
