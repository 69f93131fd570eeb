/*
 * Decides whether a signal falls inside the window of a calendar event for one of its two
 * currencies. The signal's time and the list's date are checked first; then the asset name is
 * split into two codes and the events are scanned in list order up to the first match.
 */
#include "modulos/PesquisaNoticia.h"

#include "modulos/ReplaceAll.h"
#include "modulos/WholeNumber.h"
#include "util/DateTime.h"
#include "util/Text.h"

#include <string>

namespace robo {

namespace {

// Byte offset of the code point at `index` (negative counts from the end),
// clamped to the text like a slice bound.
std::size_t offsetOf(std::string_view utf8, long long index)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so only the first byte of a code
        // point is recorded.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    const auto count = static_cast<long long>(starts.size());
    const long long at = index < 0 ? std::max(0LL, count + index) : std::min(index, count);
    return at == count ? utf8.size() : starts[static_cast<std::size_t>(at)];
}

} // namespace

NewsHit PesquisaNoticia(
    std::string_view horario, std::string_view ativo, const NewsSnapshot& news, const NewsWindow& window)
{
    const auto today = std::chrono::year_month_day { std::chrono::floor<std::chrono::days>(local_now()) };
    const auto signal = clock_time(horario);
    if (!signal || news.dianoticias != today) {
        return {};
    }
    const std::string asset = replace_all(ativo, "-OTC", "");
    // "EURUSD" gives "EUR" (last three dropped) and "USD" (first three dropped). A name of three
    // characters or fewer leaves both empty, hence the empty checks in the loop.
    const std::string first = to_upper(asset.substr(0, offsetOf(asset, -3)));
    const std::string second = to_upper(asset.substr(offsetOf(asset, 3)));
    // Both ends count: 14:30 with 10 and 5 minutes holds 14:20 through 14:35. Nothing wraps at
    // midnight.
    const auto inWindow = [&](std::chrono::minutes event) {
        return event - std::chrono::minutes { window.minutos_antes } <= *signal
            && *signal <= event + std::chrono::minutes { window.minutos_depois };
    };
    for (const Noticia& noticia : news.noticias) {
        const bool currency
            = (!first.empty() && noticia.moeda == first) || (!second.empty() && noticia.moeda == second);
        if (!currency) {
            continue;
        }
        const auto event = clock_time(noticia.hora);
        if (event && inWindow(*event)) {
            return { true, noticia };
        }
    }
    return {};
}

} // namespace robo
