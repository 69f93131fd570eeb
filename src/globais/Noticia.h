#pragma once

#include "util/Text.h"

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
        : hora(trim(hora_) + ":00")
        , moeda(trim(to_upper(moeda_)))
        , texto(trim(texto_))
    {
    }

    std::string hora; // "HH:MM:00" for a calendar time
    std::string moeda; // currency code, upper case
    std::string texto;

    bool operator==(const Noticia&) const = default;
};

} // namespace robo
