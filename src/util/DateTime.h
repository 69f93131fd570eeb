#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace robo {

// A local date-time without a time zone. Arithmetic on it is calendar
// arithmetic (adding 20 minutes never crosses a daylight-saving jump), which
// is how signal times and slot keys are compared.
using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;

// The time text of signal records and slot keys.
inline constexpr std::string_view kTimeFormat = "%H:%M:%S %d/%m/%Y";

class DateTimeParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Raised by a conversion whose moment has no calendar date in years 1 to 9999
// (or that the C library cannot place in the time zone).
class DateTimeRangeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Strict parse of `text` against `fmt`. %H, %M, %S, %d and %m take one or two
// digits, %Y four; every other format character must stand in the text as it
// is. Out-of-range fields and dates that do not exist are refused.
std::optional<LocalDateTime> parse_datetime(std::string_view text, std::string_view fmt = kTimeFormat);

// As parse_datetime, but refuses by throwing DateTimeParseError.
LocalDateTime str_to_datetime(std::string_view text, std::string_view fmt = kTimeFormat);

// Formats with the conversions %H %M %S %d %m %Y %y %f %% (a subset of
// strftime without locale effects). Other conversions throw std::invalid_argument;
// a moment outside years 1 to 9999 throws DateTimeRangeError.
std::string format_datetime(LocalDateTime when, std::string_view fmt = kTimeFormat);

LocalDateTime make_datetime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Conversions between local time and the epoch go through the C library's
// time zone (TZ), with daylight saving decided by the library. A moment
// outside years 1 to 9999, or one the library cannot convert, throws
// DateTimeRangeError: never a made-up date.
LocalDateTime local_from_epoch(double epoch_seconds);
double epoch_from_local(LocalDateTime when);

// The current local time, read through the process clock.
LocalDateTime local_now();

// The same moment with the seconds (and fractions) set to zero.
LocalDateTime floor_to_minute(LocalDateTime when);

} // namespace robo
