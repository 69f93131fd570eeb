// Loopback figures of the broker client against the simulated broker:
// a request's round trip to its reply slot next to a bare WebSocket echo, and
// how many incoming frames per second the receive thread files into the slots.
// Every wait sleeps on the client's arrivals, as the robot's waits do, with the
// robot's pause between looks; none spins on the slot lock the receive thread
// files under.
#include "BenchmarkLoopback.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/GlobalValue.h"
#include "brokerapi/WssConnection.h"
#include "brokerapi/facade/SlotWait.h"
#include "brokersim/SimBroker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using namespace robo::brokerapi;
using Clock = std::chrono::steady_clock;

constexpr const char* kEmail = "bench@example.test";
constexpr const char* kPassword = "bench-password";
// The robot's pause between two looks; the bound only ends a lost answer.
constexpr std::chrono::duration<double> kPause { 0.05 };
constexpr std::chrono::seconds kBound { 10 };

// One simulated broker and one connected client for the whole run.
struct Loopback
{
    std::filesystem::path dir;
    std::filesystem::path previousDir;
    std::unique_ptr<robo::sim::SimBroker> sim;
    std::unique_ptr<BrokerAPI> api;

    Loopback()
    {
        dir = std::filesystem::temp_directory_path() / ("brokerapi-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        previousDir = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        robo::sim::SimOptions options;
        options.dir = dir;
        sim = std::make_unique<robo::sim::SimBroker>(options);
        sim->start();
        sim->add_account(kEmail, kPassword);
        robo::bench::write_server_list(dir, sim->host());
        // Answered into the "position" slot under the request id it carries.
        sim->add_ws_handler("probe-request", [](robo::sim::SimConnection& conn, const nlohmann::json& frame) {
            robo::sim::SimBroker::reply(conn, "position", nlohmann::json::object(), frame["request_id"]);
        });
        robo::bench::add_echo_handler(*sim);
        api = std::make_unique<BrokerAPI>("", kEmail, kPassword);
        if (!api->connect().ok)
            throw std::runtime_error("benchmark connection failed");
    }
    ~Loopback()
    {
        api.reset();
        sim->stop();
        std::filesystem::current_path(previousDir);
        std::filesystem::remove_all(dir);
    }
};

Loopback& loopback()
{
    static Loopback instance;
    return instance;
}

void report_latencies(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_RequestToReplySlot(benchmark::State& state)
{
    auto& lb = loopback();
    std::vector<double> micros;
    std::int64_t rid = 1'000'000;
    for (auto _ : state) {
        const Json key = ++rid;
        const auto start = Clock::now();
        {
            // As the robot's keyed queries do: an answer is filed only under a key its
            // waiter preset.
            auto lock = lb.api->lock_slots();
            lb.api->reply_slots().position[key] = Json();
        }
        lb.api->send_websocket_request("probe-request", Json::object(), key);
        const bool answered = robo::await_answer(
            "position", std::to_string(rid),
            [&] {
                auto lock = lb.api->lock_slots();
                return !lb.api->reply_slots().position.at(key).is_null();
            },
            kBound, kPause);
        {
            auto lock = lb.api->lock_slots();
            lb.api->reply_slots().position.erase(key);
        }
        if (!answered) {
            state.SkipWithError("no answer");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    report_latencies(state, micros);
}
BENCHMARK(BM_RequestToReplySlot)->Iterations(3000)->UseRealTime();

void BM_BareWebSocketEcho(benchmark::State& state)
{
    auto& lb = loopback();
    robo::bench::EchoClient echo(*lb.sim);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        echo.round_trip();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    report_latencies(state, micros);
}
BENCHMARK(BM_BareWebSocketEcho)->Iterations(3000)->UseRealTime();

// Frames pushed by the broker, filed by the receive thread, counted in the slot.
void BM_IncomingFramesIntoSlots(benchmark::State& state)
{
    auto& lb = loopback();
    constexpr int kFrames = 2000;
    std::int64_t base = 10'000'000;
    for (auto _ : state) {
        {
            auto lock = lb.api->lock_slots();
            auto& position = lb.api->reply_slots().position;
            position.clear();
            for (int i = 0; i < kFrames; ++i)
                position[Json(base + i)] = Json();
        }
        for (int i = 0; i < kFrames; ++i)
            lb.sim->push_frame({ { "name", "position" }, { "msg", { { "i", i } } }, { "request_id", base + i } });
        const bool filed = robo::await_answer(
            [&] {
                auto lock = lb.api->lock_slots();
                const auto& position = lb.api->reply_slots().position;
                return std::none_of(
                    position.begin(), position.end(), [](const auto& entry) { return entry.second.is_null(); });
            },
            kBound, kPause);
        if (!filed) {
            state.SkipWithError("frames not filed");
            break;
        }
        base += kFrames;
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_IncomingFramesIntoSlots)->Iterations(20)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
