// The order road against the simulated market on loopback TLS, with the robot's own
// arguments (the pauses its session gives `buy` and `check_win_v4`) and the broker's
// default clock: how long a binary order takes to be accepted, how long its result takes once
// the market has settled it, and how 50 orders placed at once fare. Run by hand; the
// sim lives in a temporary folder.
#include "BenchmarkLoopback.h"

#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/facade/BrokerFacade.h"
#include "brokersim/SimBroker.h"
#include "brokersim/market/TradingMarket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Loopback : robo::bench::FacadeLoopback
{
    Loopback()
        : FacadeLoopback("facade-bench", "bench@example.com", "bench-pass")
    {
    }
};

Loopback& loopback()
{
    static Loopback instance;
    return instance;
}

void report_percentiles(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty()) {
        return;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_BuyAccepted(benchmark::State& state)
{
    auto& lb = loopback();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto placed = lb.facade->buy(1.0, "EURUSD", "call", 1);
        samples.push_back(ms_since(start));
        if (!placed.check) {
            state.SkipWithError("order refused");
            break;
        }
    }
    report_percentiles(state, samples);
}
BENCHMARK(BM_BuyAccepted)->Iterations(200)->UseRealTime();

// Runs before the expiry benchmark, which moves the market clock ahead of
// the client's last time sync.
void BM_FiftyConcurrentOrders(benchmark::State& state)
{
    auto& lb = loopback();
    for (auto _ : state) {
        std::vector<std::thread> workers;
        std::vector<int> accepted(50, 0);
        for (std::size_t i = 0; i < 50; ++i) {
            workers.emplace_back([&, i] { accepted[i] = lb.facade->buy(1.0, "EURUSD", "call", 1).check; });
        }
        for (auto& w : workers) {
            w.join();
        }
        if (std::count(accepted.begin(), accepted.end(), 1) != 50) {
            state.SkipWithError("an order was not accepted");
            break;
        }
    }
}
BENCHMARK(BM_FiftyConcurrentOrders)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ResultAfterExpiry(benchmark::State& state)
{
    auto& lb = loopback();
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        if (!lb.await_clock()) {
            state.SkipWithError("the client's clock did not catch up");
            break;
        }
        const auto placed = lb.facade->buy(1.0, "EURUSD", "put", 1);
        if (!placed.check) {
            state.SkipWithError("order refused");
            break;
        }
        lb.market->advance(std::chrono::seconds(200));
        state.ResumeTiming();
        const auto start = Clock::now();
        const auto result = lb.facade->check_win_v4(placed.id.get<std::int64_t>(), robo::bench::kRobotResultPause);
        samples.push_back(ms_since(start));
        if (!result.word) {
            state.SkipWithError("no result");
            break;
        }
    }
    report_percentiles(state, samples);
}
BENCHMARK(BM_ResultAfterExpiry)->Iterations(100)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
