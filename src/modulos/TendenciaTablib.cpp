/*
 * Fetches candles, splits them into one array per field and lets averages and RSI, computed over
 * the closes, vote on a direction. Each decision starts its own Votes tally, which direction()
 * turns into the answer. tendencia_manual() joins the two halves: it retries the fetch within a
 * time window, then hands the arrays to gerar_indicadores().
 */
#include "modulos/TendenciaTablib.h"

#include "modulos/CandleField.h"
#include "modulos/TaFunctions.h"
#include "util/Clock.h"
#include "util/Numbers.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace robo {

namespace {

constexpr double kWindowSeconds = 5.0;

struct Votes
{
    int baixa = 0;
    int alta = 0;
};

// NaN bypasses py_round and comes back unchanged, so an undefined indicator stays undefined.
double rounded(double value, int decimals)
{
    return std::isnan(value) ? value : py_round(value, decimals);
}

// The value `period` places back from the end (the last being the first).
double fromEnd(const std::vector<double>& series, int period)
{
    // A period equal to the size is still valid and gives the first element; an empty series
    // always throws.
    if (period < 1 || static_cast<std::size_t>(period) > series.size()) {
        throw std::out_of_range(
            "index out of range: " + std::to_string(period) + " back in a series of " + std::to_string(series.size()));
    }
    return series[series.size() - static_cast<std::size_t>(period)];
}

// An average that fell over its own period reads BAIXA, otherwise ALTA; an
// undefined earlier value never reads as a fall.
std::string averageVote(const std::vector<double>& series, int period, Votes& votes)
{
    // Both ends are rounded to six decimals, so noise far below that rarely decides the vote. With
    // period 5 over 10 values, index 5 is compared with index 9.
    const double earlier = rounded(fromEnd(series, period), 6);
    const double last = rounded(fromEnd(series, 1), 6);
    if (earlier > last) {
        ++votes.baixa;
        return "BAIXA";
    }
    ++votes.alta;
    return "ALTA";
}

// A tie, including no votes at all, gives the empty direction.
std::string direction(const Votes& votes)
{
    if (votes.baixa > votes.alta) {
        return "put";
    }
    return votes.alta > votes.baixa ? "call" : "";
}

} // namespace

Velas get_velas(CandleSource& corretora, const std::string& par, int expiracao, int candles)
{
    const double endtime = Clock::instance().epoch_seconds() - expiracao * 60.0;
    const BrokerJson answer = corretora.get_candles(par, expiracao * 60, candles, endtime);
    Velas velas;
    VelaArray& arrays = velas.indicadores_vela;
    for (const BrokerJson& candle : candle_list(answer)) {
        arrays.open.push_back(candle_field(candle, "open"));
        arrays.close.push_back(candle_field(candle, "close"));
        arrays.high.push_back(candle_field(candle, "max"));
        arrays.low.push_back(candle_field(candle, "min"));
        arrays.volume.push_back(candle_field(candle, "volume"));
    }
    velas.has_candles = !answer.empty();
    return velas;
}

IndicatorTrend gerar_indicadores(const VelaArray& vela_array, bool usar_ema, int periodo_ema, bool usar_sma,
    int periodo_sma, bool usar_rsi, int periodo_rsi)
{
    IndicatorTrend result;
    Votes votes;
    if (usar_ema) {
        result.info.ema = averageVote(ta::EMA(vela_array.close, periodo_ema), periodo_ema, votes);
    }
    if (usar_sma) {
        result.info.sma = averageVote(ta::SMA(vela_array.close, periodo_sma), periodo_sma, votes);
    }
    if (usar_rsi) {
        const double last = fromEnd(ta::RSI(vela_array.close, periodo_rsi), 1);
        result.info.rsi = rounded(last, 1);
        // The vote uses six decimals, not the one reported: 70.04 is reported as 70.0 yet votes
        // alta. Exactly 70 or 30 abstains, and so does NaN, which fails both comparisons.
        const double decisive = rounded(last, 6);
        if (decisive > 70.0) {
            ++votes.alta;
        } else if (decisive < 30.0) {
            ++votes.baixa;
        }
    }
    result.direcao = direction(votes);
    return result;
}

// Two votes are cast, so the averages must agree to give a direction; one ALTA and one BAIXA
// cancel out.
IndicatorTrend ema_sma(const VelaArray& vela_array, int periodo_ema, int periodo_sma)
{
    const auto ema = ta::EMA(vela_array.close, periodo_ema);
    const auto sma = ta::SMA(vela_array.close, periodo_sma);
    IndicatorTrend result;
    Votes votes;
    result.info.ema = averageVote(ema, periodo_ema, votes);
    result.info.sma = averageVote(sma, periodo_sma, votes);
    result.direcao = direction(votes);
    return result;
}

std::optional<IndicatorTrend> tendencia_manual(
    CandleSource& corretora, const std::string& par, int expiracao, const TendenciaSettingsSource& settings)
{
    const TendenciaSettings periods = settings();
    // Twice the longest period puts an average's earlier value past its warm-up: with 20 the
    // longest, 40 candles are requested and index 20 is compared, while the first defined SMA is
    // at index 19. Switched-off indicators count towards the maximum too.
    const int count = 2 * std::max({ periods.sma_velas, periods.ema_velas, periods.rsi_velas });

    Velas holder;
    Clock& clock = Clock::instance();
    const double start = clock.epoch_seconds();
    while (clock.epoch_seconds() - start <= kWindowSeconds) {
        try {
            holder = get_velas(corretora, par, expiracao, count);
            if (holder.has_candles) {
                break;
            }
        } catch (const std::exception&) {
            // A failed fetch is simply tried again while the window lasts.
        }
    }
    if (!holder.has_candles) {
        return std::nullopt;
    }
    // Read again because the fetch may have taken seconds: switches and periods are those of now,
    // the candle count that of the first reading.
    const TendenciaSettings now = settings();
    return gerar_indicadores(
        holder.indicadores_vela, now.usar_ema, now.ema_velas, now.usar_sma, now.sma_velas, now.usar_rsi, now.rsi_velas);
}

} // namespace robo
