#pragma once

#include "modulos/CandleSource.h"

#include <string>

namespace robo {

// Trend direction ("call", "put" or "" for none) and the colour of every
// candle counted, G rising, R falling, C unchanged.
struct CandleTrend
{
    std::string direcao;
    std::string seq;
};

// Leans "call" or "put" when at least 55 % of the recent candles rose or
// fell. Asks again, adding to the same counts, for up to 5 seconds; errors of
// an attempt go to the console and never reach the caller.
CandleTrend tendencia_candles(CandleSource& corretora, const std::string& ativo, int expiracao, int ticks);

} // namespace robo
