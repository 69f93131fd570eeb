#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace robo {

// The shortest text that reads back as the same double, laid out the way the
// program shows numbers: fixed notation for exponents from -4 to 15, with ".0"
// on whole values (200.0), otherwise d.ddde±XX (1e-05, 1.5e+16).
std::string py_repr(double value);

// Rounds the exact binary value to `ndigits` decimals, ties to even:
// 2.675 -> 2.67 (its binary value lies below the tie), 0.125 -> 0.12.
double py_round(double value, int ndigits);

inline double round2(double value)
{
    return py_round(value, 2);
}

// Strict grammars, ASCII only, no blanks, no hex, no inf/nan:
// a decimal number is an optional sign, digits with an optional decimal point
// (at least one digit in all) and an optional exponent;
std::optional<double> parse_decimal(std::string_view text);
// a whole number is an optional sign followed by decimal digits; values that
// do not fit in 64 bits are refused.
std::optional<std::int64_t> parse_whole(std::string_view text);

// The whole part of `value` (toward zero) when it is finite and fits in 64 bits;
// nullopt otherwise. The one way a number from outside becomes an integer: a
// plain cast of a double out of range is undefined behaviour.
std::optional<std::int64_t> whole_part(double value);

bool is_ascii_digits(std::string_view text);

} // namespace robo
