#include "util/DateTime.h"

#include "util/Clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace robo {

namespace {

using namespace std::chrono;

struct Fields
{
    int year = 1900;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads between minDigits and maxDigits ASCII digits, greedily.
bool readNumber(std::string_view text, std::size_t& pos, int minDigits, int maxDigits, int& out)
{
    int value = 0;
    int count = 0;
    while (count < maxDigits && pos < text.size() && isDigit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    if (count < minDigits) {
        return false;
    }
    out = value;
    return true;
}

bool validDate(const Fields& f)
{
    if (f.year < 1 || f.month < 1 || f.month > 12 || f.day < 1) {
        return false;
    }
    const year_month_day ymd { year { f.year }, month { static_cast<unsigned>(f.month) },
        day { static_cast<unsigned>(f.day) } };
    return ymd.ok() && f.hour >= 0 && f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0
        && f.second <= 59;
}

LocalDateTime toLocal(const Fields& f)
{
    const year_month_day ymd { year { f.year }, month { static_cast<unsigned>(f.month) },
        day { static_cast<unsigned>(f.day) } };
    const local_days days { ymd };
    return LocalDateTime { days.time_since_epoch() } + hours { f.hour } + minutes { f.minute } + seconds { f.second };
}

std::tm toTm(LocalDateTime when)
{
    const auto days = floor<std::chrono::days>(when);
    const year_month_day ymd { days };
    const hh_mm_ss<microseconds> tod { when - days };
    std::tm tm {};
    tm.tm_year = static_cast<int>(ymd.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    tm.tm_hour = static_cast<int>(tod.hours().count());
    tm.tm_min = static_cast<int>(tod.minutes().count());
    tm.tm_sec = static_cast<int>(tod.seconds().count());
    tm.tm_isdst = -1;
    return tm;
}

// The zone's offset from UTC at `t`, as the C library last loaded the zone.
std::optional<long> utcOffsetAt(std::time_t t)
{
    std::tm tm {};
    if (localtime_r(&t, &tm) == nullptr) {
        return std::nullopt;
    }
    return tm.tm_gmtoff;
}

// Where this thread last found the zone keeping one offset: two days on either
// side of `centre`, for the TZ setting of then.
struct SteadyOffset
{
    bool known = false;
    bool zoneSet = false;
    std::string zone;
    std::time_t centre = 0;
    long offset = 0;

    bool sameZone(const char* tz) const { return zoneSet == (tz != nullptr) && (!tz || zone == tz); }
};

constexpr std::time_t kDay = 24 * 60 * 60;

// The one moment whose local time is `when`, found with localtime_r when the
// zone keeps one offset for two days on either side (mktime gives that same
// moment then); nullopt near an offset change, where mktime's own choice is
// kept. With TZ unset every mktime call looks the zone file up again under the
// C library's global time zone lock, and so does localtime_r under the same
// lock, so an order's expiry, which converts some fifty marks, would make many
// workers converting at once queue behind each other: the offset found is
// kept per thread, and later conversions within a day of it are arithmetic.
std::optional<std::time_t> unambiguousEpoch(local_seconds when)
{
    thread_local SteadyOffset steady;
    const char* tz = std::getenv("TZ");
    const std::time_t asUtc = when.time_since_epoch().count();
    if (steady.known && steady.sameZone(tz)) {
        const std::time_t t = asUtc - steady.offset;
        if (t >= steady.centre - kDay && t <= steady.centre + kDay) {
            return t;
        }
    }
    const std::optional<long> offset = utcOffsetAt(asUtc);
    if (!offset) {
        return std::nullopt;
    }
    const std::time_t t = asUtc - *offset;
    for (const std::time_t probe : { t, t - 2 * kDay, t + 2 * kDay }) {
        if (utcOffsetAt(probe) != offset) {
            return std::nullopt;
        }
    }
    steady = SteadyOffset { true, tz != nullptr, tz ? tz : "", t, *offset };
    return t;
}

// Seconds since the epoch of 0001-01-01 and of 9999-12-31 23:59:59 UTC, with a
// day's margin for the zone's offset kept inside.
constexpr double kFirstEpoch = -62135596800.0 + kDay;
constexpr double kLastEpoch = 253402300799.0 - kDay;

bool inCalendar(const year_month_day& ymd)
{
    return ymd.ok() && ymd.year() >= year { 1 } && ymd.year() <= year { 9999 };
}

year_month_day checkedDate(LocalDateTime when)
{
    // Beyond this the day count would wrap the calendar's year field.
    constexpr auto kLimit = std::chrono::days { 3652059 };
    const auto days = floor<std::chrono::days>(when).time_since_epoch();
    const year_month_day ymd { local_days { days } };
    if (days < -kLimit || days > kLimit || !inCalendar(ymd)) {
        throw DateTimeRangeError("date-time outside years 1 to 9999");
    }
    return ymd;
}

void appendPadded(std::string& out, long long value, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, value);
    out += buf;
}

} // namespace

std::optional<LocalDateTime> parse_datetime(std::string_view text, std::string_view fmt)
{
    Fields f;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            if (pos >= text.size() || text[pos] != fmt[i]) {
                return std::nullopt;
            }
            ++pos;
            continue;
        }
        if (++i >= fmt.size()) {
            return std::nullopt;
        }
        bool ok = true;
        switch (fmt[i]) {
        case 'H':
            ok = readNumber(text, pos, 1, 2, f.hour);
            break;
        case 'M':
            ok = readNumber(text, pos, 1, 2, f.minute);
            break;
        case 'S':
            ok = readNumber(text, pos, 1, 2, f.second);
            break;
        case 'd':
            ok = readNumber(text, pos, 1, 2, f.day);
            break;
        case 'm':
            ok = readNumber(text, pos, 1, 2, f.month);
            break;
        case 'Y':
            ok = readNumber(text, pos, 4, 4, f.year);
            break;
        case '%':
            ok = pos < text.size() && text[pos++] == '%';
            break;
        default:
            return std::nullopt;
        }
        if (!ok) {
            return std::nullopt;
        }
    }
    if (pos != text.size() || !validDate(f)) {
        return std::nullopt;
    }
    return toLocal(f);
}

LocalDateTime str_to_datetime(std::string_view text, std::string_view fmt)
{
    if (auto parsed = parse_datetime(text, fmt)) {
        return *parsed;
    }
    throw DateTimeParseError("time data '" + std::string(text) + "' does not match format '" + std::string(fmt) + "'");
}

std::string format_datetime(LocalDateTime when, std::string_view fmt)
{
    const year_month_day ymd = checkedDate(when);
    const auto days = floor<std::chrono::days>(when);
    const hh_mm_ss<microseconds> tod { when - days };
    std::string out;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        if (++i >= fmt.size()) {
            throw std::invalid_argument("format ends with '%'");
        }
        switch (fmt[i]) {
        case 'H':
            appendPadded(out, tod.hours().count(), 2);
            break;
        case 'M':
            appendPadded(out, tod.minutes().count(), 2);
            break;
        case 'S':
            appendPadded(out, tod.seconds().count(), 2);
            break;
        case 'f':
            appendPadded(out, tod.subseconds().count(), 6);
            break;
        case 'd':
            appendPadded(out, static_cast<unsigned>(ymd.day()), 2);
            break;
        case 'm':
            appendPadded(out, static_cast<unsigned>(ymd.month()), 2);
            break;
        case 'Y':
            appendPadded(out, static_cast<int>(ymd.year()), 4);
            break;
        case 'y':
            appendPadded(out, static_cast<int>(ymd.year()) % 100, 2);
            break;
        case '%':
            out += '%';
            break;
        default:
            throw std::invalid_argument(std::string("unsupported conversion %") + fmt[i]);
        }
    }
    return out;
}

LocalDateTime make_datetime(int year, int month, int day, int hour, int minute, int second)
{
    const Fields f { year, month, day, hour, minute, second };
    if (!validDate(f)) {
        throw DateTimeParseError("invalid date-time");
    }
    return toLocal(f);
}

LocalDateTime local_from_epoch(double epoch_seconds)
{
    // Checked before the cast: a value past the range of time_t has no defined conversion.
    if (!(epoch_seconds >= kFirstEpoch && epoch_seconds <= kLastEpoch)) {
        throw DateTimeRangeError("epoch seconds outside years 1 to 9999");
    }
    const double whole = std::floor(epoch_seconds);
    const auto t = static_cast<std::time_t>(whole);
    std::tm tm {};
    if (localtime_r(&t, &tm) == nullptr) {
        throw DateTimeRangeError("the time zone cannot place these epoch seconds");
    }
    const Fields f { tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec };
    const auto micros = static_cast<long long>(std::llround((epoch_seconds - whole) * 1e6));
    return toLocal(f) + microseconds { micros };
}

double epoch_from_local(LocalDateTime when)
{
    checkedDate(when);
    std::optional<std::time_t> t = unambiguousEpoch(floor<seconds>(when));
    if (!t) {
        std::tm tm = toTm(when);
        t = std::mktime(&tm);
        // -1 is also one second before the epoch: only then is it a moment.
        if (*t == -1 && tm.tm_year != 69 && tm.tm_year != 70) {
            throw DateTimeRangeError("the time zone cannot place this date-time");
        }
    }
    const auto days = floor<std::chrono::days>(when);
    const hh_mm_ss<microseconds> tod { when - days };
    return static_cast<double>(*t) + static_cast<double>(tod.subseconds().count()) / 1e6;
}

LocalDateTime local_now()
{
    return local_from_epoch(Clock::instance().epoch_seconds());
}

LocalDateTime floor_to_minute(LocalDateTime when)
{
    return floor<minutes>(when);
}

} // namespace robo
