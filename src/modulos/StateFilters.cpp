/*
 * Feeds the news and trend filters from the shared robot state, so that callers pass only the
 * signal's own data. The overloads here take options and news from globais() and hand the work to
 * the overload that receives them as arguments. Trend options are mandatory and throw when absent,
 * while news minutes fall back to 0.
 */
#include "modulos/StateFilters.h"

#include "globais/Globais.h"
#include "modulos/WebNoticias.h"

#include <stdexcept>

namespace robo {

namespace {

ConfigValue option(std::string_view section, std::string_view name)
{
    auto value = globais().configs.get(section, name);
    if (!value) {
        throw std::runtime_error("configuração sem a opção " + std::string(section) + "/" + std::string(name));
    }
    return *value;
}

int period(std::string_view name)
{
    const auto value = option("tendencia", name).to_int();
    if (!value) {
        throw std::runtime_error("opção tendencia/" + std::string(name) + " não é um número inteiro");
    }
    return static_cast<int>(*value);
}

int minutes(std::string_view name)
{
    const auto value = globais().configs.get("noticia", name);
    const auto whole = value ? value->to_int() : std::nullopt;
    return whole ? static_cast<int>(*whole) : 0;
}

} // namespace

TendenciaSettings tendencia_settings()
{
    // The values are positional, so their order must match the fields of TendenciaSettings. They
    // are read left to right, and the first bad option is the one the exception names.
    return { option("tendencia", "usar_ema").truthy(), period("ema_velas"), option("tendencia", "usar_sma").truthy(),
        period("sma_velas"), option("tendencia", "usar_rsi").truthy(), period("rsi_velas") };
}

NewsWindow news_window()
{
    return { minutes("minutos_antes"), minutes("minutos_depois") };
}

NewsHit PesquisaNoticia(std::string_view horario, std::string_view ativo)
{
    try {
        // The hit holds its own copy of the event, so it stays valid once the snapshot is gone.
        return PesquisaNoticia(horario, ativo, *globais().noticias.snapshot(), news_window());
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<IndicatorTrend> tendencia_manual(CandleSource& corretora, const std::string& par, int expiracao)
{
    // Passes the function itself, not its result: no option is read on this line, and a missing
    // one throws only when the callee asks for the settings.
    return tendencia_manual(corretora, par, expiracao, tendencia_settings);
}

TechTrend tendencia_manual_tech(
    TechnicalIndicatorSource& corretora, const std::string& ativo, const BrokerJson& timeframe)
{
    // The RSI of the broker's summary always has period 14, so rsi_velas is not read.
    const auto setting = [](std::string_view name) { return option("tendencia", name); };
    // All options are read before corretora is handed on, so a missing one throws first.
    TendenciaSettings settings;
    settings.usar_sma = setting("usar_sma").truthy();
    settings.sma_velas = period("sma_velas");
    settings.usar_ema = setting("usar_ema").truthy();
    settings.ema_velas = period("ema_velas");
    settings.usar_rsi = setting("usar_rsi").truthy();
    return tendencia_manual_tech(corretora, ativo, timeframe, settings);
}

std::optional<std::jthread> getNoticias()
{
    return getNoticias(globais().noticias);
}

} // namespace robo
