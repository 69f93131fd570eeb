/*
 * Turns text fields into integers and clock times, reporting unreadable text as an empty optional;
 * clock_time() relies on to_whole_number() for its parts.
 */
#include "modulos/WholeNumber.h"

#include "util/Text.h"

#include <limits>
#include <string>
#include <vector>

namespace robo {

std::optional<long long> to_whole_number(std::string_view text)
{
    const std::string trimmed = trim(text);
    std::string_view digits = trimmed;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    constexpr long long kMax = std::numeric_limits<long long>::max();
    long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        // Tested before multiplying, as signed overflow is undefined. At 922337203685477580 a
        // further 7 still fits exactly and an 8 saturates; later digits keep the maximum, while a
        // later non-digit still rejects the text.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<std::chrono::minutes> clock_time(std::string_view text)
{
    // "09:30:15" gives 570 minutes, the third part being ignored.
    const std::vector<std::string> parts = split(text, ":");
    if (parts.size() < 2) {
        return std::nullopt;
    }
    const auto hour = to_whole_number(parts[0]);
    const auto minute = to_whole_number(parts[1]);
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) {
        return std::nullopt;
    }
    return std::chrono::hours { *hour } + std::chrono::minutes { *minute };
}

} // namespace robo
