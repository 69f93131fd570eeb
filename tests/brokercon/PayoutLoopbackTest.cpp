/*
 * Checks the open-asset and payout queries against the simulated broker over a real loopback
 * connection. Each test prepares the market or the scenario, gets a logged-in session from
 * running(), and passes its facade to ativo_aberto or busca_payout. The answers are then compared
 * with the prepared market, and the error files in the working folder show whether a query failed
 * on the way: erros.txt for payouts, error_init.txt for the open check.
 */
#include "SessionLoopback.h"

#include "funcoes/buscar_payout.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>
#include <vector>

namespace robo::test {
namespace {

using nlohmann::json;

// The name is tested first because operator[] on a const json needs the key to exist; the short
// circuit keeps frames of other kinds, which may have no msg, away from it.
bool isStrikeListUnsubscription(const json& frame)
{
    return frame.value("name", "") == "unsubscribeMessage" && frame["msg"].is_object()
        && frame["msg"].value("name", "") == "instrument-quotes-generated";
}

TEST_F(SessionLoopback, OpenAssetReportsItsTypesAndLivePayouts)
{
    // The three numbers are the binary, turbo and digital payouts. A pair holds the digital one
    // first, so one minute gives 90 and 87, and fifteen minutes gives 90 and 75.
    ASSERT_TRUE(m_sim->market().set_payout("EURUSD", 75, 87, 90));
    BrokerSession& s = running();

    EXPECT_EQ(ativo_aberto(s.corretora(), "EURUSD"), (OpenFlags { true, true, true }));
    // Below fifteen minutes the turbo payout counts, from fifteen on the binary one.
    EXPECT_EQ(busca_payout(s.corretora(), "EURUSD", 1), (PayoutPair { 90, 87 }));
    EXPECT_EQ(busca_payout(s.corretora(), "EURUSD", 15), (PayoutPair { 90, 75 }));
    // Each query gives its quote subscription back.
    const auto frames = m_sim->received_frames();
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(),
                  [](const std::string& text) { return isStrikeListUnsubscription(json::parse(text)); }),
        2);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "erros.txt"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "error_init.txt"));
}

TEST_F(SessionLoopback, WorkersAskingForOneAssetAtOnceAllReadItsDigitalPayout)
{
    ASSERT_TRUE(m_sim->market().set_payout("EURUSD", 75, 87, 90));
    BrokerSession& s = running();
    constexpr int kWorkers = 4;
    // Sized before the threads start, so the vector does not move and each worker writes its own
    // element without a lock. The elements are read after the joins.
    std::vector<PayoutPair> payouts(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back(
            [&s, &payouts, i] { payouts[static_cast<std::size_t>(i)] = busca_payout(s.corretora(), "EURUSD", 1); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const PayoutPair& payout : payouts) {
        EXPECT_EQ(payout, (PayoutPair { 90, 87 }));
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir / "erros.txt"));
}

TEST_F(SessionLoopback, ClosedAssetIsOpenForNoTypeWhateverItPays)
{
    ASSERT_TRUE(m_sim->market().set_payout("GBPUSD", 70, 82, 84));
    ASSERT_TRUE(m_sim->market().set_open("GBPUSD", false));
    BrokerSession& s = running();

    EXPECT_EQ(ativo_aberto(s.corretora(), "GBPUSD"), (OpenFlags { false, false, false }));
    // An asset left alone stays open, which shows that closing works per asset.
    EXPECT_EQ(ativo_aberto(s.corretora(), "EURUSD"), (OpenFlags { true, true, true }));
    // The payout query does not judge the asset; the worker has asked the open check first.
    EXPECT_EQ(busca_payout(s.corretora(), "GBPUSD", 1), (PayoutPair { 84, 82 }));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "error_init.txt"));
}

TEST_F(SessionLoopback, UnknownAssetHasNoPayoutAndEachStepWritesItsCode)
{
    BrokerSession& s = running();

    EXPECT_EQ(busca_payout(s.corretora(), "NOSUCHASSET", 1), (PayoutPair { 0, 0 }));
    const std::vector<std::string> lines = split(TempDir::read(m_dir / "erros.txt"), "\n");
    ASSERT_EQ(lines.size(), 3u); // two lines and the text after the last line end
    EXPECT_TRUE(lines[0].ends_with("COD: 8568")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("COD: 8569")) << lines[1];
    EXPECT_EQ(lines[2], "");
    // Not being in the open time map is no error: the asset is just open for nothing.
    EXPECT_EQ(ativo_aberto(s.corretora(), "NOSUCHASSET"), (OpenFlags {}));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "error_init.txt"));
}

TEST_F(SessionLoopback, OpenCheckWithoutTheBrokersStartUpDataIsEmptyAndExplained)
{
    // The broker stays silent on this request, so the open check can end only by running out of
    // time; the short init_pass below keeps that wait to a fraction of a second.
    m_sim->scenario().silent_names.insert("sendMessage/get-initialization-data");
    FacadeTimings quick;
    quick.init_pass = std::chrono::duration<double>(0.2);
    BrokerSession& s = running(quick);

    // An empty optional means the open state could not be learned, which differs from an OpenFlags
    // with three false values for a closed or unknown asset.
    EXPECT_EQ(ativo_aberto(s.corretora(), "EURUSD"), std::nullopt);
    EXPECT_EQ(ativo_aberto(s.corretora(), "EURUSD"), std::nullopt);
    const std::string explained = TempDir::read(m_dir / "error_init.txt");
    // Two failures, one line each: the line twice over.
    const auto end = explained.find('\n');
    // Must stop the test here: npos + 1 wraps to 0, and the substrings below would both be empty.
    ASSERT_NE(end, std::string::npos);
    EXPECT_GT(end, 0u);
    EXPECT_EQ(explained, explained.substr(0, end + 1) + explained.substr(0, end + 1));
}

} // namespace
} // namespace robo::test
