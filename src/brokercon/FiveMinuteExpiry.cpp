/*
 * Turns a clock text into minutes up to a five-minute mark, using only the last minute digit and
 * the seconds.
 */
#include "brokercon/FiveMinuteExpiry.h"

#include "util/Numbers.h"
#include "util/Text.h"

#include <stdexcept>
#include <string>

namespace robo {

int five_minute_duration(std::string_view broker_time)
{
    const auto fields = split(broker_time, ":");
    if (fields.size() != 3 || fields[1].size() != 2 || !is_ascii_digits(fields[1]) || !is_ascii_digits(fields[2])) {
        throw std::invalid_argument("broker time not in %H:%M:%S form: " + std::string(broker_time));
    }
    const int lastMinuteDigit = fields[1][1] - '0';
    const auto second = parse_whole(fields[2]).value_or(0);
    const int step = lastMinuteDigit % 5;
    // 10:07:20 has step 2 and gives 3, 10:07:40 gives 2, and at 10:09:40 the 0 becomes 5.
    const int duration = second < 30 ? 5 - step : 4 - step;
    return duration == 0 ? 5 : duration;
}

} // namespace robo
