// What the client's waits cost against the simulated broker on loopback, with the
// robot's own defaults: how far an accepted order's answer is from the transport's
// own round trip, how soon a settled binary result is read, what idle waiters cost
// in CPU, and whether connecting and closing over and over leaves anything behind.
// Run by hand; the sim lives in a temporary folder and in this process.
#include "BenchmarkLoopback.h"
#include "ProcessUsage.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/WssConnection.h"
#include "brokerapi/facade/BrokerFacade.h"
#include "brokersim/SimBroker.h"
#include "brokersim/market/TradingMarket.h"
#include "util/Clock.h"
#include "util/WakeSignal.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using robo::brokerapi::Json;

constexpr const char* kEmail = "bench@example.com";
constexpr const char* kPassword = "bench-pass";

struct Loopback : robo::bench::FacadeLoopback
{
    // `clockEvery`: how often the broker sends its clock, by default as the broker
    // the robot trades with; a connection waits for the first one, so the connect
    // cycles ask for it often.
    explicit Loopback(std::optional<std::chrono::milliseconds> clockEvery = std::nullopt)
        : FacadeLoopback(
            "wait-bench-" + std::to_string(clockEvery ? clockEvery->count() : 0), kEmail, kPassword, clockEvery)
    {
    }
};

// The real clock, counting the marked threads that have blocked in a wait: the
// harness lines its result waiters up on that event instead of sleeping.
class WaitWatchClock final : public robo::Clock
{
public:
    WallTime now() const override { return m_real.now(); }
    SteadyTime steady_now() const override { return m_real.steady_now(); }
    void sleep_for(Duration d) override { m_real.sleep_for(d); }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline,
        const std::function<bool()>& ready) override
    {
        if (t_marked && !t_counted) {
            t_counted = true;
            {
                const std::lock_guard guard(m_mutex);
                ++m_waiting;
            }
            m_changed.notify_all();
        }
        return m_real.wait_until(lock, cv, deadline, ready);
    }

    // Marks the calling thread: its first wait is counted.
    static void mark_this_thread()
    {
        t_marked = true;
        t_counted = false;
    }
    void reset()
    {
        const std::lock_guard guard(m_mutex);
        m_waiting = 0;
    }
    // True once `count` marked threads have blocked in a wait.
    bool await_waiting(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_waiting >= count; });
    }

private:
    static thread_local bool t_marked;
    static thread_local bool t_counted;
    robo::SystemClock m_real;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
};

thread_local bool WaitWatchClock::t_marked = false;
thread_local bool WaitWatchClock::t_counted = false;

WaitWatchClock& watch_clock()
{
    static const auto clock = std::make_shared<WaitWatchClock>();
    static const robo::ScopedClockOverride installed(clock);
    return *clock;
}

Loopback& loopback()
{
    static Loopback instance;
    return instance;
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(static_cast<double>(values.size()) * p))];
}

void report(benchmark::State& state, const std::vector<double>& ms)
{
    if (!ms.empty()) {
        state.counters["median_ms"] = percentile(ms, 0.5);
        state.counters["p99_ms"] = percentile(ms, 0.99);
    }
}

double g_echoMedianMs = 0;

// The transport's own cost: one frame to the sim and its echo back, nothing filed.
void BM_BareWebSocketEcho(benchmark::State& state)
{
    auto& lb = loopback();
    robo::bench::EchoClient echo(*lb.sim);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        echo.round_trip();
        ms.push_back(ms_since(start));
    }
    g_echoMedianMs = percentile(ms, 0.5);
    report(state, ms);
}
BENCHMARK(BM_BareWebSocketEcho)->Iterations(2000)->UseRealTime();

// `buy` as the robot calls it: the default pause between looks.
void BM_BuyAcceptedWithDefaults(benchmark::State& state)
{
    auto& lb = loopback();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto placed = lb.facade->buy(1.0, "EURUSD", "call", 1);
        ms.push_back(ms_since(start));
        if (!placed.check) {
            state.SkipWithError("order refused");
            break;
        }
    }
    report(state, ms);
    if (!ms.empty() && g_echoMedianMs > 0) {
        state.counters["median_over_echo"] = percentile(ms, 0.5) / g_echoMedianMs;
    }
}
BENCHMARK(BM_BuyAcceptedWithDefaults)->Iterations(300)->UseRealTime();

// A waiter already in check_win_v4 with the robot's pause. The time runs from the
// moment the settlement frame is filed in the reply slots, seen by a watcher that
// waits on the client's arrivals like any other wait, to the waiter holding the
// result; `from_settle_ms` runs from just before the market settles (the frame
// leaves during advance()) instead.
void BM_ResultReadAfterSettlement(benchmark::State& state)
{
    auto& lb = loopback();
    std::vector<double> fromFrame;
    std::vector<double> fromSettle;
    WaitWatchClock& clock = watch_clock();
    for (auto _ : state) {
        if (!lb.await_clock()) {
            state.SkipWithError("the client's clock did not catch up");
            break;
        }
        const auto placed = lb.facade->buy(1.0, "EURUSD", "put", 1);
        if (!placed.check) {
            state.SkipWithError("order refused");
            break;
        }
        const std::int64_t id = placed.id.get<std::int64_t>();
        Clock::time_point read;
        Clock::time_point filed;
        bool won = false;
        bool seen = false;
        clock.reset();
        std::thread waiter([&] {
            WaitWatchClock::mark_this_thread();
            won = lb.facade->check_win_v4(id, robo::bench::kRobotResultPause).word.has_value();
            read = Clock::now();
        });
        std::thread watcher([&] {
            WaitWatchClock::mark_this_thread();
            auto& slots = robo::brokerapi::ReplySlots::shared();
            seen = robo::WakeSignal::arrivals().wait_for(
                [&] {
                    std::lock_guard lock(slots.mutex());
                    return slots.socket_option_closed.count(Json(id)) != 0;
                },
                std::chrono::seconds(30), std::chrono::seconds(30));
            filed = Clock::now();
        });
        // Both inside their waits before the market settles.
        if (!clock.await_waiting(2)) {
            state.SkipWithError("the waiters did not wait");
        }
        const auto settle = Clock::now();
        lb.market->advance(std::chrono::seconds(200));
        waiter.join();
        watcher.join();
        fromFrame.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(read - filed).count()));
        fromSettle.push_back(std::chrono::duration<double, std::milli>(read - settle).count());
        if (!won || !seen) {
            state.SkipWithError("no result");
            break;
        }
    }
    report(state, fromFrame);
    if (!fromSettle.empty()) {
        state.counters["from_settle_median_ms"] = percentile(fromSettle, 0.5);
        state.counters["from_settle_p99_ms"] = percentile(fromSettle, 0.99);
    }
}
BENCHMARK(BM_ResultReadAfterSettlement)->Iterations(200)->UseRealTime();

double cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// 50 threads wait on results for 10 s as the robot calls the wait, while the connection
// stays idle (only the broker's clock frames come). The whole process counts,
// the simulated broker's threads included, so the figure is an upper bound.
void BM_FiftyIdleResultWaiters(benchmark::State& state)
{
    auto& lb = loopback();
    WaitWatchClock& clock = watch_clock();
    for (auto _ : state) {
        if (!lb.await_clock()) {
            state.SkipWithError("the client's clock did not catch up");
            return;
        }
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 50; ++i) {
            const auto placed = lb.facade->buy(1.0, "EURUSD", "call", 1);
            if (!placed.check) {
                state.SkipWithError("order refused");
                return;
            }
            ids.push_back(placed.id.get<std::int64_t>());
        }
        clock.reset();
        std::vector<std::thread> waiters;
        for (const std::int64_t id : ids) {
            waiters.emplace_back([&lb, id] {
                WaitWatchClock::mark_this_thread();
                lb.facade->check_win_v4(id, robo::bench::kRobotResultPause);
            });
        }
        if (!clock.await_waiting(static_cast<int>(ids.size()))) {
            state.SkipWithError("the waiters did not wait");
        }
        // The idle window itself: what the waiters cost while nothing comes.
        const double cpuStart = cpu_seconds();
        const auto wallStart = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double cpu = cpu_seconds() - cpuStart;
        const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
        lb.market->advance(std::chrono::seconds(200));
        for (auto& waiter : waiters) {
            waiter.join();
        }
        state.counters["core_percent"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(BM_FiftyIdleResultWaiters)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

std::size_t open_fds()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A full client opening (WebSocket, session id, clock) and its close, 1,000 times.
// The counts are taken after a warm-up of 100 cycles, so allocator pools that fill
// once are not mistaken for growth.
void BM_ConnectCloseCycles(benchmark::State& state)
{
    static Loopback lb(std::chrono::milliseconds(20));
    const auto cycle = [&] {
        robo::brokerapi::BrokerAPI api("", kEmail, kPassword);
        if (!api.connect().ok) {
            throw std::runtime_error("connect failed");
        }
        api.close();
    };
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            cycle();
        }
        const std::size_t fdsBefore = open_fds();
        const double rssBefore = robo::bench::resident_mib();
        std::vector<double> ms;
        for (int i = 0; i < 1000; ++i) {
            const auto start = Clock::now();
            cycle();
            ms.push_back(ms_since(start));
        }
        state.counters["fds_before"] = static_cast<double>(fdsBefore);
        state.counters["fds_after"] = static_cast<double>(open_fds());
        state.counters["rss_mib_before"] = rssBefore;
        state.counters["rss_mib_after"] = robo::bench::resident_mib();
        report(state, ms);
    }
}
BENCHMARK(BM_ConnectCloseCycles)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
