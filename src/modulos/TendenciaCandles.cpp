/*
 * Polls the candle source and tallies candle colours until one side holds enough of the total or
 * the time window closes. The tallies and the colour string live outside the polling loop, so
 * later answers add to a split first one, and the same candle may be counted again.
 */
#include "modulos/TendenciaCandles.h"

#include "modulos/CandleField.h"
#include "util/Clock.h"

#include <cmath>
#include <exception>
#include <iostream>

namespace robo {

namespace {

constexpr double kWindowSeconds = 5.0;
constexpr int kLeaningPercent = 55;

struct Counts
{
    int call = 0;
    int put = 0;
    int doji = 0;
    int tot = 0;
};

int percent(int part, int whole)
{
    // Also keeps an empty answer, 0 of 0, away from the division.
    if (part <= 0) {
        return 0;
    }
    // Rounds to a whole percent before the comparison: 6 of 11 is 54.5, becomes 55 and already
    // leans.
    return static_cast<int>(std::nearbyint(static_cast<double>(part) / whole * 100.0));
}

} // namespace

CandleTrend tendencia_candles(CandleSource& corretora, const std::string& ativo, int expiracao, int ticks)
{
    if (ticks <= 0) {
        ticks = 2;
    }
    Counts counts;
    CandleTrend trend;
    Clock& clock = Clock::instance();
    const double start = clock.epoch_seconds();
    // Checked between attempts, so a slow request can end past the window.
    while (clock.epoch_seconds() - start <= kWindowSeconds) {
        try {
            // The request ends one expiry before now: with expiracao 5 it asks for 300-second
            // candles up to 300 seconds ago.
            const double endtime = clock.epoch_seconds() - expiracao * 60.0;
            const BrokerJson answer = corretora.get_candles(ativo, 60 * expiracao, ticks, endtime);
            for (const BrokerJson& candle : candle_list(answer)) {
                ++counts.tot;
                const double close = candle_field(candle, "close");
                const double open = candle_field(candle, "open");
                if (close > open) {
                    ++counts.call;
                    trend.seq += 'G';
                } else if (close < open) {
                    ++counts.put;
                    trend.seq += 'R';
                } else {
                    ++counts.doji;
                    trend.seq += 'C';
                }
            }
            if (percent(counts.call, counts.tot) >= kLeaningPercent) {
                trend.direcao = "call";
            } else if (percent(counts.put, counts.tot) >= kLeaningPercent) {
                trend.direcao = "put";
            }
            if (!trend.direcao.empty() && !trend.seq.empty()) {
                return trend;
            }
        } catch (const std::exception& error) {
            std::cout << "Erro tendencia_candles: " << error.what() << std::endl;
        }
    }
    return trend;
}

} // namespace robo
