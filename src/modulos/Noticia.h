#pragma once

#include "modulos/PyText.h"

#include <string>
#include <string_view>

namespace robo {

// One high-importance event of the day's economic calendar. The texts come
// from an outside page and are kept as plain text: whoever shows them must
// not interpret them as markup.
class Noticia
{
public:
    Noticia(std::string_view hora_, std::string_view moeda_, std::string_view texto_)
        : hora(strip_white_space(hora_) + ":00"), moeda(strip_white_space(upper_keeping_bom(moeda_))),
          texto(strip_white_space(texto_))
    {
    }

    std::string hora;  // "HH:MM:00" for a calendar time
    std::string moeda; // currency code, upper case
    std::string texto;

    bool operator==(const Noticia&) const = default;
};

} // namespace robo
