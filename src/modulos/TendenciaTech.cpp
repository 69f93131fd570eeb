/*
 * Loads an indicator table for one asset, asks it for the enabled indicators' answers and turns
 * their buy and sell shares into a direction. The table is local to the call and must be updated
 * before vote() queries it.
 */
#include "modulos/TendenciaTech.h"

#include "modulos/Indicadores.h"
#include "modulos/JsonText.h"

namespace robo {

namespace {

constexpr int kRsiPeriod = 14;

struct Tally
{
    int g = 0; // buy
    int r = 0; // sell
    int d = 0; // neutral
};

// Only "buy" and "sell" count for the averages; the RSI also counts a
// neutral answer, which lowers both shares.
std::string vote(const Indicadores& table, const std::string& ativo, const std::string& code,
    const BrokerJson& timeframe, int period, Tally& tally, bool countsNeutral)
{
    const IndicatorAction answer = table.return_action(ativo, code, timeframe, period);
    if (answer.action == "buy") {
        ++tally.g;
    } else if (answer.action == "sell") {
        ++tally.r;
    } else if (countsNeutral) {
        ++tally.d;
    }
    // Returned whether or not the answer was counted.
    return json_text(answer.value);
}

} // namespace

TechTrend tendencia_manual_tech(TechnicalIndicatorSource& corretora, const std::string& ativo,
    const BrokerJson& timeframe, const TendenciaSettings& settings)
{
    Indicadores table;
    table.atualizar_dict(corretora, ativo);

    TechTrend trend;
    Tally tally;
    if (settings.usar_sma) {
        trend.dados.sma = vote(table, ativo, "SMA", timeframe, settings.sma_velas, tally, false);
    }
    if (settings.usar_ema) {
        trend.dados.ema = vote(table, ativo, "EMA", timeframe, settings.ema_velas, tally, false);
    }
    if (settings.usar_rsi) {
        trend.dados.rsi = vote(table, ativo, "RSI", timeframe, kRsiPeriod, tally, true);
    }
    // Keeps the total above zero when neither side got a vote; both shares are then 0 and direcao
    // stays empty.
    if (tally.g == 0 && tally.r == 0) {
        tally.d = 1;
    }
    const double total = tally.g + tally.r + tally.d;
    // A strict majority is needed: one buy beside a neutral RSI is 1/2 and gives no direction, two
    // buys beside it are 2/3 and give "call".
    if (tally.g / total > 0.5) {
        trend.direcao = "call";
    } else if (tally.r / total > 0.5) {
        trend.direcao = "put";
    }
    return trend;
}

} // namespace robo
