/*
 * Checks the shared program state: its starting values, the payout cache, the configuration
 * record, the running profit and its behaviour with several writers at once. Each test builds its
 * own Globais, so a change made in one cannot be seen by the next. Reads go through get() or
 * snapshot(), and writes through update(), set_option() or add_ganho().
 */
#include "globais/Globais.h"
#include "config_models/ConfigDefaults.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace robo {
namespace {

TEST(Globais, StartsWithTheInitialValues)
{
    const Globais state;
    EXPECT_EQ(state.saldo_atual.get().str(), "0");
    EXPECT_EQ(state.ganho.get().str(), "0");
    EXPECT_EQ(state.stop_loss_valor.get().str(), "0");
    EXPECT_EQ(state.wins, 0);
    EXPECT_EQ(state.hits, 0);
    EXPECT_FALSE(state.parar_aplicativo);
    EXPECT_FALSE(state.trava_seguranca);
    EXPECT_EQ(state.trava_seguranca_name, std::nullopt);
    EXPECT_EQ(state.modo_login.get(), "demo");
    EXPECT_EQ(state.local_lista.get(), "./lista.txt");
    EXPECT_EQ(state.email.get(), "");
    EXPECT_TRUE(state.sinais.empty());
    EXPECT_TRUE(state.noticias.snapshot()->noticias.empty());
    EXPECT_EQ(state.noticias.snapshot()->dianoticias, std::nullopt);
    EXPECT_EQ(*state.configs.snapshot(), default_config_record());

    ASSERT_NE(state.soros_obj, nullptr);
    ASSERT_NE(state.sorosgale_obj, nullptr);
    ASSERT_NE(state.sorosgale2_obj, nullptr);
    EXPECT_FALSE(state.soros_obj->config_init);
    EXPECT_EQ(state.soros_obj->payout, 80);
    EXPECT_EQ(state.soros_obj->niveis, 1);
    EXPECT_FALSE(state.sorosgale_obj->config_init);
    EXPECT_FALSE(state.sorosgale2_obj->config_init);
    EXPECT_EQ(state.manual_obj, nullptr);
}

TEST(Globais, PayoutCacheHoldsThreeIndependentMaps)
{
    Globais state;
    // Held across the update below: a reader that already has a snapshot must go on seeing the
    // empty "turbo" map, while a new snapshot sees the added payout.
    const auto initial = state.payout.snapshot();
    ASSERT_EQ(initial->size(), 3U);
    for (const char* kind : { "digital", "turbo", "binary" }) {
        EXPECT_TRUE(initial->at(kind).empty()) << kind;
    }
    state.payout.update([](PayoutCache& cache) { cache["turbo"]["EURUSD"] = 0.87; });
    EXPECT_TRUE(initial->at("turbo").empty()) << "an earlier snapshot never changes";
    const auto now = state.payout.snapshot();
    EXPECT_EQ(now->at("turbo").at("EURUSD"), 0.87);
    EXPECT_TRUE(now->at("digital").empty());
    EXPECT_TRUE(now->at("binary").empty());
}

TEST(Globais, ChangingTheRecordLeavesTheDefaultAlone)
{
    Globais state;
    state.configs.set_option("gerenciamento", "banca", 999.0);
    // The default is read by two routes, the function's own record and a newly built state. If
    // set_option() reached a shared default, 999.0 would show in one of them.
    EXPECT_EQ(default_config_record().find("gerenciamento")->find("banca")->str(), "200.0");
    EXPECT_EQ(Globais().configs.get("gerenciamento", "banca")->str(), "200.0");
}

TEST(Globais, ProfitsKeepTheirKind)
{
    Globais state;
    // Adding an integer zero has to leave an integer, so the text stays "0" with no decimals.
    state.add_ganho(Number(0));
    EXPECT_EQ(state.ganho.get().str(), "0");
    state.add_ganho(Number(1.6));
    state.add_ganho(Number(-2));
    // In binary floating point 1.6 - 2 is -0.3999999999999999, so this text shows that the sum is
    // neither rounded nor shortened.
    EXPECT_EQ(state.ganho.get().str(), "-0.3999999999999999");
}

TEST(Globais, ConcurrentResultsAreAllCounted)
{
    Globais state;
    constexpr int kThreads = 8;
    constexpr int kResults = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&state] {
            for (int i = 0; i < kResults; ++i) {
                state.add_ganho(Number(0.25));
                // The counters are raised here with no lock around them, so each increment has to
                // be atomic by itself.
                ++state.wins;
                state.hits.fetch_add(1);
                state.horarios_ja_comecados.update([](auto& keys) { keys.push_back("k"); });
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // Multiples of 0.25 up to 0.25 * 8 * 500 = 1000 are exact in binary, so equality holds
    // whatever the order of the additions.
    EXPECT_EQ(state.ganho.get().as_double(), 0.25 * kThreads * kResults);
    EXPECT_EQ(state.wins, kThreads * kResults);
    EXPECT_EQ(state.hits, kThreads * kResults);
    EXPECT_EQ(state.horarios_ja_comecados.snapshot()->size(), static_cast<std::size_t>(kThreads * kResults));
}

} // namespace
} // namespace robo
