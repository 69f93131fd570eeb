#include "modulos/CalendarPage.h"
#include "modulos/PesquisaNoticia.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Any page, however broken, is read or refused without harm, and the news
// search copes with whatever records it produced.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    if (auto noticias = robo::parse_calendar_page(page)) {
        const robo::NewsSnapshot news { std::move(*noticias), std::nullopt };
        robo::PesquisaNoticia("10:30", "EURUSD", news, { 5, 5 });
    }
    return 0;
}
