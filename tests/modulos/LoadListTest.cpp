/*
 * Checks the reading of signal lists in two layouts: ";" lines placed on a chosen day, and ","
 * rows that carry an epoch. A ";" list is refused whole on a bad line, while an epoch list keeps
 * the rows read before the bad one. Most tests write a text to a temporary file, read it through
 * geralista or geralista_mt4 and compare the records; the tests of dropped lines and their reasons
 * call the readers on the text itself. The day rules depend on the current date, so those tests
 * put a fake clock in place before reading. The last test follows one Mt4ListFile through a series
 * of changes to its file.
 */
#include "modulos/LoadList.h"
#include "modulos/Mt4ListFile.h"

#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "util/DateTime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace robo {
namespace {

using test::FakeClockScope;
using test::TempDir;

// One record seen through the fields a test cares about.
struct Seen
{
    // `dia` and `hora` are texts because asset-first lines keep the day as written: "5" and "05"
    // are different results here.
    std::string par, dia, hora, direcao;
    int timeframe;
    std::string datetime, expiracao;
    bool operator==(const Seen&) const = default;
};

// GoogleTest prints values through this operator when a comparison fails; without it a mismatch
// would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << s.par << '|' << s.dia << '|' << s.hora << '|' << s.direcao << '|' << s.timeframe << '|' << s.datetime
               << '|' << s.expiracao;
}

// The readers return pointers, so comparing their vectors directly would compare addresses.
// Copying the fields out compares contents, in the order the reader returned them.
std::vector<Seen> seen(const std::vector<SignalRecordPtr>& records)
{
    std::vector<Seen> out;
    for (const auto& r : records) {
        out.push_back({ r->par, r->dia, r->hora, r->direcao, r->timeframe, r->datetime, r->expiracao });
    }
    return out;
}

// GoogleTest builds a new fixture object for each test, so the folder and the counter are not
// shared between tests.
class ListFile : public ::testing::Test
{
protected:
    // Gives each call a new name (lista1.txt, lista2.txt and so on), so a case in a loop cannot
    // read what an earlier case left behind.
    std::filesystem::path write(const std::string& content)
    {
        const auto file = dir / ("lista" + std::to_string(++count) + ".txt");
        TempDir::write(file, content);
        return file;
    }
    TempDir dir;
    int count = 0;
};

using Geralista = ListFile;

// 2026-06-10 08:05:30 UTC (tests run with TZ=UTC).
constexpr const char* kEpoch = "1781078730";

// Today is Wednesday 10 June 2026 unless a case says otherwise.
const LocalDateTime kToday = make_datetime(2026, 6, 10, 12, 0, 0);

struct LineCase
{
    const char* name;
    std::string content;
    // The day handed to geralista, which decides the date of the signal. It may differ from the
    // `dia` of the record, which can come from the line itself.
    int dia;
    // Listed in the order the reader sorts them, not necessarily that of the lines.
    std::vector<Seen> expected;
};

TEST_F(Geralista, ReadsEveryLineFormOntoTheChosenDay)
{
    // Must be in place before reading: with today at 10 June, day 15 falls in June but day 5 in
    // July.
    FakeClockScope clock(kToday);
    // The first field picks the form: a time, a period such as M5, or else an asset, so "JPM" must
    // not pass for a period. The expiration time is the start plus the timeframe: 23:50 on the
    // 12th plus 15 minutes is 00:05 on the 13th. In a time-first line a fifth field replaces the
    // fourth, so "5;15" gives 15. A one-field line lends its own day to `dia` only; its signal is
    // still placed on the chosen day, and its seconds are dropped.
    const std::vector<LineCase> cases {
        { "time-first", "08:05;CADJPY;PUT;5\n", 15,
            { { "CADJPY", "15", "08:05", "PUT", 5, "08:05:00 15/06/2026", "08:10:00 15/06/2026" } } },
        { "time-first, day below 10 falls in next month", "08:05;CADJPY;put;5\n", 5,
            { { "CADJPY", "05", "08:05", "PUT", 5, "08:05:00 05/07/2026", "08:10:00 05/07/2026" } } },
        { "time-first, fifth field is the expiration", "08:05;EURUSD;PUT;5;15\n", 12,
            { { "EURUSD", "12", "08:05", "PUT", 15, "08:05:00 12/06/2026", "08:20:00 12/06/2026" } } },
        { "time-first, short asset", "08:05;JPM;CALL;5\n", 12,
            { { "JPM", "12", "08:05", "CALL", 5, "08:05:00 12/06/2026", "08:10:00 12/06/2026" } } },
        { "period-first", "M5;EURUSD;15:00;PUT\n", 12,
            { { "EURUSD", "12", "15:00", "PUT", 5, "15:00:00 12/06/2026", "15:05:00 12/06/2026" } } },
        { "period-first, lower case", "m5;EURUSD;15:00;put\n", 12,
            { { "EURUSD", "12", "15:00", "PUT", 5, "15:00:00 12/06/2026", "15:05:00 12/06/2026" } } },
        { "period-first, three characters", "M15;EURUSD;23:50;CALL\n", 12,
            { { "EURUSD", "12", "23:50", "CALL", 15, "23:50:00 12/06/2026", "00:05:00 13/06/2026" } } },
        { "period-first, trailing blank in the period", "M5 ;EURUSD;15:00;PUT\n", 12,
            { { "EURUSD", "12", "15:00", "PUT", 5, "15:00:00 12/06/2026", "15:05:00 12/06/2026" } } },
        { "asset-first keeps day and direction as written", "EURUSD;5;08:05;call;5\n", 12,
            { { "EURUSD", "5", "08:05", "call", 5, "08:05:00 12/06/2026", "08:10:00 12/06/2026" } } },
        { "asset-first with a short asset is not a period", "JPM;05;08:05;CALL;5\n", 12,
            { { "JPM", "05", "08:05", "CALL", 5, "08:05:00 12/06/2026", "08:10:00 12/06/2026" } } },
        { "asset-first with a two-letter asset", "GE;5;08:05;put;15\n", 12,
            { { "GE", "5", "08:05", "put", 15, "08:05:00 12/06/2026", "08:20:00 12/06/2026" } } },
        { "one-field line of the current year", "2026-03-04 09:30:00 EURUSD call x TM5\n", 12,
            { { "EURUSD", "04", "09:30", "CALL", 5, "09:30:00 12/06/2026", "09:35:00 12/06/2026" } } },
        { "one-field line with a two-letter asset", "2026-06-20 09:30:15 GE put x TM15\n", 12,
            { { "GE", "20", "09:30", "PUT", 15, "09:30:00 12/06/2026", "09:45:00 12/06/2026" } } },
        { "header rows are skipped", "Moeda;Dia;Hora;Direcao;Exp\nAtivo;x\nTF;Ativo;Hora;Direcao\n", 12, {} },
        { "special characters leave the asset, case and hyphen stay",
            "08:05;EUR/USD;PUT;5\n08:06;#eurusd-OTC;PUT;5\n08:07;\xC2\xBF"
            "A!@$%\xC2\xA8&\xC3\xAF\xC2\xBB;PUT;5\n",
            12,
            { { "EURUSD", "12", "08:05", "PUT", 5, "08:05:00 12/06/2026", "08:10:00 12/06/2026" },
                { "eurusd-OTC", "12", "08:06", "PUT", 5, "08:06:00 12/06/2026", "08:11:00 12/06/2026" },
                { "A", "12", "08:07", "PUT", 5, "08:07:00 12/06/2026", "08:12:00 12/06/2026" } } },
        { "expirations that are not allowed are skipped, whatever the direction",
            "08:05;A;PUT;10\n08:06;B;PUT;0\n08:07;C;PUT;60\n08:08;D;SIDEWAYS;10\n", 12,
            { { "C", "12", "08:07", "PUT", 60, "08:07:00 12/06/2026", "09:07:00 12/06/2026" } } },
        { "directions in any letter case", "08:05;A;Put;5\nM5;B;08:06;cAlL\nC;12;08:07;pUT;5\n", 12,
            { { "A", "12", "08:05", "PUT", 5, "08:05:00 12/06/2026", "08:10:00 12/06/2026" },
                { "B", "12", "08:06", "CALL", 5, "08:06:00 12/06/2026", "08:11:00 12/06/2026" },
                { "C", "12", "08:07", "pUT", 5, "08:07:00 12/06/2026", "08:12:00 12/06/2026" } } },
        { "Windows line ends, empty lines and quoted fields",
            "\r\n08:05;\"EUR\"\"USD\";PUT;5\r\n\r\n\"M5\";EURUSD;09:00;call\r\n", 12,
            { { "EUR\"USD", "12", "08:05", "PUT", 5, "08:05:00 12/06/2026", "08:10:00 12/06/2026" },
                { "EURUSD", "12", "09:00", "CALL", 5, "09:00:00 12/06/2026", "09:05:00 12/06/2026" } } },
        { "a quoted field holds the separator and a line end", "08:05;\"EUR;\r\nUSD\";PUT;5\r\n", 12,
            { { "EUR;\nUSD", "12", "08:05", "PUT", 5, "08:05:00 12/06/2026", "08:10:00 12/06/2026" } } },
        { "no usable line at all", "Ativo;Dia\n\n", 12, {} },
    };
    for (const auto& c : cases) {
        const auto result = geralista(write(c.content), c.dia);
        // Has to stop the test, since reading the value of an empty optional is undefined. A list
        // without a usable line still has a value, an empty vector, unlike a refused one.
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(seen(*result), c.expected) << c.name;
    }
}

TEST_F(Geralista, RefusesTheWholeListOnAnyBadLine)
{
    FakeClockScope clock(kToday);
    // Refusal differs from skipping. A whole-number expiration that is not allowed, such as 10,
    // drops its line, but "5.0" or a word refuses the list. The expiration is judged before the
    // direction: SIDEWAYS with 10 was skipped in the test above, while SIDEWAYS with 5 refuses
    // here, even though the line before it is good. "08:05:30" is no time to the reader, so the
    // line counts as asset-first and then has four fields where five are needed.
    const std::vector<std::pair<const char*, std::string>> cases {
        { "trailing separator gives an empty expiration", "08:05;EURUSD;PUT;5;\n" },
        { "expiration with a decimal point", "08:05;EURUSD;PUT;5.0\n" },
        { "expiration in words", "08:05;EURUSD;PUT;cinco\n" },
        { "time-first with three fields", "08:05;EURUSD;PUT\n" },
        { "period-first with three fields", "M5;EURUSD;15:00\n" },
        { "a line of blanks", "   \n" },
        { "a header other than Moeda or Ativo", "Hora;Ativo;Direcao;Exp;Dia\n" },
        { "a one-field line of another year", "2025-03-04 09:30:00 EURUSD call x TM5\n" },
        { "a one-field line with too few tokens", "2026-03-04 09:30:00 EURUSD call TM5\n" },
        { "a one-field line with a bad date", "2026-13-04 09:30:00 EURUSD call x TM5\n" },
        { "a one-field line with a time without colon", "2026-03-04 0930 EURUSD call x TM5\n" },
        { "an hour out of range", "24:05;EURUSD;PUT;5\n" },
        { "a minute out of range", "08:60;EURUSD;PUT;5\n" },
        { "an hour that is not a number", "EURUSD;12;ab:05;PUT;5\n" },
        { "a time without colon", "EURUSD;12;0805;PUT;5\n" },
        { "asset-first with four fields", "EURUSD;12;08:05;PUT\n" },
        { "a first field with seconds reads as a short asset-first line", "08:05:30;A;PUT;5\n" },
        { "a byte-order mark opening a later line",
            "08:05;EURUSD;PUT;5\n\xEF\xBB\xBF"
            "08:06;EURUSD;PUT;5\n" },
        { "bytes that are not UTF-8", "08:05;EUR\xFFUSD;PUT;5\n" },
        { "a direction that is neither call nor put", "08:05;EURUSD;PUT;5\n08:06;EURUSD;SIDEWAYS;5\n" },
        { "a period-first line without direction", "M5;EURUSD;15:00;\n" },
        { "an asset-first direction with a blank", "EURUSD;12;08:05;PUT ;5\n" },
        { "a one-field line with another direction", "2026-03-04 09:30:00 EURUSD up x TM5\n" },
    };
    for (const auto& [name, content] : cases) {
        EXPECT_FALSE(geralista(write(content), 12).has_value()) << name;
    }
    // A path that cannot be read as a file, missing or a folder, gives the same empty result as a
    // bad line and no exception.
    EXPECT_FALSE(geralista(dir / "missing.txt", 12).has_value());
    EXPECT_FALSE(geralista(dir.path(), 12).has_value());
}

// A list saved with a UTF-8 byte-order mark reads as the same list without
// it, in both layouts; a mark inside a field is content and stays.
TEST_F(Geralista, DropsALeadingByteOrderMarkInBothLayouts)
{
    FakeClockScope clock(kToday);
    const std::string mark = "\xEF\xBB\xBF";
    struct Case
    {
        // The same signal in both layouts and the asset both must yield.
        std::string standard, mt4, par;
    };
    // The second pair differs in what follows the mark: a time in one layout, a header in the
    // other. If the mark stayed, neither would be recognised. The third has the mark in the middle
    // of the asset, where it must survive.
    const std::vector<Case> cases {
        { "EURUSD;12;08:05;PUT;5\n", std::string(kEpoch) + ",EURUSD,put,5\n", "EURUSD" },
        { "08:05;EURUSD;PUT;5\n", std::string("tempo,ativo,direcao,exp\n") + kEpoch + ",EURUSD,put,5\n", "EURUSD" },
        { "EUR" + mark + "USD;12;08:05;PUT;5\n", std::string(kEpoch) + ",EUR" + mark + "USD,put,5\n",
            "EUR" + mark + "USD" },
    };
    for (const Case& c : cases) {
        // Runs each pair without and with the leading mark against the same expectations, so the
        // mark can make no difference.
        for (const std::string& prefix : { std::string(), mark }) {
            SCOPED_TRACE(prefix.empty() ? "plain " + c.standard : "marked " + c.standard);
            const auto standard = geralista(write(prefix + c.standard), 12);
            ASSERT_TRUE(standard.has_value());
            ASSERT_EQ(standard->size(), 1u);
            EXPECT_EQ((*standard)[0]->par, c.par);
            EXPECT_EQ((*standard)[0]->hora, "08:05");
            const auto mt4 = geralista_mt4(write(prefix + c.mt4));
            ASSERT_EQ(mt4.size(), 1u);
            EXPECT_EQ(mt4[0]->par, c.par);
            // The number is optional, and an empty optional does not equal 0, so this also proves
            // that the record was numbered.
            EXPECT_EQ(mt4[0]->number, 0);
        }
    }
}

TEST_F(Geralista, PlacesTheChosenDayInThisOrTheNextMonth)
{
    struct DayCase
    {
        LocalDateTime today;
        int dia;
        // No value means that the list must be refused because the day cannot be placed.
        std::optional<std::string> datetime;
    };
    // A day not before today's stays in this month, an earlier one moves to the next, and December
    // runs into January of the following year. The month is settled first and then has to contain
    // the day: on 31 January, day 30 means February, which lacks it, so the list is refused and
    // the signal does not slide into March.
    const std::vector<DayCase> cases {
        { make_datetime(2026, 6, 10, 12, 0), 10, "08:05:00 10/06/2026" }, // today, although 08:05 has passed
        { make_datetime(2026, 6, 10, 12, 0), 9, "08:05:00 09/07/2026" },
        { make_datetime(2026, 12, 20, 9, 0), 10, "08:05:00 10/01/2027" },
        { make_datetime(2026, 4, 5, 9, 0), 31, std::nullopt }, // April has 30 days
        { make_datetime(2026, 1, 31, 9, 0), 30, std::nullopt }, // no 30 February
        { make_datetime(2027, 1, 31, 9, 0), 29, std::nullopt }, // 2027 is a common year
        { make_datetime(2028, 1, 31, 9, 0), 29, "08:05:00 29/02/2028" },
        { make_datetime(2026, 6, 10, 12, 0), 0, std::nullopt },
        { make_datetime(2026, 6, 10, 12, 0), 32, std::nullopt },
    };
    for (const auto& c : cases) {
        // Made inside the loop so that each case has its own today and the scope ends before the
        // next clock is set.
        FakeClockScope clock(c.today);
        const auto result = geralista(write("08:05;EURUSD;PUT;5\n"), c.dia);
        SCOPED_TRACE(format_datetime(c.today) + " day " + std::to_string(c.dia));
        if (!c.datetime) {
            EXPECT_FALSE(result.has_value());
            // There is no record to look at after a refusal, and the checks below would read an
            // empty optional.
            continue;
        }
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(result->size(), 1u);
        EXPECT_EQ((*result)[0]->datetime, *c.datetime);
    }
}

TEST_F(Geralista, SortsByDayAndTimeAsTextsAndNumbersTheRecords)
{
    FakeClockScope clock(kToday);
    // "8:05" has no leading zero on purpose. As text "10:00" comes before it, because '1' is less
    // than '8', so EURUSD ends up last although its time is the earliest of that day. The two
    // lines at 10:00 come out in the order of the file.
    const auto result = geralista(write("EURUSD;15;8:05;PUT;5\n"
                                        "GBPUSD;15;10:00;CALL;5\n"
                                        "AUDUSD;07;23:00;CALL;5\n"
                                        "USDJPY;15;10:00;PUT;1\n"),
        12);
    ASSERT_TRUE(result.has_value());
    std::vector<std::string> order;
    for (const auto& r : *result) {
        // A record left without a number would show as "#-1" and fail the comparison. The numbers
        // follow the sorted order: AUDUSD is the third line but gets 0.
        order.push_back(r->par + "#" + std::to_string(r->number.value_or(-1)));
    }
    EXPECT_EQ(order, (std::vector<std::string> { "AUDUSD#0", "GBPUSD#1", "USDJPY#2", "EURUSD#3" }));
}

TEST_F(Geralista, MakesRecordsWithTheirInitialValues)
{
    FakeClockScope clock(kToday);
    const auto result = geralista(write("08:05;EURUSD;PUT;5\n"), 12);
    ASSERT_TRUE(result.has_value());
    // Refers to a record owned by the result, which therefore has to stay alive for the checks
    // below.
    const SignalRecord& r = *(*result)[0];
    EXPECT_EQ(r.datetime_atual, r.datetime);
    // The key is set by the epoch layout alone; a ";" list leaves it empty.
    EXPECT_FALSE(r.datetime_key.has_value());
    EXPECT_EQ(r.Gale + r.Soros + r.SorosGale, 0);
    EXPECT_FALSE(r.cancel);
    EXPECT_FALSE(r.execute);
    EXPECT_FALSE(r.sorosgale_soros);
    // The kind is checked besides the text: the gain starts as a whole number, so it prints "0"
    // and not "0.0".
    EXPECT_TRUE(r.ganho.is_int());
    EXPECT_EQ(r.ganho.str(), "0");
    EXPECT_EQ(r.situacao, "Aguardando Horário...");
    EXPECT_EQ(r.gale_obj, nullptr);
    EXPECT_EQ(r.manual_obj, nullptr);
    EXPECT_EQ(r.number, 0);
}

using GeralistaMt4 = ListFile;

TEST_F(GeralistaMt4, ReadsEpochRowsWithTheirSeconds)
{
    // The header row is skipped by its first word, and the slash leaves the asset just as in the
    // ";" layout.
    const auto result = geralista_mt4(write(std::string("tempo,ativo,direcao,exp\n") + kEpoch + ",EUR/USD,call,5\n"));
    ASSERT_EQ(result.size(), 1u);
    const SignalRecord& r = *result[0];
    EXPECT_EQ(r.datetime, "08:05:30 10/06/2026");
    EXPECT_EQ(r.datetime_atual, r.datetime);
    // The key drops the seconds that the signal's own time keeps: 08:05:30 becomes 08:05:00.
    EXPECT_EQ(r.datetime_key, "08:05:00 10/06/2026");
    EXPECT_EQ(r.par, "EURUSD");
    EXPECT_EQ(r.dia, "10");
    EXPECT_EQ(r.hora, "08:05:30");
    EXPECT_EQ(r.direcao, "CALL");
    EXPECT_EQ(r.timeframe, 5);
    // Five minutes are added to the full time, seconds included: 08:05:30 gives 08:10:30.
    EXPECT_EQ(r.expiracao, "08:10:30 10/06/2026");
    EXPECT_EQ(r.number, 0);
}

TEST_F(GeralistaMt4, SortsDayTextsSoThe31stComesAfterThe1st)
{
    // 31 May 2026 23:00 and 1 June 2026 01:00 UTC, written in time order.
    const auto result = geralista_mt4(write("1780268400,A,put,5\n1780275600,B,call,1\n"));
    ASSERT_EQ(result.size(), 2u);
    // The day is compared as the text "01" against "31" with no regard to the month, so B comes
    // first although its signal is two hours later.
    EXPECT_EQ(result[0]->par, "B");
    EXPECT_EQ(result[0]->number, 0);
    EXPECT_EQ(result[1]->par, "A");
    EXPECT_EQ(result[1]->number, 1);
}

TEST_F(GeralistaMt4, StopsAtTheFirstBadRowAndKeepsWhatCameBefore)
{
    const std::string good = std::string(kEpoch) + ",EURUSD,call,5\n";
    // The number is how many records must survive. Where a bad row stops the reading, a good row
    // after it is lost: good, bad, good gives 1. Where a row is merely skipped, the same pattern
    // gives 2. "Tempo" with a capital is not taken for a header, so it is read as an epoch, fails,
    // and nothing is kept.
    const std::vector<std::tuple<const char*, std::string, std::size_t>> cases {
        { "a last row with three fields", good + "1781078800,B,put\n" + good, 1 },
        { "a capitalised header", "Tempo,ativo,direcao,exp\n" + good, 0 },
        { "an epoch that is not a number", good + "agora,B,put,5\n", 1 },
        { "an expiration that is not a number", good + "1781078800,B,put,5.0\n", 1 },
        { "an epoch the clock cannot convert", good + "99999999999999999999,B,put,5\n", 1 },
        { "text that does not decode", good + "1781078800,B\xFF,put,5\n" + good, 1 },
        { "a byte-order mark opening a later row", good + "\xEF\xBB\xBF" + good, 1 },
        { "skipped rows do not stop, whatever their direction",
            "\n,EURUSD,call,5\nativo,x\n" + std::string(kEpoch) + ",B,put,10\n" + kEpoch + ",B,sideways,10\n" + good,
            1 },
        // A row of a direction the broker does not know is skipped: the rows after it are read.
        { "a direction that is neither call nor put", good + "1781078800,B,sideways,5\n" + good, 2 },
        { "a direction with a blank", good + "1781078800,B, put,5\n" + good, 2 },
        { "an empty direction", good + "1781078800,B,,5\n" + good, 2 },
        { "directions in any letter case", good + std::string(kEpoch) + ",EURUSD,Put,1\n" + kEpoch + ",EURUSD,pUT,5\n",
            3 },
    };
    for (const auto& [name, content, count] : cases) {
        const auto result = geralista_mt4(write(content));
        EXPECT_EQ(result.size(), count) << name;
        for (const auto& r : result) {
            // The rows meant to be left out name asset B, so a count that is right by chance with
            // the wrong row in it still fails.
            EXPECT_EQ(r->par, "EURUSD") << name;
        }
    }
    // A missing file gives an empty vector here, where the ";" reader gives no value at all.
    EXPECT_TRUE(geralista_mt4(dir / "missing.txt").empty());
}

// Every line a reading leaves out, or that refuses a ";" list, by its number
// (as an editor counts them: quoted line ends included) and why.
TEST(ListReading, EachLineLeftOutOrRefusingTheListSaysWhichAndWhy)
{
    // No file is involved from here on: both readers take the text itself, but the ";" one still
    // needs the clock to place the day.
    FakeClockScope clock(kToday);
    const std::string good = std::string(kEpoch) + ",EURUSD,call,5\n";
    struct Case
    {
        const char* name;
        // Picks the reader: true for the epoch layout, false for the ";" one.
        bool mt4;
        std::string content;
        std::size_t kept;
        // Line numbers with their reasons, in the order of the file.
        std::vector<std::pair<int, std::string>> dropped;
        // Set for a refused ";" list alone. The epoch reader reports the row that stopped it among
        // the dropped lines, so its cases leave this empty.
        std::optional<std::pair<int, std::string>> refused = std::nullopt;
        // Used by the ";" reader alone; the case of the 31st sets it because June has 30 days.
        int dia = 12;
    };
    const std::vector<Case> cases {
        { "an expiration not allowed", false, "08:05;EURUSD;PUT;5\n08:06;EURUSD;PUT;7\n\n08:07;EURUSD;CALL;10\n", 1,
            { { 2, "expiração 7 fora das permitidas (1, 2, 3, 4, 5, 15, 30 ou 60)" },
                { 4, "expiração 10 fora das permitidas (1, 2, 3, 4, 5, 15, 30 ou 60)" } } },
        { "headers and blank lines are no signals", false, "Moeda;Dia;Hora;Dir;Exp\n\n;;;;\n08:05;EURUSD;PUT;5\n", 1,
            {} },
        { "a quoted line end counts as a line", false, "08:05;\"EUR\nUSD\";PUT;5\n08:06;EURUSD;PUT;7\n", 1,
            { { 3, "expiração 7 fora das permitidas (1, 2, 3, 4, 5, 15, 30 ou 60)" } } },
        { "a direction not known", false, "08:05;EURUSD;PUT;5\n08:06;EURUSD;BUY;5\n", 0, {},
            std::pair { 2, std::string("direção 'BUY' desconhecida (use CALL ou PUT)") } },
        { "an expiration in words", false, "08:05;EURUSD;PUT;7\n08:06;EURUSD;PUT;cinco\n", 0, {},
            std::pair { 2, std::string("expiração 'cinco' não é um número inteiro") } },
        { "a time-first line short of a field", false, "08:05;EURUSD;PUT\n", 0, {},
            std::pair { 1, std::string("faltam campos") } },
        { "an asset-first line short of a field", false, "\n\nEURUSD;12;08:05;PUT\n", 0, {},
            std::pair { 3, std::string("faltam campos") } },
        { "an hour out of range", false, "08:05;EURUSD;PUT;5\r\n24:05;EURUSD;PUT;5\r\n", 0, {},
            std::pair { 2, std::string("horário '24:05' inválido") } },
        { "a one-field line with a bad date", false, "2026-13-04 09:30:00 EURUSD call x TM5\n", 0, {},
            std::pair { 1, std::string("data '2026-13-04' inválida") } },
        { "a one-field line short of a part", false, "2026-03-04 09:30:00 EURUSD call TM5\n", 0, {},
            std::pair { 1, std::string("faltam partes (data hora ativo direção _ TMn)") } },
        { "bytes that are not UTF-8", false, "08:05;EURUSD;PUT;5\n08:06;EUR\xFFUSD;PUT;5\n", 0, {},
            std::pair { 2, std::string("texto fora de UTF-8") } },
        { "a long field is cut", false, "08:05;EURUSD;" + std::string(60, 'X') + ";5\n", 0, {},
            std::pair { 1, "direção '" + std::string(40, 'X') + "...' desconhecida (use CALL ou PUT)" } },
        { "a chosen day the month lacks", false, "08:05;EURUSD;PUT;5\n", 0, {},
            std::pair { 1, std::string("o dia 31 não existe no mês do sinal") }, 31 },

        { "mt4: a direction not known is skipped and the rest read", true,
            good + "1781078800,B,sideways,5\n" + good + "1781078900,C,call,7\n" + good, 3,
            { { 2, "direção 'sideways' desconhecida (use CALL ou PUT)" },
                { 4, "expiração 7 fora das permitidas (1, 2, 3, 4, 5, 15, 30 ou 60)" } } },
        { "mt4: a row short of a field stops the reading", true, good + "1781078800,B,put\n" + good, 1,
            { { 2, "faltam campos; a leitura parou nesta linha" } } },
        { "mt4: an epoch that is not a number stops the reading", true,
            "tempo,ativo,dir,exp\n" + good + "agora,B,put,5\n", 1,
            { { 3, "horário 'agora' não é um instante em segundos; a leitura parou nesta linha" } } },
        { "mt4: text that does not decode stops the reading", true,
            good + "1781078700,A,call,1\n1781078800,B\xFF,put,5\n", 2,
            { { 3, "texto fora de UTF-8; a leitura parou nesta linha" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ListReading reading = c.mt4 ? read_list_mt4(c.content) : read_list_standard(c.content, c.dia);
        EXPECT_EQ(reading.records.size(), c.kept);
        std::vector<std::pair<int, std::string>> dropped;
        for (const ListLine& line : reading.dropped) {
            dropped.emplace_back(line.line, line.reason);
        }
        EXPECT_EQ(dropped, c.dropped);
        // Must stop the case when they disagree, because the checks below read both values.
        ASSERT_EQ(reading.refused.has_value(), c.refused.has_value());
        if (c.refused) {
            EXPECT_EQ(reading.refused->line, c.refused->first);
            EXPECT_EQ(reading.refused->reason, c.refused->second);
        }
    }
    // Each record knows the line it came from, whatever the sorting did.
    const ListReading sorted = read_list_standard("08:07;EURUSD;PUT;5\n08:05;GBPUSD;CALL;5\n", 12);
    ASSERT_EQ(sorted.records.size(), 2u);
    // The 08:05 signal is on the second line but sorts first, so its place in the result no longer
    // tells where it came from; `linha` does.
    EXPECT_EQ(sorted.records[0]->par, "GBPUSD");
    EXPECT_EQ(sorted.records[0]->linha, 2);
    EXPECT_EQ(sorted.records[1]->linha, 1);
    // The run's loop reads again without building reasons.
    EXPECT_TRUE(read_list_mt4(good + "1781078800,B,sideways,5\n", false).dropped.empty());
}

TEST_F(GeralistaMt4, LeavesAPartialResultInFileOrderWithoutNumbers)
{
    // The third row lacks a field and stops the reading. Sorting and numbering come after a
    // complete reading, so they do not happen: B at 08:06:40 stays ahead of A at 08:05:00.
    const auto result = geralista_mt4(write("1781078800,B,put,5\n1781078700,A,call,5\n1781078900,C,put\n"));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0]->par, "B");
    EXPECT_EQ(result[1]->par, "A");
    // An unset number is how a record from a cut-short reading can be told from one of a complete
    // list, whose numbers start at 0.
    EXPECT_FALSE(result[0]->number.has_value());
    EXPECT_FALSE(result[1]->number.has_value());
}

// The run's loop looks at the list four times a second; each step changes the
// file (or not) and says what the next look gives: nothing while the file is
// as it was, else the assets of the whole list read again.
TEST_F(GeralistaMt4, ReadsTheFileAgainOnlyOnceItChanged)
{
    const auto file = dir / "lista_mt4.txt";
    const auto line = [](const char* par) { return std::string(kEpoch) + "," + par + ",call,5\n"; };
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next look.
    const auto append = [&](const std::string& text) { std::ofstream(file, std::ios::app) << text; };
    struct Step
    {
        const char* name;
        std::function<void()> change;
        // No value means that the file was not read again; an empty vector means that it was
        // looked at and held no signals.
        std::optional<std::vector<std::string>> pars;
    };
    // The steps build on each other and have to run in this order. The half-written row has three
    // fields, so it stops the reading and EURUSD alone remains; once "t,5" arrives, the row is
    // whole and the entire list is returned, not just the new row. A missing file gives an empty
    // list at every look, not "unchanged", so the caller does not go on with signals that are
    // gone.
    const std::vector<Step> steps {
        { "first look", [&] { TempDir::write(file, line("EURUSD")); }, std::vector<std::string> { "EURUSD" } },
        { "unchanged", [] {}, std::nullopt },
        { "still unchanged", [] {}, std::nullopt },
        { "a line half written", [&] { append("1781078800,GBPUSD,pu"); }, std::vector<std::string> { "EURUSD" } },
        { "the line completed", [&] { append("t,5\n"); }, std::vector<std::string> { "EURUSD", "GBPUSD" } },
        { "unchanged after the append", [] {}, std::nullopt },
        { "rewritten with another line", [&] { TempDir::write(file, line("USDJPY-OTC")); },
            std::vector<std::string> { "USDJPY-OTC" } },
        { "rewritten to the same size a tick later",
            [&] {
                // AUDCAD-OTC is as long as USDJPY-OTC, so the size does not change and the write
                // time alone has to reveal the new content. It is set one second ahead by hand
                // because two quick writes may get the same time on a coarse file system.
                const auto before = std::filesystem::last_write_time(file);
                TempDir::write(file, line("AUDCAD-OTC"));
                std::filesystem::last_write_time(file, before + std::chrono::seconds(1));
            },
            std::vector<std::string> { "AUDCAD-OTC" } },
        { "removed", [&] { std::filesystem::remove(file); }, std::vector<std::string> {} },
        { "still missing", [] {}, std::vector<std::string> {} },
        { "back again", [&] { TempDir::write(file, line("EURUSD")); }, std::vector<std::string> { "EURUSD" } },
    };
    // One object serves all the steps, since it has to remember how the file looked last time. It
    // is made before the file exists; the first step writes it.
    Mt4ListFile list(file);
    for (const Step& step : steps) {
        step.change();
        const auto read = list.read_if_changed();
        std::optional<std::vector<std::string>> pars;
        if (read) {
            // Gives `pars` an empty vector before filling it, so a reading without records stays
            // distinct from no reading.
            pars.emplace();
            for (const auto& r : *read) {
                pars->push_back(r->par);
            }
        }
        EXPECT_EQ(pars, step.pars) << step.name;
    }
}

} // namespace
} // namespace robo
