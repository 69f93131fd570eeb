// When the order frames of many signals reach the broker, on the robot's whole
// road: the window offscreen, driven through the demo driver's code (the
// login typed in, Iniciar pressed), the list read and filed by the robot's own
// rules, the scheduler starting the workers, the broker session and the
// WebSocket transport, against the simulated broker over loopback. The list
// holds `per minute` standard signals in each of `minutes` minutes, with the
// martingale on so every signal of a minute is kept; one-minute expiries, so
// each minute's orders go out while the former minute's results are pending.
//
// Lateness is the broker's arrival time of each order frame less its order
// moment (signal time minus delay_1_entrada): when the frame's bytes reached
// the broker's host, by the kernel's stamp. The broker decrypts and parses a
// burst one frame at a time, between its answers; when it had read each
// order is reported beside it (`read_*`), and the difference is the
// simulated broker's own work, not the robot's. Between two minutes' orders the
// run measures what waiting costs: the CPU the robot uses (the simulated
// broker's own threads left out) and the GUI thread's share, while a minute's
// entries and the former minute's results wait. The one-signal run is the
// baseline of the others in the same invocation. The clock is pushed forward
// once the list is loaded, so the first minute comes about a minute later;
// after that every minute is real.
#include "ProcessUsage.h"

#include "BenchmarkLoopback.h"

#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "brokersim/channels/ChannelHandlers.h"
#include "config_models/AtomicFile.h"
#include "config_models/IniDocument.h"
#include "demo/DemoFolder.h"
#include "demo/WindowDriver.h"
#include "gui/handlers/RobotProgram.h"
#include "robot/control/RedefinirGlobais.h"
#include "support/ShiftedClock.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/ReadFile.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>

namespace {

using namespace std::chrono_literals;

constexpr const char* kEmail = "bench@example.test";
constexpr const char* kPassword = "bench-password";
constexpr double kOrderLead = 2.0; // delay_1_entrada

// The demo configuration with the martingale on, so a minute keeps all its
// signals, and stops no run of wins or losses can reach.
bool configure_for_load(const std::filesystem::path& config)
{
    const auto text = robo::read_file(config);
    if (!text) {
        return false;
    }
    robo::IniDocument document = *robo::parse_ini(*text).document;
    document["GALE"]["gale"] = "True";
    document["GERENCIAMENTO"]["stop_win"] = "100000.00";
    document["GERENCIAMENTO"]["stop_loss"] = "100000.00";
    document["GERENCIAMENTO"]["pre_stop_loss"] = "False";
    return robo::write_file_atomically(config, robo::write_ini(document));
}

std::vector<robo::demo::DemoSignal> signal_list(robo::LocalDateTime first, int perMinute, int minutes)
{
    static constexpr std::array<const char*, 4> kPars { "EURUSD", "GBPUSD", "USDJPY", "AUDCAD" };
    std::vector<robo::demo::DemoSignal> list;
    for (int m = 0; m < minutes; ++m) {
        for (int i = 0; i < perMinute; ++i) {
            list.push_back({ first + std::chrono::minutes(m), kPars[static_cast<std::size_t>(i) % kPars.size()],
                i % 2 ? "PUT" : "CALL", 1 });
        }
    }
    return list;
}

// Runs the GUI thread's events until `done`, or `timeout` passes. `done`
// reads the window, which costs the GUI thread what is measured, so it is
// only asked on a beat of `every`, and not while `quiet()` holds; `beat` runs
// on the same beat.
bool run_events_until(
    const std::function<bool()>& done, std::chrono::milliseconds timeout, std::chrono::milliseconds every,
    const std::function<void()>& beat = [] {}, const std::function<bool()>& quiet = [] { return false; })
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool finished = done();
    QTimer beats;
    QObject::connect(&beats, &QTimer::timeout, [&] {
        beat();
        if (!quiet() && done()) {
            finished = true;
            loop.quit();
        }
    });
    deadline.start(static_cast<int>(timeout.count()));
    beats.start(static_cast<int>(every.count()));
    if (!finished) {
        loop.exec();
    }
    return finished;
}

bool is_order_frame(const std::string& text)
{
    return text.find("binary-options.open-option") != std::string::npos
        || text.find("digital-options.place-digital-option") != std::string::npos;
}

double percentile(std::vector<double> values, int pct)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * static_cast<std::size_t>(pct) / 100)];
}

void BM_EntryTiming(benchmark::State& state)
{
    const int perMinute = static_cast<int>(state.range(0));
    const int minutes = static_cast<int>(state.range(1));
    const auto dir = std::filesystem::temp_directory_path() / ("robot-entry-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "broker");
    const auto previousDir = std::filesystem::current_path();
    auto clock = std::make_shared<robo::test::ShiftedClock>();
    robo::ScopedClockOverride clockScope(clock);
    robo::redefinir_globais();
    robo::brokerapi::GlobalValue::instance().reset_for_tests();
    robo::brokerapi::ReplySlots::shared().reset_for_tests();

    const auto before = robo::bench::thread_ids();
    robo::sim::SimOptions options;
    options.dir = dir / "broker";
    auto sim = std::make_unique<robo::sim::SimBroker>(options);
    sim->add_account(kEmail, kPassword);
    sim->start();
    robo::sim::register_channel_handlers(*sim);
    auto market = robo::sim::install_market(*sim, robo::sim::MarketOptions {});
    // Every option won: a loss would add the martingale's next entry.
    market->switches().force_outcome("win");
    std::set<pid_t> simThreads;
    for (const pid_t tid : robo::bench::thread_ids()) {
        if (before.count(tid) == 0) {
            simThreads.insert(tid);
        }
    }
    const double simRssKb = robo::bench::status_field("VmRSS");

    robo::demo::DemoFolderPlan plan;
    plan.dir = dir / "robo";
    plan.broker_host = sim->host();
    plan.ca_file = sim->ca_file();
    plan.email = kEmail;
    const robo::LocalDateTime first = robo::floor_to_minute(robo::local_now()) + 3min;
    plan.signal_list = signal_list(first, perMinute, minutes);
    if (!robo::demo::prepare_demo_folder(plan).ok || !configure_for_load(plan.dir / "Config.ini")) {
        state.SkipWithError("the robot's folder could not be prepared");
        return;
    }
    std::filesystem::current_path(plan.dir);
    std::vector<double> moments;
    for (int m = 0; m < minutes; ++m) {
        moments.push_back(robo::epoch_from_local(first + std::chrono::minutes(m)) - kOrderLead);
    }
    const int total = perMinute * minutes;

    std::vector<double> lateMs;
    std::vector<double> readLateMs;
    std::vector<double> worstPerMinute(static_cast<std::size_t>(minutes), 0.0);
    robo::bench::UsageWindow waiting(simThreads);
    double peakThreads = 0;
    for (auto _ : state) {
        auto program = std::make_unique<robo::RobotProgram>();
        robo::demo::WindowDriver driver(*program, total);
        sim->clear_received_frames();
        driver.start(QString::fromUtf8(kEmail), QString::fromUtf8(kPassword));
        if (!run_events_until([&] { return static_cast<int>(driver.rows().size()) == total; }, 120s, 50ms)) {
            state.SkipWithError("the list was not loaded");
            break;
        }
        // The first minute a minute and three seconds away: the scheduler
        // starts its workers 60 to 58 seconds ahead.
        const double now = robo::Clock::instance().epoch_seconds();
        clock->shift(std::chrono::duration_cast<robo::Clock::Duration>(
            std::chrono::duration<double>(moments.front() + kOrderLead - 63 - now)));
        // Waiting is measured from 10 s after one minute's order moment to 5 s
        // before the next one's; the table is not read meanwhile.
        const auto waitingNow = [&] {
            const double at = robo::Clock::instance().epoch_seconds();
            bool inside = false;
            for (std::size_t m = 0; m + 1 < moments.size(); ++m) {
                inside = inside || (at > moments[m] + 10 && at < moments[m + 1] - 5);
            }
            return inside;
        };
        const auto beat = [&] {
            const bool inside = waitingNow();
            if (inside && !waiting.is_open()) {
                waiting.open();
            } else if (!inside && waiting.is_open()) {
                waiting.close();
            }
            if (inside) {
                peakThreads = std::max(peakThreads, robo::bench::status_field("Threads"));
            }
        };
        const auto settleBound
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::minutes(minutes + 4));
        if (!run_events_until([&] { return driver.all_settled(); }, settleBound, 1s, beat, waitingNow)) {
            state.SkipWithError("not every signal settled");
        }
        waiting.close();
        driver.stop();
        run_events_until([&] { return !driver.run_in_progress(); }, 60s, 50ms);
        program.reset();
        robo::redefinir_globais();

        for (const auto& frame : sim->received_frames_at()) {
            if (!is_order_frame(frame.text)) {
                continue;
            }
            const double arrival = std::chrono::duration<double>(frame.arrived.time_since_epoch()).count();
            const auto nearest = std::min_element(moments.begin(), moments.end(),
                [&](double a, double b) { return std::abs(arrival - a) < std::abs(arrival - b); });
            const double late = (arrival - *nearest) * 1000;
            lateMs.push_back(late);
            readLateMs.push_back(
                (std::chrono::duration<double>(frame.read.time_since_epoch()).count() - *nearest) * 1000);
            auto& worst = worstPerMinute[static_cast<std::size_t>(nearest - moments.begin())];
            worst = std::max(worst, late);
        }
    }
    state.counters["orders"] = static_cast<double>(lateMs.size());
    state.counters["median_ms"] = percentile(lateMs, 50);
    state.counters["p99_ms"] = percentile(lateMs, 99);
    state.counters["max_ms"] = percentile(lateMs, 100);
    // Below zero, an order reached the broker before its moment: a fault, not a speed.
    state.counters["min_ms"] = percentile(lateMs, 0);
    state.counters["read_median_ms"] = percentile(readLateMs, 50);
    state.counters["read_p99_ms"] = percentile(readLateMs, 99);
    for (std::size_t m = 0; m < worstPerMinute.size() && m < 10; ++m) {
        state.counters["worst_min" + std::to_string(m + 1) + "_ms"] = worstPerMinute[m];
    }
    if (waiting.wall_seconds() > 0) {
        state.counters["wait_cpu_pct"] = waiting.robot_percent();
        state.counters["wait_gui_cpu_pct"] = waiting.gui_percent();
        state.counters["wait_sim_cpu_pct"] = waiting.others_percent();
        state.counters["wait_threads"] = peakThreads;
    }
    state.counters["peak_rss_mb"] = robo::bench::status_field("VmHWM") / 1024;
    state.counters["sim_rss_mb"] = simRssKb / 1024;

    market.reset();
    sim->stop();
    std::filesystem::current_path(previousDir);
    std::filesystem::remove_all(dir);
}

// {signals a minute, minutes}: one alone (the baseline), 50 in one minute,
// 100 a minute over 5 minutes, 1,000 over 10 minutes.
BENCHMARK(BM_EntryTiming)
    ->Args({ 1, 1 })
    ->Args({ 50, 1 })
    ->Args({ 100, 5 })
    ->Args({ 100, 10 })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
