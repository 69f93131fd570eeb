#include "modulos/LoadList.h"
#include "modulos/Mt4ListFile.h"
#include "robot/control/Filing.h"
#include "robot/control/ListReport.h"
#include "robot/control/RedefinirGlobais.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One signal a minute, as an indicator appends them during a session.
std::string mt4Line(int i)
{
    return std::to_string(1781078730 + 60 * i) + ",EURUSD,call,5\n";
}

std::string mt4List(int rows)
{
    std::string text = "tempo,ativo,direcao,exp\n";
    for (int i = 0; i < rows; ++i) {
        text += mt4Line(i);
    }
    return text;
}

// A list file of its own for one benchmark, removed afterwards.
class ListOnDisk
{
public:
    explicit ListOnDisk(const std::string& content)
        : m_path(fs::temp_directory_path() / ("robo-lista-" + std::to_string(::getpid()) + ".txt"))
    {
        std::ofstream(m_path, std::ios::binary) << content;
    }
    ~ListOnDisk()
    {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
    ListOnDisk(const ListOnDisk&) = delete;
    ListOnDisk& operator=(const ListOnDisk&) = delete;

    const fs::path& path() const { return m_path; }
    void append(const std::string& line) const { std::ofstream(m_path, std::ios::binary | std::ios::app) << line; }

private:
    fs::path m_path;
};

// The run as the scheduler finds it after its first pass: the whole list
// filed, with fixed entry on (so a known minute is searched for the same time).
int firstPass(robo::Mt4ListFile& watched)
{
    robo::redefinir_globais();
    return robo::reler_lista_mt4(watched, true, 0);
}

// The baseline: parsing text already in memory, without the file or the merge.
void Mt4ListParseInMemory(benchmark::State& state)
{
    const std::string text = mt4List(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(robo::parse_mt4_list(text));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The MT4 loop's pass (look at the file; when it changed read, parse and
// merge under the state's lock) over a file nobody touched since the last pass.
void Mt4PassUnchanged(benchmark::State& state)
{
    const ListOnDisk list(mt4List(static_cast<int>(state.range(0))));
    robo::Mt4ListFile watched(list.path());
    int next = firstPass(watched);
    for (auto _ : state) {
        next = robo::reler_lista_mt4(watched, true, next);
    }
    benchmark::DoNotOptimize(next);
    robo::redefinir_globais();
}

// The pass right after another program appended one signal to the file. One
// pass a repetition, so the list keeps its size: ask for repetitions.
void Mt4PassAfterAppend(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const ListOnDisk list(mt4List(rows));
    robo::Mt4ListFile watched(list.path());
    int next = firstPass(watched);
    for (auto _ : state) {
        state.PauseTiming();
        list.append(mt4Line(rows));
        state.ResumeTiming();
        next = robo::reler_lista_mt4(watched, true, next);
    }
    if (next != rows + 1) {
        state.SkipWithError("the appended signal was not filed");
    }
    robo::redefinir_globais();
}

// The 99th percentile (nearest rank) of the repetitions' times, shown beside
// the median when the run asks for --benchmark_repetitions.
double p99(const std::vector<double>& times)
{
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

void listSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("p99", p99);
}

BENCHMARK(Mt4ListParseInMemory)->Apply(listSizes);
BENCHMARK(Mt4PassUnchanged)->Apply(listSizes);
BENCHMARK(Mt4PassAfterAppend)->Apply(listSizes)->Iterations(1);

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

// The run's load of a long list in which most lines fall on a minute already
// taken (without gale one signal a minute stays): read, file, and the report
// of every line left out, as the log entry's text is made of it.
void StandardListLoadWithLinesLeftOut(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < state.range(0); ++i) {
        const int minute = i % 1440;
        text += std::to_string(minute / 60) + ":" + std::to_string(minute % 60) + ";EURUSD;CALL;"
            + (i % 7 == 0 ? "7" : "5") + "\n";
    }
    for (auto _ : state) {
        state.PauseTiming();
        robo::redefinir_globais();
        state.ResumeTiming();
        const robo::ListReading reading = robo::read_list_standard(text, 28);
        if (reading.refused) {
            state.SkipWithError("the list was refused");
            break;
        }
        std::vector<robo::SignalRecordPtr> notFiled;
        const int count = robo::arquivar_sinais(reading.records, robo::ListLayout::Standard, false, 0, &notFiled);
        std::string entry;
        for (const robo::ListLine& line : robo::lines_left_out(reading, notFiled)) {
            entry += "\nLinha " + std::to_string(line.line) + ": " + line.reason + ".";
        }
        benchmark::DoNotOptimize(entry);
        benchmark::DoNotOptimize(robo::carregados(count, reading.dropped.size() + notFiled.size()));
    }
    robo::redefinir_globais();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StandardListLoadWithLinesLeftOut)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
