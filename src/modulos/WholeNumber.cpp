#include "modulos/WholeNumber.h"

#include "util/Text.h"

#include <limits>
#include <string>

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
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace robo
