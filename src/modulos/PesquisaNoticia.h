#pragma once

#include "globais/NewsBoard.h"

#include <optional>
#include <string_view>

namespace robo {

// Minutes before and after an event in which no signal is traded.
struct NewsWindow
{
    int minutos_antes = 0;
    int minutos_depois = 0;
};

struct NewsHit
{
    bool found = false;
    std::optional<Noticia> noticia;
};

// Finds the first event of either currency of `ativo` ("EURUSD", "EURUSD-OTC")
// whose window holds the signal's time of day `horario` ("HH:MM" or
// "HH:MM:SS"). Only a list read today counts, and an event whose time is not
// a clock time (an all-day event) is passed over. Never fails: anything
// unreadable means no hit.
NewsHit PesquisaNoticia(
    std::string_view horario, std::string_view ativo, const NewsSnapshot& news, const NewsWindow& window);

} // namespace robo
