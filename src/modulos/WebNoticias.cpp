/*
 * Runs a background reader that fetches the calendar page, parses it and publishes the events to
 * the shared NewsBoard. getNoticias() starts the thread, WebNoticias() loops over the passes, and
 * the outcome of read_calendar_once() picks the wait before the next one.
 */
#include "modulos/WebNoticias.h"

#include "modulos/CalendarFetch.h"
#include "modulos/CalendarPage.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/LogLine.h"
#include "util/ServerSettings.h"

#include <algorithm>
#include <string>

namespace robo {

namespace {

using namespace std::chrono;

void logError(const std::filesystem::path& file, const std::string& text)
{
    append_to_file(file.string(), one_line("Noticias: " + text, kLogLineLimit) + "\n");
}

year_month_day today()
{
    return year_month_day { floor<days>(local_now()) };
}

// Sleeps in slices of at most a second, so a stop request is noticed soon rather than after hours;
// destroying the jthread joins it and would otherwise block that long.
void waitFor(const std::stop_token& stop, Clock::Duration total)
{
    Clock& clock = Clock::instance();
    const auto end = clock.steady_now() + total;
    for (auto now = clock.steady_now(); !stop.stop_requested() && now < end; now = clock.steady_now()) {
        clock.sleep_for(std::min<Clock::Duration>(seconds { 1 }, end - now));
    }
}

} // namespace

NewsPass read_calendar_once(NewsBoard& board, const std::filesystem::path& error_file)
{
    const auto url = server_setting("calendario");
    if (!url) {
        logError(
            error_file, "endereço do calendário não configurado (chave calendario de [SERVIDORES] em Servidores.ini)");
        return NewsPass::NotConfigured;
    }
    const CalendarReply reply = fetch_calendar(*url);
    if (reply.error) {
        logError(error_file, "falha ao ler o calendário: " + *reply.error);
        return NewsPass::Failed;
    }
    if (reply.status != 200) {
        // Empties the events but keeps the date of the previous publication, since today's were
        // not read.
        board.publish({ {}, board.snapshot()->dianoticias });
        logError(error_file, "o calendário respondeu com o código " + std::to_string(reply.status));
        return NewsPass::Failed;
    }
    auto noticias = parse_calendar_page(reply.body);
    if (!noticias) {
        logError(error_file, "a página do calendário não tem a tabela de eventos");
        return NewsPass::Failed;
    }
    // Published after parsing succeeded, so a page without the table leaves the earlier events in
    // place.
    board.publish({ std::move(*noticias), today() });
    return NewsPass::Read;
}

void WebNoticias(std::stop_token stop, NewsBoard& board)
{
    while (!stop.stop_requested()) {
        try {
            const NewsPass pass = read_calendar_once(board);
            // A missing address takes the long wait, like a good read; of the three outcomes only
            // Failed shortens it to 900 seconds.
            waitFor(stop, pass == NewsPass::Failed ? kNewsRetryInterval : kNewsInterval);
        } catch (const std::exception&) {
            // Nothing may escape the thread; the next pass comes after the short wait.
            waitFor(stop, kNewsRetryInterval);
        }
    }
}

std::optional<std::jthread> getNoticias(NewsBoard& board)
{
    // The day is tested once, at the start: a thread begun on Friday keeps reading through the
    // weekend.
    const weekday day { floor<days>(local_now()) };
    if (day == Saturday || day == Sunday) {
        return std::nullopt;
    }
    return std::jthread([&board](std::stop_token stop) { WebNoticias(std::move(stop), board); });
}

} // namespace robo
