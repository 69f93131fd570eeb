/*
 * Checks the news path from calendar HTML to a hit: a page is parsed into Noticia records, and
 * PesquisaNoticia then searches a dated snapshot of them for an event near a signal time. The
 * constructor of Noticia normalises its fields, so the expected records are built through it as
 * well. The search reads the current day from the clock, which is why its tests hold a
 * FakeClockScope at the date that todays() stamps on the list.
 */
#include "modulos/CalendarPage.h"
#include "modulos/PesquisaNoticia.h"

#include "CalendarFixture.h"
#include "support/FakeClock.h"
#include "util/DateTime.h"

#include <gtest/gtest.h>

namespace robo {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Noticia and outside the anonymous one below.
void PrintTo(const Noticia& n, std::ostream* out)
{
    *out << n.hora << '|' << n.moeda << '|' << n.texto;
}

namespace {

using test::FakeClockScope;

TEST(Noticia, TrimsUnicodeWhiteSpaceAndUpperCasesTheCurrency)
{
    // The padding mixes a no-break space, an em space and a newline with plain blanks. The time
    // also gains its missing seconds.
    const Noticia n(" 08:30\u00A0", "\u00A0usd ", "\u2003 Payroll \n");
    EXPECT_EQ(n.hora, "08:30:00");
    EXPECT_EQ(n.moeda, "USD");
    EXPECT_EQ(n.texto, "Payroll");
}

TEST(CalendarPage, ReadsTheEventRowsOfTheTable)
{
    const auto noticias = parse_calendar_page(test::kCalendarPage);
    ASSERT_TRUE(noticias.has_value());
    EXPECT_EQ(*noticias,
        (std::vector<Noticia> {
            Noticia("08:30", "USD", "Payroll (Jun)"),
            // Markup in the page's text stays plain text.
            Noticia("10:00", "EUR", "PIB <script>alert(1)</script>"),
            Noticia("Dia todo", "JPY", "Feriado"),
        }));
}

TEST(CalendarPage, RefusesPagesWithoutTheEventTable)
{
    // The length 12 is passed because the text begins with a zero byte and would otherwise end
    // there. The last page does have a table, but under another id.
    for (const std::string& page :
        { std::string(), std::string("{\"code\": 5}"), std::string("\x00\xFF\xFE garbage", 12),
            std::string("<html><body><table id='events'><tr><td>x</td></tr></table></body></html>") }) {
        EXPECT_FALSE(parse_calendar_page(page).has_value()) << page;
    }
    // A table without rows is a valid answer with an empty list, unlike a page that lacks the
    // table.
    const auto empty = parse_calendar_page("<div id='ecEventsTable'></div>");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

// Wednesday 10 June 2026.
const LocalDateTime kToday = make_datetime(2026, 6, 10, 9, 0, 0);
// Must name the same day as kToday, or the search would take each list from todays() for an old
// one.
const std::chrono::year_month_day kTodayDate { std::chrono::year { 2026 }, std::chrono::June, std::chrono::day { 10 } };

NewsSnapshot todays(std::vector<Noticia> noticias)
{
    return { std::move(noticias), kTodayDate };
}

TEST(PesquisaNoticia, FindsEventsOfEitherCurrencyAroundTheSignal)
{
    FakeClockScope clock(kToday);
    const NewsSnapshot news = todays({ Noticia("10:30", "USD", "Payroll") });
    const NewsWindow fiveAndFive { 5, 5 };
    // Both ends of the window count: 10:25 and 10:35 lie exactly five minutes from 10:30. Seconds
    // matter, since 10:24:59 is one second too early. The pair matches in either case and with a
    // suffix, while a lone "USD" is no pair. An unreadable time finds nothing and does not throw.
    const std::vector<std::tuple<const char*, const char*, bool>> cases {
        { "10:25", "EURUSD", true },
        { "10:24", "EURUSD", false },
        { "10:35", "EURUSD", true },
        { "10:36", "EURUSD", false },
        { "10:25:40", "EURUSD", true },
        { "10:24:59", "EURUSD", false },
        { "10:30", "EURUSD-OTC", true },
        { "10:30", "usdjpy", true },
        { "10:30", "EURGBP", false },
        { "10:30", "USD", false },
        { "10:30", "USDUSD", true },
        { "bad", "EURUSD", false },
        { "25:30", "EURUSD", false },
    };
    for (const auto& [horario, ativo, found] : cases) {
        const NewsHit hit = PesquisaNoticia(horario, ativo, news, fiveAndFive);
        EXPECT_EQ(hit.found, found) << horario << ' ' << ativo;
        EXPECT_EQ(hit.noticia.has_value(), found);
    }
}

TEST(PesquisaNoticia, ReturnsTheFirstRecordInListOrder)
{
    FakeClockScope clock(kToday);
    const NewsWindow window { 5, 5 };
    // Both events are one minute away from the signal, so list order decides.
    const NewsHit both = PesquisaNoticia(
        "10:30", "EURUSD", todays({ Noticia("10:29", "EUR", "first"), Noticia("10:31", "USD", "second") }), window);
    EXPECT_EQ(both.noticia->texto, "first");
    const NewsHit later = PesquisaNoticia(
        "10:30", "EURUSD", todays({ Noticia("12:00", "USD", "outside"), Noticia("10:32", "EUR", "inside") }), window);
    EXPECT_EQ(later.noticia->texto, "inside");
}

TEST(PesquisaNoticia, PassesOverEventsWithoutAClockTime)
{
    FakeClockScope clock(kToday);
    const NewsHit hit = PesquisaNoticia("10:30", "EURUSD",
        todays({ Noticia("Dia todo", "USD", "Feriado"), Noticia("", "USD", "empty"), Noticia("10:30", "USD", "CPI") }),
        { 5, 5 });
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.noticia->texto, "CPI");
}

TEST(PesquisaNoticia, CountsAMissingWindowSideAsZeroMinutes)
{
    FakeClockScope clock(kToday);
    const NewsSnapshot news = todays({ Noticia("10:30", "USD", "CPI") });
    // The first value covers signals before the event and the second those after it: with { 0, 5
    // }, 10:29 misses and 10:35 still hits.
    EXPECT_TRUE(PesquisaNoticia("10:30", "EURUSD", news, { 0, 5 }).found);
    EXPECT_FALSE(PesquisaNoticia("10:29", "EURUSD", news, { 0, 5 }).found);
    EXPECT_TRUE(PesquisaNoticia("10:35", "EURUSD", news, { 0, 5 }).found);
}

TEST(PesquisaNoticia, NeverTestsAListReadOnAnotherDay)
{
    FakeClockScope clock(kToday);
    NewsSnapshot yesterday { { Noticia("10:30", "USD", "CPI") }, kTodayDate };
    // Day arithmetic needs sys_days. The event itself would match at 10:30, so the date alone
    // causes the refusal; a snapshot without a date is refused too.
    yesterday.dianoticias = std::chrono::sys_days { kTodayDate } - std::chrono::days { 1 };
    EXPECT_FALSE(PesquisaNoticia("10:30", "EURUSD", yesterday, { 5, 5 }).found);
    EXPECT_FALSE(
        PesquisaNoticia("10:30", "EURUSD", NewsSnapshot { { Noticia("10:30", "USD", "CPI") }, {} }, { 5, 5 }).found);
}

} // namespace
} // namespace robo
