/*
 * Runs the candle and indicator trend filters through FacadeMarketData while a simulated broker on
 * the loopback answers their requests. A test registers a handler holding the data to serve,
 * connects, calls the filter and compares the direction or values that come back. The fixture's
 * own handlers also note what was asked, the candle count or the active id, in vectors behind one
 * mutex, so a test can check the request as well as the verdict. A handler has to be registered
 * before the filter asks.
 */
#include "brokerapi/facade/FacadeLoopback.h"
#include "modulos/Indicadores.h"
#include "modulos/TendenciaCandles.h"
#include "modulos/TendenciaTablib.h"
#include "modulos/TendenciaTech.h"
#include "robot/execution/FacadeMarketData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace robo::test {
namespace {

using json = nlohmann::json;

// The trend filters reading a fixed candle series that the simulated broker
// serves over the real client and facade: what they decide must not depend
// on whether the candles came from a fake or through the whole connection.
class TrendOverBroker : public FacadeLoopback
{
protected:
    // Every candle request is answered with `closes` (oldest first), one
    // candle per close, opening where the previous one closed.
    void serve_closes(std::vector<double> closes, double firstOpen)
    {
        // The asked count is recorded but not obeyed: the whole list goes back whatever the filter
        // asked for, so only counts() can show a wrong request size.
        m_sim->add_ws_handler("sendMessage/get-candles",
            [this, closes = std::move(closes), firstOpen](sim::SimConnection& conn, const json& frame) {
                json list = json::array();
                double open = firstOpen;
                std::int64_t from = 1'700'000'000;
                // Carrying the close over as the next open gives a candle its colour: with a first
                // open of 1.1 and closes 1.1001 and 1.1000, the first candle rises and the second
                // falls.
                for (const double close : closes) {
                    list.push_back(
                        { { "id", from }, { "from", from }, { "to", from + 60 }, { "open", open }, { "close", close },
                            { "min", std::min(open, close) }, { "max", std::max(open, close) }, { "volume", 5 } });
                    open = close;
                    from += 60;
                }
                {
                    std::lock_guard lock(m_countMutex);
                    // A request without a count is stored as null, which then fails the comparison
                    // with the expected number.
                    m_counts.push_back(frame["msg"]["body"].value("count", json()));
                }
                sim::SimBroker::reply(conn, "candles", json { { "candles", list } }, frame.value("request_id", json()));
            });
    }

    std::vector<json> counts()
    {
        std::lock_guard lock(m_countMutex);
        return m_counts;
    }

    // Every indicator request is answered with one buying momentum; the
    // active ids asked for are kept in arrival order.
    void serve_indicators_recording_ids()
    {
        m_sim->add_ws_handler("sendMessage/trading-signals.get-technical-indicators",
            [this](sim::SimConnection& conn, const json& frame) {
                {
                    std::lock_guard lock(m_countMutex);
                    m_askedIds.push_back(frame["msg"]["body"]["id"].get<std::int64_t>());
                }
                // The period is part of the name. The update test looks this answer up as
                // MOMENTUM, 60 and 10, so the name and candle size must stay in step with that
                // lookup.
                const json items = json::array({ { { "name", "Momentum (10)" }, { "candle_size", 60 },
                    { "action", "buy" }, { "value", 1 }, { "group", "OSCILLATORS" } } });
                sim::SimBroker::reply(
                    conn, "technical-indicators", json { { "indicators", items } }, frame.value("request_id", json()));
            });
    }

    // Empties the list as it reads it, so a second update in the same test is compared with its
    // own requests alone.
    std::vector<std::int64_t> take_asked_ids()
    {
        std::lock_guard lock(m_countMutex);
        return std::exchange(m_askedIds, {});
    }

    // Guards both vectors below, which the handlers fill and the test body reads.
    std::mutex m_countMutex;
    std::vector<json> m_counts;
    std::vector<std::int64_t> m_askedIds;
};

std::vector<double> alternating(int rises, int falls)
{
    // Rises and falls interleaved so the answer does not hinge on the order.
    std::vector<double> closes;
    double price = 1.1;
    for (int i = 0; i < rises + falls; ++i) {
        // The first 2 * min(rises, falls) steps alternate, starting with a rise, and the surplus
        // direction fills the tail. With 11 and 9, steps 0 to 17 give nine of each and steps 18
        // and 19 both rise; with 8 and 12, steps 0 to 15 give eight of each and the last four
        // fall.
        const bool rise = i < 2 * std::min(rises, falls) ? i % 2 == 0 : rises > falls;
        price += rise ? 0.0001 : -0.0001;
        closes.push_back(price);
    }
    return closes;
}

TEST_F(TrendOverBroker, CandleColourFilterLeansWithTheServedCandles)
{
    struct Case
    {
        int rises;
        int falls;
        const char* direcao;
    };
    for (const Case c : { Case { 11, 9, "call" }, Case { 8, 12, "put" } }) {
        // The first open must equal the price alternating() starts from, so that the first candle
        // is a rise too.
        serve_closes(alternating(c.rises, c.falls), 1.1);
        FacadeMarketData market(connected());
        const CandleTrend trend = tendencia_candles(market, "EURUSD", 1, c.rises + c.falls);
        EXPECT_EQ(trend.direcao, c.direcao) << c.rises << "/" << c.falls;
        EXPECT_EQ(trend.seq.size(), static_cast<std::size_t>(c.rises + c.falls));
    }
    // Calling front() on an empty vector is undefined, so the test stops here if no request
    // arrived. Both cases add up to 20 candles.
    ASSERT_FALSE(counts().empty());
    EXPECT_EQ(counts().front(), 20);
}

TEST_F(TrendOverBroker, AveragesAndRsiVoteOnTheServedCloses)
{
    const std::vector<double> closes { 1.10002, 1.10012, 1.10011, 1.10006, 1.09998, 1.09998, 1.09992, 1.09993, 1.09992,
        1.09992, 1.09989, 1.09980, 1.09980, 1.09980, 1.09976, 1.09978, 1.09969, 1.09977, 1.09976, 1.09971, 1.09963,
        1.09954, 1.09945, 1.09938, 1.09950, 1.09957, 1.09962, 1.09965, 1.09954, 1.09953, 1.09961, 1.09966, 1.09970,
        1.09969, 1.09971, 1.09973, 1.09979, 1.09969, 1.09957, 1.09962 };
    serve_closes(closes, closes.front());
    FacadeMarketData market(connected());
    const auto trend = tendencia_manual(market, "EURUSD", 1, [] {
        return TendenciaSettings { true, 5, true, 20, true, 14 };
    });
    ASSERT_TRUE(trend.has_value());
    EXPECT_EQ(trend->direcao, "put");
    EXPECT_EQ(trend->info.ema, "BAIXA");
    EXPECT_EQ(trend->info.sma, "BAIXA");
    // Compared exactly, so the filter has to return the RSI already rounded to one decimal.
    EXPECT_EQ(trend->info.rsi, 44.6);
    ASSERT_FALSE(counts().empty());
    EXPECT_EQ(counts().front(), 40);
}

TEST_F(TrendOverBroker, BrokerIndicatorVoteReadsTheServedAnswers)
{
    struct Case
    {
        const char* sma;
        const char* ema;
        const char* rsi;
        const char* direcao;
    };
    // Two equal votes decide even against a contrary third: buy, buy, sell gives call. One buy
    // against one sell with a hold is a tie, and the direction stays empty.
    for (const Case c : { Case { "buy", "buy", "sell", "call" }, Case { "sell", "sell", "hold", "put" },
             Case { "buy", "sell", "hold", "" } }) {
        // The case is captured by value because the handler runs later, when a request arrives.
        m_sim->add_ws_handler(
            "sendMessage/trading-signals.get-technical-indicators", [c](sim::SimConnection& conn, const json& frame) {
                const json items = json::array({
                    { { "name", "Simple Moving Average (20)" }, { "candle_size", 60 }, { "action", c.sma },
                        { "value", 1.5 }, { "group", "MOVING AVERAGES" } },
                    { { "name", "Exponential Moving Average (5)" }, { "candle_size", 60 }, { "action", c.ema },
                        { "value", 2 }, { "group", "MOVING AVERAGES" } },
                    { { "name", "Relative Strength Index (14)" }, { "candle_size", 60 }, { "action", c.rsi },
                        { "value", 45.5 }, { "group", "OSCILLATORS" } },
                });
                sim::SimBroker::reply(
                    conn, "technical-indicators", json { { "indicators", items } }, frame.value("request_id", json()));
            });
        FacadeMarketData market(connected());
        const TechTrend trend
            = tendencia_manual_tech(market, "EURUSD", 60, TendenciaSettings { true, 5, true, 20, true, 14 });
        EXPECT_EQ(trend.direcao, c.direcao) << c.sma << c.ema << c.rsi;
        EXPECT_EQ(trend.dados.sma, "1.5");
        EXPECT_EQ(trend.dados.rsi, "45.5");
    }
}

TEST_F(TrendOverBroker, FullIndicatorUpdateAsksForEachRequestableAssetOfTheTableInOrder)
{
    serve_indicators_recording_ids();
    FacadeMarketData market(connected());
    const auto& table = brokerapi::ACTIVE_DIGITAL_BINARY();
    ASSERT_FALSE(brokerapi::active_id(table.front()).has_value()); // the table's first name cannot be requested

    // Once the asset table learns the missing name, the walk asks for it in its place.
    std::int64_t unusedId = 0;
    // One past the highest known id cannot clash with an asset already in the table: a highest id
    // of 76 would give 77.
    for (const auto& [name, id] : *brokerapi::ACTIVES()) {
        unusedId = std::max(unusedId, id + 1);
    }
    // The pass without the name comes first, since nothing here takes it out of the table again.
    for (const bool learnt : { false, true }) {
        if (learnt) {
            brokerapi::refresh_actives({ { table.front(), unusedId } });
        }
        std::vector<std::int64_t> expected;
        for (const std::string& name : table) {
            if (const auto id = brokerapi::active_id(name)) {
                expected.push_back(*id);
            }
        }
        // Shows that the first name alone lacked an id; if others did too, the expected list would
        // just shrink and hide it.
        ASSERT_EQ(expected.size(), table.size() - (learnt ? 0 : 1));
        Indicadores indicadores;
        indicadores.atualizar_dict(market);
        EXPECT_EQ(take_asked_ids(), expected) << "learnt: " << learnt;
        EXPECT_EQ(indicadores.indicadores.size(), expected.size());
        EXPECT_EQ(indicadores.return_action(table.back(), "MOMENTUM", 60, 10).action, "buy");
        EXPECT_EQ(indicadores.indicadores.count(table.front()), learnt ? 1u : 0u);
    }
}

} // namespace
} // namespace robo::test
