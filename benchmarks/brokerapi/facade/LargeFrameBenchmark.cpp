// The memory a connected client holds while a broker streams long frames at
// it, beside the same span of an honest connection: the resident memory before
// the stream, its peak while the stream lasts, and after it (as the allocator
// left it, and once it gave back what is free). The client connects again
// after each loss, once a second at most, as the robot's session does.
//
// BM_ClientUnderLargeFrames runs the simulated broker as its own process
// (broker-sim --large-frames), so the figures are the client's alone; run one
// case per process (--benchmark_filter=.../N) so no case inherits another's
// heap. BM_StoresUnderForeignSettlements keeps the broker in this process,
// since its frames differ one from the next: its figures include the broker's.
#include "BenchmarkLoopback.h"
#include "ProcessUsage.h"
#include "brokerapi/ReplySlots.h"
#include "support/ChildProcess.h"
#include "util/Clock.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kEmail = "bench@example.test";
constexpr const char* kPassword = "bench-pass";

struct Stream
{
    const char* label;
    const char* name; // nullptr: no stream, the honest run
    std::size_t bytes;
    double perSecond;
};

const Stream kStreams[] = {
    { "honest connection", nullptr, 0, 0 },
    { "15 MB frames of an unknown name, 10 a second", "no-such-frame", 15000000, 10 },
    { "3 MB frames of an unknown name, 50 a second", "no-such-frame", 3000000, 50 },
    { "3 MB live deals nobody subscribed to, 20 a second", "live-deal-binary-option-placed", 3000000, 20 },
};

constexpr auto kStreamSpan = 10s;
constexpr auto kSettle = 2s; // after the stream, before the last figures

// The peak resident memory counts from here (Linux: "5" resets VmHWM).
void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The figures of one span: the stream, if any, is already on its way.
struct Figures
{
    double before = 0;
    double cpuBefore = 0;
    int reconnects = 0;
    double peakSampled = 0;
};

Figures open_span()
{
    malloc_trim(0);
    Figures f;
    f.before = robo::bench::resident_mib();
    f.cpuBefore = robo::bench::cpu_seconds(RUSAGE_SELF);
    f.peakSampled = f.before;
    reset_peak();
    return f;
}

// Watches for the span of the stream and a little after, connecting again
// once a second at most while the connection is lost.
void watch(robo::BrokerFacade& facade, Figures& f)
{
    robo::Clock& clock = robo::Clock::instance();
    auto lastTry = clock.steady_now();
    const auto end = clock.steady_now() + kStreamSpan + kSettle;
    while (clock.steady_now() < end) {
        clock.sleep_for(50ms);
        f.peakSampled = std::max(f.peakSampled, robo::bench::resident_mib());
        if (!facade.check_connect() && clock.steady_now() - lastTry >= 1s) {
            lastTry = clock.steady_now();
            ++f.reconnects;
            try {
                facade.connect();
            } catch (const std::exception&) {
                // Cut again by the stream: the next pass tries again.
            }
        }
    }
}

void close_span(benchmark::State& state, robo::BrokerFacade& facade, const Figures& f)
{
    bool answers = false;
    try {
        answers = facade.get_balance().has_value();
    } catch (const std::exception&) {
    }
    state.counters["rss_mib_before"] = f.before;
    state.counters["rss_mib_peak"] = robo::bench::status_field("VmHWM") / 1024.0;
    state.counters["rss_mib_peak_sampled"] = f.peakSampled;
    state.counters["rss_mib_after"] = robo::bench::resident_mib();
    malloc_trim(0);
    state.counters["rss_mib_after_trim"] = robo::bench::resident_mib();
    state.counters["cpu_s"] = robo::bench::cpu_seconds(RUSAGE_SELF) - f.cpuBefore;
    state.counters["reconnects"] = f.reconnects;
    state.counters["answers_after"] = answers ? 1 : 0;
}

// broker-sim in its own process, with one demo account, in `dir`.
class BrokerProcess
{
public:
    BrokerProcess(const std::filesystem::path& dir, const Stream& stream)
    {
        std::ofstream(dir / "senha.txt") << kPassword << "\n";
        std::vector<std::string> args = { "--dir", dir.string(), "--port", "0", "--email", kEmail, "--password-file",
            (dir / "senha.txt").string() };
        if (stream.name) {
            args.push_back("--large-frames");
            args.push_back(std::to_string(stream.bytes) + "," + std::to_string(stream.perSecond) + ","
                + std::to_string(std::chrono::duration<double>(kStreamSpan).count()) + "," + stream.name);
        }
        const auto child = robo::test::start_with_stdout_pipe(BROKER_SIM_EXE, std::move(args));
        if (child.pid < 0)
            throw std::runtime_error("broker-sim could not be started");
        m_pid = child.pid;
        FILE* out = fdopen(child.out, "r");
        char line[256] = {};
        const bool ready = out && fgets(line, sizeof line, out) != nullptr;
        if (out)
            fclose(out);
        const std::string text = line;
        const auto at = text.rfind(':');
        if (!ready || text.rfind("ready https://127.0.0.1:", 0) != 0 || at == std::string::npos)
            throw std::runtime_error("broker-sim did not start");
        m_host = "127.0.0.1:" + text.substr(at + 1, text.find_first_of("\r\n", at) - at - 1);
    }
    ~BrokerProcess()
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    BrokerProcess(const BrokerProcess&) = delete;
    BrokerProcess& operator=(const BrokerProcess&) = delete;

    const std::string& host() const { return m_host; }

private:
    pid_t m_pid = -1;
    std::string m_host;
};

void BM_ClientUnderLargeFrames(benchmark::State& state)
{
    const Stream& stream = kStreams[state.range(0)];
    const auto dir = std::filesystem::temp_directory_path() / ("robo-large-frames-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    {
        BrokerProcess broker(dir, stream);
        robo::bench::write_server_list(dir, broker.host());
        robo::BrokerFacade facade(kEmail, kPassword);
        if (!stream.name) {
            facade.connect();
            // The start-up data and the asset tables, the longest honest answers.
            facade.get_all_init_v2();
            facade.get_all_open_time();
            facade.get_digital_underlying_list_data();
        }
        for (auto _ : state) {
            // The stream starts once the connection presents its session.
            Figures f = open_span();
            if (stream.name) {
                try {
                    facade.connect();
                } catch (const std::exception&) {
                    ++f.reconnects; // cut by the first frames: watch connects again
                }
            }
            watch(facade, f);
            close_span(state, facade, f);
        }
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    state.SetLabel(stream.label);
}
BENCHMARK(BM_ClientUnderLargeFrames)
    ->DenseRange(0, std::size(kStreams) - 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

std::string settlement(int n, std::size_t bytes)
{
    const std::string head
        = R"({"name":"socket-option-closed","msg":{"id":)" + std::to_string(900000000 + n) + R"(,"win":"win","pad":")";
    const std::string tail = R"("}})";
    return head + std::string(bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0, 'x') + tail;
}

// 4 MB settlements of orders nobody placed, 40 a second (range 1), or none
// (range 0); also the longest frame of the broker's honest answers.
void BM_StoresUnderForeignSettlements(benchmark::State& state)
{
    robo::bench::FacadeLoopback lb("robo-large-settlements", kEmail, kPassword);
    robo::BrokerFacade& facade = *lb.facade;
    facade.get_all_init_v2();
    facade.get_all_open_time();
    facade.get_digital_underlying_list_data();
    const double largestHonest = static_cast<double>(lb.sim->largest_frame_sent());
    for (auto _ : state) {
        Figures f = open_span();
        if (state.range(0) == 1) {
            robo::sim::LargeFrameStream large;
            large.name = "socket-option-closed";
            large.bytes = 4000000;
            large.per_second = 40;
            large.span = kStreamSpan;
            large.text = [](int n) { return settlement(n, 4000000); };
            lb.sim->large_frames().start(large);
        }
        watch(facade, f);
        lb.sim->large_frames().stop();
        close_span(state, facade, f);
        state.counters["frames_sent"] = lb.sim->large_frames().sent();
        state.counters["largest_honest_frame_bytes"] = largestHonest;
        std::lock_guard lock(robo::brokerapi::ReplySlots::shared().mutex());
        state.counters["stored_settlements"]
            = static_cast<double>(robo::brokerapi::ReplySlots::shared().socket_option_closed.size());
    }
    state.SetLabel(state.range(0) == 1 ? "4 MB settlements of orders nobody placed" : "honest connection");
}
BENCHMARK(BM_StoresUnderForeignSettlements)->DenseRange(0, 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
