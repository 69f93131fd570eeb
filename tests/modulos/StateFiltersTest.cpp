/*
 * Exercises the overloads that take their settings from the shared state behind globais() instead
 * of from arguments. Each test replaces a whole configuration section or publishes a news list,
 * then calls the filter and looks at the result. The fixture takes snapshots of both before the
 * test body runs and puts them back at the end, so no test sees the settings of another.
 */
#include "modulos/StateFilters.h"

#include "FakeCandles.h"
#include "globais/Globais.h"
#include "util/DateTime.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

using test::candles_closing_at;
using test::FakeCandles;
using test::FakeClockScope;

const LocalDateTime kToday = make_datetime(2026, 6, 10, 9, 0, 0);

// Changes the robot state for one test and puts it back afterwards.
class RobotState : public ::testing::Test
{
protected:
    // The destructor body runs before the members are destroyed, so both snapshots are still held
    // when they are written back.
    ~RobotState() override
    {
        globais().configs.replace(*m_configs);
        globais().noticias.publish(*m_news);
    }

    // Replaces the section as a whole: an option left out of the list is gone afterwards, which
    // the tests use to check missing options.
    void setSection(const char* section, std::initializer_list<std::pair<const char*, ConfigValue>> options)
    {
        ConfigSection values;
        for (const auto& [name, value] : options) {
            values.insert_or_assign(name, value);
        }
        globais().configs.replace_section(section, values);
    }

    FakeClockScope clock { kToday };

private:
    std::shared_ptr<const ConfigRecord> m_configs = globais().configs.snapshot();
    std::shared_ptr<const NewsSnapshot> m_news = globais().noticias.snapshot();
};

TEST_F(RobotState, NewsSearchReadsTheStatesListAndWindow)
{
    // The list carries the date of the fake clock, because the search ignores lists of another
    // day.
    globais().noticias.publish(
        { { Noticia("10:30", "USD", "CPI") }, std::chrono::year_month_day { floor<std::chrono::days>(kToday) } });
    EXPECT_TRUE(PesquisaNoticia("10:25", "EURUSD").found); // default window 5 / 5
    EXPECT_FALSE(PesquisaNoticia("10:24", "EURUSD").found);

    // Leaving out minutos_antes gives 0, not the default 5, so 10:29 falls outside.
    setSection("noticia", { { "minutos_depois", 5 }, { "nao_op_perto", true } });
    EXPECT_EQ(news_window().minutos_antes, 0);
    EXPECT_TRUE(PesquisaNoticia("10:30", "EURUSD").found);
    EXPECT_FALSE(PesquisaNoticia("10:29", "EURUSD").found);

    // Text in place of a number also counts as 0, while the floating-point 2.0 is accepted as 2.
    setSection("noticia", { { "minutos_antes", "cinco" }, { "minutos_depois", 2.0 } });
    EXPECT_EQ(news_window().minutos_antes, 0);
    EXPECT_EQ(news_window().minutos_depois, 2);
}

TEST_F(RobotState, TrendFilterReadsSectionTendencia)
{
    const TendenciaSettings defaults = tendencia_settings();
    EXPECT_FALSE(defaults.usar_ema || defaults.usar_sma || defaults.usar_rsi);
    EXPECT_EQ(defaults.ema_velas, 5);
    EXPECT_EQ(defaults.sma_velas, 20);
    EXPECT_EQ(defaults.rsi_velas, 14);

    // The request is twice the largest period, 2 * 20 = 40, although the SMA is switched off.
    // EMA(2) rises over the six closes, hence "call".
    setSection("tendencia",
        { { "nao_op_contra", true }, { "usar_sma", false }, { "sma_velas", 20 }, { "usar_ema", true },
            { "ema_velas", 2 }, { "usar_rsi", false }, { "rsi_velas", 3 } });
    FakeCandles broker(clock.clock(), { candles_closing_at({ 1, 2, 3, 4, 5, 6 }) });
    const auto trend = tendencia_manual(broker, "EURUSD", 1);
    ASSERT_TRUE(trend.has_value());
    EXPECT_EQ(trend->direcao, "call");
    EXPECT_EQ(broker.requests.at(0).count, 40);

    // Here a section with missing options is an error; they are not filled up with the defaults
    // above.
    setSection("tendencia", { { "usar_ema", true } });
    EXPECT_THROW(tendencia_manual(broker, "EURUSD", 1), std::runtime_error);
}

} // namespace
} // namespace robo
