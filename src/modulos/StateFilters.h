#pragma once

#include "modulos/PesquisaNoticia.h"
#include "modulos/TendenciaTablib.h"
#include "modulos/TendenciaTech.h"

#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace robo {

// The filters as the signal workers call them: news and options come from
// the robot state (globais().noticias, configuration sections "noticia" and
// "tendencia"), read at each call.

// The options of section "tendencia"; throws when one is missing, as the
// filters cannot run without them.
TendenciaSettings tendencia_settings();

// Minutes of section "noticia"; a missing or non-integer value counts as 0.
NewsWindow news_window();

NewsHit PesquisaNoticia(std::string_view horario, std::string_view ativo);

std::optional<IndicatorTrend> tendencia_manual(CandleSource& corretora, const std::string& par, int expiracao);

TechTrend tendencia_manual_tech(
    TechnicalIndicatorSource& corretora, const std::string& ativo, const BrokerJson& timeframe);

// Starts the calendar reader on the robot state's news board (weekdays only).
std::optional<std::jthread> getNoticias();

} // namespace robo
