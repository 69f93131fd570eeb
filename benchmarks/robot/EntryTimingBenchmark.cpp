// When the order frames of one minute's signals reach the broker: 50 signals
// (the argument; one signal alone as the baseline)
// of a standard list due in the same minute, each run by its own worker with
// the robot's default options, against the simulated broker over loopback.
// Lateness is the broker's arrival time of each order frame less the order
// moment (signal time minus delay_1_entrada). The run takes about 70 seconds:
// the workers' 20-second lead is real.
#include "BenchmarkLoopback.h"

#include "brokercon/BrokerFacadeFactory.h"
#include "brokercon/BrokerSession.h"
#include "brokersim/SimBroker.h"
#include "brokersim/channels/ChannelHandlers.h"
#include "brokersim/market/TradingMarket.h"
#include "config_models/ConfigDefaults.h"
#include "globais/Globais.h"
#include "robot/RunContext.h"
#include "robot/RunReporter.h"
#include "robot/execution/SignalWorker.h"
#include "support/ShiftedClock.h"
#include "util/Clock.h"
#include "util/DateTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr const char* kEmail = "bench@example.test";
constexpr const char* kPassword = "bench-password";

// Notes when each worker opens its order window, to tell the robot's own
// delay from the way to the broker, and counts accepted orders so the harness
// waits on the robot rather than on the broker's frame record: a waiter that
// copied that record on every frame would hold the broker's lock while it
// reads the very orders being timed.
class WindowReporter final : public robo::SilentReporter
{
public:
    void log(const std::string& text) override
    {
        if (text.ends_with("| Fazendo Entrada.")) {
            const std::lock_guard lock(m_mutex);
            m_opened.push_back(robo::Clock::instance().epoch_seconds());
        } else if (text.ends_with("| Ordem Executada Com Sucesso.")) {
            {
                const std::lock_guard lock(m_mutex);
                ++m_accepted;
            }
            m_changed.notify_all();
        }
    }

    bool wait_accepted(int count, std::chrono::seconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_accepted >= count; });
    }

    std::vector<double> opened() const
    {
        const std::lock_guard lock(m_mutex);
        return m_opened;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<double> m_opened;
    int m_accepted = 0;
};

bool isOrderFrame(const std::string& text)
{
    return text.find("binary-options.open-option") != std::string::npos
           || text.find("digital-options.place-digital-option") != std::string::npos;
}

void BM_EntryTiming(benchmark::State& state)
{
    const int signals = static_cast<int>(state.range(0));
    const auto dir = std::filesystem::temp_directory_path() / ("robot-entry-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto previousDir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // Pushed forward by the harness, so the minute of the signals comes soon and
    // the expiries pass without waiting.
    auto clock = std::make_shared<robo::test::ShiftedClock>();
    robo::ScopedClockOverride clockScope(clock);

    robo::sim::SimOptions options;
    options.dir = dir;
    auto sim = std::make_unique<robo::sim::SimBroker>(options);
    sim->add_account(kEmail, kPassword);
    sim->start();
    robo::bench::write_server_list(dir, sim->host());
    robo::sim::register_channel_handlers(*sim);
    auto market = robo::sim::install_market(*sim, robo::sim::MarketOptions{});

    robo::Globais& g = robo::globais();
    g.configs.replace(robo::default_config_record());
    // Trend votes would cancel part of the signals; every one must order.
    g.configs.set_option("tendencia", "nao_op_contra", false);
    g.stop_win_valor.store(robo::Number(1000.0));
    g.stop_loss_valor.store(robo::Number(-1000.0));

    auto session = std::make_shared<robo::BrokerSession>(kEmail, kPassword, robo::make_broker_facade);
    if (!session->login().logged) {
        state.SkipWithError("login to the simulated broker failed");
        return;
    }
    session->trocar_modo("demo");
    session->set_initial_config();
    session->set_operacao_channel("buy");

    std::vector<double> lateMs;
    std::vector<double> windowMs;
    for (auto _ : state) {
        // Workers start when the scheduler starts them: 59 seconds before their
        // minute (its 2-second passes dispatch the next minute 60 to 58 s ahead).
        const robo::LocalDateTime nowLocal = robo::local_now();
        const robo::LocalDateTime signal = robo::floor_to_minute(nowLocal) + 2min;
        clock->shift(std::chrono::duration_cast<robo::Clock::Duration>(signal - 59s - nowLocal));
        const double orderMoment = robo::epoch_from_local(signal) - 2; // delay_1_entrada

        auto run = std::make_shared<robo::RunContext>();
        auto reporter = std::make_shared<WindowReporter>();
        run->reporter = reporter;
        run->corretora = session;
        run->generation = robo::begin_run_generation();
        std::vector<robo::SignalRecordPtr> records;
        {
            const std::lock_guard lock(g.lock);
            g.sinais = robo::SignalSchedule{};
            for (int i = 0; i < signals; ++i) {
                auto r = std::make_shared<robo::SignalRecord>();
                r->datetime = robo::format_datetime(signal);
                r->datetime_atual = r->datetime;
                r->par = "EURUSD";
                r->hora = robo::format_datetime(signal, "%H:%M");
                r->direcao = i % 2 ? "PUT" : "CALL";
                r->timeframe = 1;
                r->expiracao = robo::format_datetime(signal + 1min);
                r->number = i;
                g.sinais[r->datetime].push_back(r);
                records.push_back(r);
            }
        }
        sim->clear_received_frames();
        for (const auto& r : records) {
            robo::start_signal_worker(run, r);
        }
        if (!reporter->wait_accepted(signals, 60s)) {
            state.SkipWithError("not every order was accepted");
            break;
        }
        // Other requests the broker reads between the first and the last order
        // frame: it reads one connection's frames one after another.
        int seen = 0;
        int between = 0;
        for (const auto& [at, text] : sim->received_frames_at()) {
            if (isOrderFrame(text)) {
                const double arrival = std::chrono::duration<double>(at.time_since_epoch()).count();
                lateMs.push_back((arrival - orderMoment) * 1000);
                ++seen;
            } else if (seen > 0 && seen < signals) {
                ++between;
            }
        }
        state.counters["frames_between_orders"] = between;
        for (const double at : reporter->opened()) {
            windowMs.push_back((at - orderMoment) * 1000);
        }
        // Let the expiries pass at once so every worker reads and books its result.
        clock->shift(90s);
        sim->wait_until(
            [&] {
                const std::lock_guard lock(g.lock);
                return std::all_of(records.begin(), records.end(), [](const auto& r) { return r->cancel; });
            },
            60s);
    }
    std::sort(lateMs.begin(), lateMs.end());
    if (!lateMs.empty()) {
        state.counters["orders"] = static_cast<double>(lateMs.size());
        state.counters["median_ms"] = lateMs[lateMs.size() / 2];
        state.counters["p99_ms"] = lateMs[std::min(lateMs.size() - 1, lateMs.size() * 99 / 100)];
        state.counters["max_ms"] = lateMs.back();
        state.counters["min_ms"] = lateMs.front();
    }
    std::sort(windowMs.begin(), windowMs.end());
    if (!windowMs.empty()) {
        state.counters["window_median_ms"] = windowMs[windowMs.size() / 2];
        state.counters["window_p99_ms"] = windowMs[std::min(windowMs.size() - 1, windowMs.size() * 99 / 100)];
    }
    session.reset();
    market.reset();
    sim->stop();
    std::filesystem::current_path(previousDir);
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_EntryTiming)->Arg(1)->Arg(50)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
