#pragma once

#include "modulos/BrokerJson.h"
#include "modulos/TechnicalIndicatorSource.h"
#include "modulos/TendenciaTablib.h"

#include <optional>
#include <string>

namespace robo {

// The value texts of the answers that voted; empty for an indicator that is off.
struct TechIndicatorData
{
    std::optional<std::string> sma;
    std::optional<std::string> ema;
    std::optional<std::string> rsi;
};

struct TechTrend
{
    std::string direcao; // "call", "put" or ""
    TechIndicatorData dados;
};

// Vote of the broker's own SMA, EMA and RSI (period 14; `rsi_velas` is not
// used) for one asset and candle size. Every failure reaches the caller.
TechTrend tendencia_manual_tech(TechnicalIndicatorSource& corretora, const std::string& ativo,
    const BrokerJson& timeframe, const TendenciaSettings& settings);

} // namespace robo
