#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace robo {

// A list field read as an integer: surrounding white space, an optional sign
// and decimal digits, nothing else. Values beyond 64 bits saturate instead of
// failing, so a huge expiration is merely "not allowed" rather than unreadable.
std::optional<long long> to_whole_number(std::string_view text);

// The time since midnight of the first two ":"-separated parts, when both are
// whole numbers that make a clock time (hours 0-23, minutes 0-59).
std::optional<std::chrono::minutes> clock_time(std::string_view text);

} // namespace robo
