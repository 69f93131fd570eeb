#pragma once

#include "modulos/CandleSource.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace robo {

// The options of the configuration section "tendencia" that this filter reads.
struct TendenciaSettings
{
    bool usar_ema = false;
    int ema_velas = 5;
    bool usar_sma = false;
    int sma_velas = 20;
    bool usar_rsi = false;
    int rsi_velas = 14;
};

// Read afresh at every use, so a change made while the robot runs counts.
using TendenciaSettingsSource = std::function<TendenciaSettings()>;

// One array per candle field, oldest candle first.
struct VelaArray
{
    std::vector<double> open, high, low, close, volume;
};

struct Velas
{
    VelaArray indicadores_vela;
    bool has_candles = false;
};

// What each indicator said: "ALTA"/"BAIXA" for the averages, the last RSI
// rounded to one decimal (NaN when undefined); empty when switched off.
struct IndicatorInfo
{
    std::optional<std::string> ema;
    std::optional<std::string> sma;
    std::optional<double> rsi;
};

struct IndicatorTrend
{
    std::string direcao; // "call", "put" or ""
    IndicatorInfo info;
};

Velas get_velas(CandleSource& corretora, const std::string& par, int expiracao, int candles);

// Vote of the enabled indicators over the closing prices. Throws when an
// enabled average has more periods than there are candles, or a period is
// outside what the indicators accept.
IndicatorTrend gerar_indicadores(const VelaArray& vela_array, bool usar_ema = false, int periodo_ema = 5,
    bool usar_sma = false, int periodo_sma = 20, bool usar_rsi = false, int periodo_rsi = 14);

// The vote of both averages alone.
IndicatorTrend ema_sma(const VelaArray& vela_array, int periodo_ema = 5, int periodo_sma = 20);

// Fetches twice the largest period of candles for up to 5 seconds and votes.
// No value when no candle came in time; errors of the vote reach the caller.
std::optional<IndicatorTrend> tendencia_manual(
    CandleSource& corretora, const std::string& par, int expiracao, const TendenciaSettingsSource& settings);

} // namespace robo
