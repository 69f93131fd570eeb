/*
 * Checks how the broker's technical indicators are filed in a look-up table and how a trend vote
 * is drawn from them. A fake source hands out scripted answers per asset; atualizar_dict stores
 * them and return_action reads them back by asset, code, candle size and period, so an update has
 * to come before a look-up. The trend tests go through tendencia_manual_tech, which is handed the
 * source instead of a table. Failures surface as exceptions, mostly std::out_of_range, and must
 * leave earlier entries as they were.
 */
#include "modulos/Indicadores.h"
#include "modulos/TendenciaTech.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace robo {
namespace {

BrokerJson item(const std::string& name, BrokerJson candle, const std::string& action, BrokerJson value,
    const std::string& group = "OSCILLATORS")
{
    return { { "name", name }, { "candle_size", std::move(candle) }, { "action", action },
        { "value", std::move(value) }, { "group", group } };
}

// Answers per asset; an asset it does not know fails like the facade's table lookup.
class FakeIndicators final : public TechnicalIndicatorSource
{
public:
    std::vector<std::string> full_update_assets() override { return fullUpdate; }

    // Records the request before the look-up, so an unknown asset is logged too. The
    // std::out_of_range thrown here is what the tests for "TWTR" and "NOPE" expect to reach them
    // through the code under test.
    BrokerJson get_technical_indicators(const std::string& active) override
    {
        requests.push_back(active);
        const auto it = answers.find(active);
        if (it == answers.end()) {
            throw std::out_of_range("'" + active + "'");
        }
        return it->second;
    }

    std::map<std::string, BrokerJson> answers;
    std::vector<std::string> fullUpdate;
    std::vector<std::string> requests;
};

TEST(ReturnNumbersFromString, FindsEveryNumberOrZero)
{
    // The numbers must match in order as well as in value. A text with no usable number gives {0},
    // which is why "Awesome Oscillator" is later found under period 0.
    const std::vector<std::pair<std::string, std::vector<double>>> cases {
        { "Moving Average (12, 26)", { 12, 26 } },
        { "Stochastic %K (14, 3, 3)", { 14, 3, 3 } },
        { "Awesome Oscillator", { 0 } },
        { "1.5", { 1.5 } },
        { "-1.5", { -1, 5 } }, // after a minus sign a point ends the number
        { ".5 and 7.", { 0.5, 7 } },
        { "a - b", { 0 } }, // a lone minus sign is dropped
        { "7- 8", { 8 } }, // digits followed by a minus sign are dropped
        { "1.2.3 x 4", { 4 } }, // two points are dropped
        { "-3-4", { -3, 4 } }, // the second minus sign ends the number and is dropped
        { "", { 0 } },
    };
    for (const auto& [text, numbers] : cases) {
        EXPECT_EQ(Indicadores::return_numbers_from_string(text), numbers) << text;
    }
}

class IndicadoresTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rows are chosen to collide: one name at candle sizes 60 and 300, one name holding
        // two known averages, a pivot that is kept by its group, and a name that fits no code.
        broker.answers["EURUSD"] = BrokerJson::array({
            item("Awesome Oscillator", 60, "buy", 0.5),
            item("Moving Average Convergence Divergence MACD Level (12, 26)", 60, "sell", -0.1),
            item("Simple Moving Average (20)", 60, "buy", 1.1),
            item("Simple Moving Average (20)", 300, "sell", 1.2),
            item("Exponential Moving Average (10) Simple Moving Average (30)", 60, "hold", 1.3),
            item("Classic Pivot R1", 60, "hold", 1.4, "PIVOTS"),
            item("Something Else (5)", 60, "buy", 1.5, "OTHERS"),
        });
        // Answered by the broker but not loaded here, so a look-up for GBPUSD fails until a test
        // updates it.
        broker.answers["GBPUSD"] = BrokerJson::array({ item("Relative Strength Index (14)", 60, "sell", 71) });
        table.atualizar_dict(broker, std::string("EURUSD"));
    }

    FakeIndicators broker;
    Indicadores table;
};

TEST_F(IndicadoresTable, FilesEachAnswerByCodeCandleSizeAndFirstNumber)
{
    // Joins action and value into one text, so a single comparison catches a row filed under the
    // wrong key even when two rows share the same action.
    const auto action = [&](const std::string& code, const BrokerJson& candle, int period) {
        const IndicatorAction a = table.return_action("EURUSD", code, candle, period);
        return a.action.get<std::string>() + " " + a.value.dump();
    };
    EXPECT_EQ(action("AO", 60, 0), "buy 0.5"); // no number: period 0, the default
    EXPECT_EQ(table.return_action("EURUSD", "AO", 60).action, "buy");
    EXPECT_EQ(action("MACD", 60, 12), "sell -0.1"); // only the first number counts
    EXPECT_EQ(action("sma", 60, 20), "buy 1.1"); // the code in any case
    EXPECT_EQ(action("SMA", 300, 20), "sell 1.2");
    EXPECT_EQ(action("EMA", 60, 10), "hold 1.3"); // the earlier row of the table wins
    EXPECT_THROW(table.return_action("EURUSD", "SMA", 60, 30), std::out_of_range);
    EXPECT_THROW(table.return_action("EURUSD", "SMA", 60.0, 20), std::out_of_range); // 60.0 is not 60
    EXPECT_THROW(table.return_action("GBPUSD", "SMA", 60, 20), std::out_of_range);
    // The nesting is asset, code, candle size, period, with the numbers held as text keys; the
    // broker's full name is kept under "nome".
    EXPECT_EQ(table.indicadores.at("EURUSD").at("SMA").at("60").at("20").at("nome"), "Simple Moving Average (20)");
}

TEST_F(IndicadoresTable, KeepsPivotsOneLevelHigherAndDropsTheRest)
{
    const BrokerJson& eurusd = table.indicadores.at("EURUSD");
    // A pivot is filed under its full name and then its candle size, with no period level between.
    // return_action expects that level, hence the throw below.
    EXPECT_EQ(eurusd.at("Classic Pivot R1").at("60"),
        (BrokerJson { { "value", 1.4 }, { "action", "hold" }, { "nome", "Classic Pivot R1" } }));
    EXPECT_THROW(table.return_action("EURUSD", "Classic Pivot R1", 60), std::out_of_range);
    EXPECT_FALSE(eurusd.contains("Something Else (5)"));
    // Seven rows give five keys: both SMA rows share one and "Something Else (5)" is dropped.
    EXPECT_EQ(eurusd.size(), 5u); // AO, MACD, SMA, EMA and the pivot
}

TEST_F(IndicadoresTable, ReplacesOnlyTheUpdatedAssetAndKeepsItOnFailure)
{
    table.atualizar_dict(broker, std::string("GBPUSD"));
    EXPECT_EQ(table.return_action("GBPUSD", "RSI", 60, 14).action, "sell");
    EXPECT_EQ(table.return_action("EURUSD", "SMA", 60, 20).action, "buy");

    // A copy, not a reference, because a reference would follow the table and the comparison after
    // each failed update would prove nothing.
    const BrokerJson before = table.indicadores.at("EURUSD");
    // An error object in place of a list, a list whose second item lacks its fields, and a name
    // without a code. The second matters most: its first item is valid and says "sell" 2.0, so
    // storing rows while still reading them would leave the asset half updated.
    const std::vector<BrokerJson> failing {
        { { "code", "no_technical_indicator_available" }, { "message", "none" } },
        BrokerJson::array({ item("Simple Moving Average (20)", 60, "sell", 2.0), { { "name", "Momentum (10)" } } }),
        BrokerJson::array({ { { "name", "No Code" }, { "candle_size", 60 }, { "action", "buy" }, { "value", 1 } } }),
    };
    for (const BrokerJson& answer : failing) {
        broker.answers["EURUSD"] = answer;
        EXPECT_ANY_THROW(table.atualizar_dict(broker, std::string("EURUSD"))) << answer.dump();
        EXPECT_EQ(table.indicadores.at("EURUSD"), before);
    }
    EXPECT_THROW(table.atualizar_dict(broker, std::string("TWTR")), std::out_of_range);
}

TEST(IndicadoresFullUpdate, WalksTheBrokersAssetsInOrder)
{
    FakeIndicators broker;
    broker.fullUpdate = { "AUDCAD-OTC", "EURUSD" };
    broker.answers["EURUSD"] = BrokerJson::array({ item("Momentum (10)", 60, "buy", 1) });
    broker.answers["AUDCAD-OTC"] = BrokerJson::array({ item("Momentum (10)", 60, "sell", 2) });
    Indicadores table;
    for (const std::optional<std::string>& all : { std::optional<std::string> {}, std::optional<std::string> { "" } }) {
        // Cleared so that the comparison covers this pass alone and not the requests of the one
        // before.
        broker.requests.clear();
        table.atualizar_dict(broker, all);
        EXPECT_EQ(broker.requests, broker.fullUpdate);
        EXPECT_EQ(table.return_action("AUDCAD-OTC", "MOMENTUM", 60, 10).action, "sell");
        EXPECT_EQ(table.return_action("EURUSD", "MOMENTUM", 60, 10).action, "buy");
    }

    // A failure ends the walk: assets before it keep their new entries, the rest their old ones.
    broker.fullUpdate = { "AUDCAD-OTC", "NOPE", "EURUSD" };
    // Both assets get the same new answer, so the stored action tells which were reached: "hold"
    // is new, while "buy" is left from the loop above.
    broker.answers["EURUSD"] = broker.answers["AUDCAD-OTC"]
        = BrokerJson::array({ item("Momentum (10)", 60, "hold", 3) });
    EXPECT_THROW(table.atualizar_dict(broker), std::out_of_range);
    EXPECT_EQ(table.return_action("AUDCAD-OTC", "MOMENTUM", 60, 10).action, "hold");
    EXPECT_EQ(table.return_action("EURUSD", "MOMENTUM", 60, 10).action, "buy");
}

TEST(TendenciaManualTech, VotesWithTheBrokersAnswers)
{
    struct Case
    {
        const char* name;
        std::string sma, ema, rsi;
        TendenciaSettings settings;
        std::string direcao;
    };
    // The 99 matches no row, since the broker below offers RSI with 14 alone. The cases using
    // these settings still expect an RSI text, so that number must not decide the look-up.
    const TendenciaSettings all { true, 5, true, 20, true, 99 };
    const std::vector<Case> cases {
        { "one buy, one sell", "buy", "sell", "hold", { true, 20, true, 10, false, 14 }, "" },
        { "two buys, one sell", "buy", "buy", "sell", all, "call" },
        { "a neutral rsi lowers the shares", "buy", "sell", "hold", all, "" },
        { "rsi sell alone", "buy", "buy", "sell", { false, 20, false, 10, true, 14 }, "put" },
        { "a neutral average does not count", "buy", "hold", "hold", { true, 20, true, 10, false, 14 }, "call" },
        { "a neutral rsi alone", "buy", "buy", "hold", { false, 20, false, 10, true, 14 }, "" },
        { "nothing enabled", "buy", "buy", "buy", {}, "" },
        { "action words are case-sensitive", "Buy", "BUY", "hold", { true, 20, true, 10, false, 14 }, "" },
    };
    for (const auto& c : cases) {
        FakeIndicators broker;
        // The average names are built from the case's own settings, so their periods are found.
        // The null RSI value checks that a missing number becomes the text "None" and does not
        // stop the vote.
        broker.answers["EURUSD"] = BrokerJson::array({
            item("Simple Moving Average (" + std::to_string(c.settings.sma_velas) + ")", 60, c.sma, 1.5),
            item("Exponential Moving Average (" + std::to_string(c.settings.ema_velas) + ")", 60, c.ema, 2),
            item("Relative Strength Index (14)", 60, c.rsi, nullptr),
        });
        const TechTrend trend = tendencia_manual_tech(broker, "EURUSD", 60, c.settings);
        EXPECT_EQ(trend.direcao, c.direcao) << c.name;
        // One request must serve all the enabled indicators, and it is made even when none is
        // enabled.
        EXPECT_EQ(broker.requests, std::vector<std::string> { "EURUSD" }) << c.name;
        // A disabled indicator leaves its text unset, which differs from an enabled one without a
        // value, shown as "None".
        EXPECT_EQ(trend.dados.sma, c.settings.usar_sma ? std::optional<std::string>("1.5") : std::nullopt) << c.name;
        EXPECT_EQ(trend.dados.ema, c.settings.usar_ema ? std::optional<std::string>("2") : std::nullopt) << c.name;
        EXPECT_EQ(trend.dados.rsi, c.settings.usar_rsi ? std::optional<std::string>("None") : std::nullopt) << c.name;
    }
}

TEST(TendenciaManualTech, FailsWhenTheBrokerOffersNoConfiguredPeriod)
{
    FakeIndicators broker;
    broker.answers["EURUSD"] = BrokerJson::array({ item("Simple Moving Average (30)", 60, "buy", 1.5) });
    // The broker has SMA 30 while 5 is asked for; the call must fail and not vote with what is
    // left.
    EXPECT_THROW(tendencia_manual_tech(broker, "EURUSD", 60, { true, 5, true, 20, false, 14 }), std::out_of_range);
    // Nothing is enabled here, yet the unknown asset still fails, because the broker is asked
    // before the settings matter.
    EXPECT_THROW(tendencia_manual_tech(broker, "TWTR", 60, {}), std::out_of_range);
}

} // namespace
} // namespace robo
