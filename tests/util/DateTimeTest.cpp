#include "util/DateTime.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

namespace robo {
namespace {

TEST(StrToDatetime, ParsesOneOrTwoDigitFieldsAndFourDigitYears)
{
    const auto expected = make_datetime(2099, 10, 5, 9, 5, 0);
    EXPECT_EQ(str_to_datetime("09:05:00 05/10/2099"), expected);
    EXPECT_EQ(str_to_datetime("9:5:0 5/10/2099"), expected);
    EXPECT_EQ(str_to_datetime("29/02/2024", "%d/%m/%Y"), make_datetime(2024, 2, 29));
}

TEST(StrToDatetime, RefusesTextsThatDoNotNameARealTime)
{
    for (const char* bad : { "24:00:00 05/10/2099", "10:10:00 31/02/2099", "10:10 05/10/2099", "10:10:00 05/10/99",
             "10:60:00 05/10/2099", "10:10:00 29/02/2023", "10:10:00 05/13/2099", "10:10:00 00/10/2099",
             "10:10:00 05/10/2099 ", "", "100:10:00 05/10/2099", "10:10:00 05/10/0000" }) {
        EXPECT_THROW(str_to_datetime(bad), DateTimeParseError) << bad;
        EXPECT_FALSE(parse_datetime(bad).has_value()) << bad;
    }
}

TEST(FormatDatetime, WritesZeroPaddedFields)
{
    const auto t = make_datetime(2024, 3, 7, 8, 5, 9);
    EXPECT_EQ(format_datetime(t), "08:05:09 07/03/2024");
    EXPECT_EQ(format_datetime(t, "%d-%m-%y"), "07-03-24");
    EXPECT_EQ(format_datetime(t + std::chrono::microseconds { 1500 }, "%S.%f"), "09.001500");
    EXPECT_EQ(format_datetime(floor_to_minute(t)), "08:05:00 07/03/2024");
    EXPECT_THROW(format_datetime(t, "%Q"), std::invalid_argument);
}

TEST(LocalTime, RoundTripsThroughTheEpochAndTheClock)
{
    const auto t = make_datetime(2026, 12, 17, 11, 30, 0);
    EXPECT_EQ(local_from_epoch(epoch_from_local(t)), t);
    test::FakeClockScope scope(t);
    EXPECT_EQ(local_now(), t);
    scope.clock().sleep_for(std::chrono::seconds(90));
    EXPECT_EQ(local_now(), t + std::chrono::seconds(90));
}

// The zone of the process for one test; the suite's own (UTC) comes back after.
class ZoneScope
{
public:
    explicit ZoneScope(const char* zone)
    {
        const char* previous = std::getenv("TZ");
        m_previous = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        m_previous ? setenv("TZ", m_previous->c_str(), 1) : unsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::optional<std::string> m_previous;
};

// What the C library's mktime makes of the wall time `when` shows, read back from its text.
double mktimeEpoch(LocalDateTime when)
{
    std::tm tm {};
    std::istringstream(format_datetime(when, "%Y-%m-%d %H:%M:%S")) >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

// Conversions away from an offset change skip the C library's mktime and reuse
// what they found before; every one, the local times that a change skips or
// repeats included, must still give what mktime gives, whichever way the times
// run. Offset changes of daylight saving (a half-hour one too), a zone that
// skipped a whole day, and a zone that never changes.
TEST(LocalTime, EpochFromLocalAgreesWithMktimeAcrossOffsetChanges)
{
    struct Change
    {
        const char* zone;
        LocalDateTime day;
    };
    const Change changes[] = {
        { "America/Sao_Paulo", make_datetime(2018, 11, 4) },
        { "America/Sao_Paulo", make_datetime(2019, 2, 16) },
        { "America/New_York", make_datetime(2026, 3, 8) },
        { "America/New_York", make_datetime(2026, 11, 1) },
        { "Australia/Lord_Howe", make_datetime(2026, 4, 5) },
        { "Pacific/Apia", make_datetime(2011, 12, 30) },
        { "UTC", make_datetime(2026, 12, 17) },
    };
    using namespace std::chrono_literals;
    for (const Change& change : changes) {
        const ZoneScope zone(change.zone);
        const LocalDateTime first = change.day - std::chrono::days(3);
        const LocalDateTime last = change.day + std::chrono::days(3);
        // Steps of 7 minutes 30 seconds meet every quarter hour.
        for (LocalDateTime t = first; t <= last; t += 450s) {
            ASSERT_EQ(epoch_from_local(t), mktimeEpoch(t)) << change.zone << " " << format_datetime(t);
        }
        for (LocalDateTime t = last; t >= first; t -= 450s) {
            ASSERT_EQ(epoch_from_local(t), mktimeEpoch(t)) << change.zone << " " << format_datetime(t);
        }
    }
}

// Moments outside the calendar are reported, never turned into a made-up date.
TEST(LocalTime, ConversionsOutsideTheCalendarReportFailure)
{
    for (const double seconds : { 1e17, -1e17, 1e20, 1e300, std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() }) {
        SCOPED_TRACE(seconds);
        EXPECT_THROW(local_from_epoch(seconds), DateTimeRangeError);
    }
    const LocalDateTime farAhead = make_datetime(9999, 12, 31) + std::chrono::days(2);
    const LocalDateTime wrapped { std::chrono::microseconds(std::numeric_limits<std::int64_t>::max()) };
    for (const LocalDateTime when : { farAhead, wrapped }) {
        EXPECT_THROW(format_datetime(when), DateTimeRangeError);
        EXPECT_THROW(epoch_from_local(when), DateTimeRangeError);
    }
    // The edges of the calendar still convert.
    EXPECT_EQ(format_datetime(make_datetime(9999, 12, 30, 23, 59, 59)), "23:59:59 30/12/9999");
    EXPECT_EQ(format_datetime(local_from_epoch(epoch_from_local(make_datetime(1, 1, 3)))), "00:00:00 03/01/0001");
}

} // namespace
} // namespace robo
