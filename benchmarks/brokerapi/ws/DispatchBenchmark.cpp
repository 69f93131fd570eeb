#include "ProcessUsage.h"

#include "brokerapi/GlobalValue.h"
#include "brokersim/HostileFrames.h"
#include "fuzz/brokerapi/DispatchHost.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A realistic stream mix on one receive thread: the clock, live candles,
// digital quotes and position changes.
std::vector<std::string> frame_mix()
{
    std::vector<std::string> frames;
    for (int i = 0; i < 100; ++i) {
        frames.push_back(R"({"name":"timeSync","msg":)" + std::to_string(1767614410000 + i) + "}");
        frames.push_back(R"({"name":"candle-generated","msg":{"active_id":1,"size":1,"from":)"
            + std::to_string(1767614410 + i)
            + R"(,"open":1.1,"close":1.2,"min":1.0,"max":1.3,"volume":0,"at":1,"ask":1.21,"bid":1.19}})");
        frames.push_back(
            R"({"name":"instrument-quotes-generated","msg":{"active":1,"expiration":{"period":300,"timestamp":1767614700},"quotes":[{"price":{"ask":55.5556},"symbols":["DO1A20260105D120500T5MCSPT"]},{"price":{"ask":44.4},"symbols":["DO1A20260105D120500T5MPSPT"]}]}})");
        frames.push_back(
            R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"digital-options","status":"open","raw_event":{"order_ids":[)"
            + std::to_string(5000 + i) + R"(]},"invest":10,"pnl_realized":0}})");
    }
    return frames;
}

void BM_DispatchMix(benchmark::State& state)
{
    robo::brokerapi::DispatchHost host;
    const auto frames = frame_mix();
    for (auto _ : state)
        for (const auto& frame : frames)
            host.client.on_message(frame);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
    state.SetLabel("items/s = frames per second");
}
BENCHMARK(BM_DispatchMix);

std::size_t entries_held(const robo::brokerapi::ReplySlots& slots)
{
    return slots.buy_multi_option.size() + slots.socket_option_closed.size() + slots.socket_option_opened.size()
        + slots.order_binary.size() + slots.order_async.size() + slots.digital_option_placed_id.size()
        + slots.positions.size() + slots.position.size() + slots.position_history_v2.size();
}

// 100,000 answers of one kind under ids nobody asked for, as a hostile broker
// sends them: the resident memory before and after the stream, and what the
// reply slots hold at its end. One pass per kind, after the mix above. Each
// kind's receive side lives on to the end of the run, so memory one kind keeps
// is never reused by the next and counted as none.
void BM_UnknownAnswers(benchmark::State& state)
{
    using robo::sim::HostileFrames;
    static std::vector<std::unique_ptr<robo::brokerapi::DispatchHost>> kept;
    const auto kind = HostileFrames::kAllUnknown[static_cast<std::size_t>(state.range(0))];
    constexpr std::int64_t kAnswers = 100000;
    for (auto _ : state) {
        auto& host = kept.emplace_back(std::make_unique<robo::brokerapi::DispatchHost>());
        const double before = robo::bench::resident_mib();
        for (std::int64_t id = 1; id <= kAnswers; ++id)
            host->client.on_message(HostileFrames::unknown_answer(kind, id));
        state.counters["rss_mib_before"] = before;
        state.counters["rss_mib_after"] = robo::bench::resident_mib();
        state.counters["rss_mib_growth"] = robo::bench::resident_mib() - before;
        state.counters["entries_held"] = static_cast<double>(entries_held(host->slots));
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
    state.SetLabel(HostileFrames::name_of(kind));
}
BENCHMARK(BM_UnknownAnswers)
    ->DenseRange(0, std::size(robo::sim::HostileFrames::kAllUnknown) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
