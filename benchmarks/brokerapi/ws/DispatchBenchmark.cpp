#include "brokerapi/GlobalValue.h"
#include "fuzz/brokerapi/DispatchHost.h"

#include <benchmark/benchmark.h>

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
        frames.push_back(R"({"name":"candle-generated","msg":{"active_id":1,"size":1,"from":)" + std::to_string(1767614410 + i) +
                         R"(,"open":1.1,"close":1.2,"min":1.0,"max":1.3,"volume":0,"at":1,"ask":1.21,"bid":1.19}})");
        frames.push_back(R"({"name":"instrument-quotes-generated","msg":{"active":1,"expiration":{"period":300,"timestamp":1767614700},"quotes":[{"price":{"ask":55.5556},"symbols":["DO1A20260105D120500T5MCSPT"]},{"price":{"ask":44.4},"symbols":["DO1A20260105D120500T5MPSPT"]}]}})");
        frames.push_back(R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"digital-options","status":"open","raw_event":{"order_ids":[)" +
                         std::to_string(5000 + i) + R"(]},"invest":10,"pnl_realized":0}})");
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

} // namespace

BENCHMARK_MAIN();
