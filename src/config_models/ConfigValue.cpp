/*
 * Gives option text a kind (flag, whole number, real number or text) and converts it back to text
 * or to numbers. from_text tries the kinds in a fixed order and the first match wins. Truth and
 * equality build on the numeric conversions, so a flag equals the number 1 or 0.
 */
#include "config_models/ConfigValue.h"

#include "util/Numbers.h"
#include "util/Text.h"

#include <cmath>
#include <limits>

namespace robo {

ConfigValue ConfigValue::from_text(std::string_view text)
{
    if (text.empty() || text == "''") {
        return ConfigValue(std::string {});
    }
    const std::string lower = to_lower(text);
    if (lower == "true" || lower == "false") {
        return ConfigValue(lower == "true");
    }
    if (is_ascii_digits(text)) {
        // Digits beyond 64 bits fall through to the floating-point rule,
        // which keeps the magnitude instead of wrapping around.
        if (const auto whole = parse_whole(text)) {
            return ConfigValue(*whole);
        }
    }
    // Words such as "nan" and "inf" stop here and stay text instead of reaching the decimal
    // parser.
    if (is_alpha(text)) {
        return ConfigValue(std::string(text));
    }
    if (const auto real = parse_decimal(text)) {
        return ConfigValue(*real);
    }
    return ConfigValue(std::string(text));
}

std::string ConfigValue::str() const
{
    if (const auto* flag = std::get_if<bool>(&m_value)) {
        return *flag ? "True" : "False";
    }
    if (const auto* whole = std::get_if<std::int64_t>(&m_value)) {
        return std::to_string(*whole);
    }
    if (const auto* real = std::get_if<double>(&m_value)) {
        return py_repr(*real);
    }
    return std::get<std::string>(m_value);
}

std::optional<double> ConfigValue::to_double() const
{
    if (const auto* flag = std::get_if<bool>(&m_value)) {
        return *flag ? 1.0 : 0.0;
    }
    if (const auto* whole = std::get_if<std::int64_t>(&m_value)) {
        return static_cast<double>(*whole);
    }
    if (const auto* real = std::get_if<double>(&m_value)) {
        return *real;
    }
    return parse_decimal(trim(std::get<std::string>(m_value)));
}

std::optional<std::int64_t> ConfigValue::to_int() const
{
    if (const auto* flag = std::get_if<bool>(&m_value)) {
        return *flag ? 1 : 0;
    }
    if (const auto* whole = std::get_if<std::int64_t>(&m_value)) {
        return *whole;
    }
    if (const auto* real = std::get_if<double>(&m_value)) {
        // Out-of-range and non-finite values have no whole-number reading.
        constexpr double limit = 9223372036854775808.0; // 2^63
        // The upper bound is excluded because 2^63 is one past the largest 64-bit integer, while
        // -2^63 still fits. Converting a value beyond them would be undefined.
        if (!std::isfinite(*real) || *real >= limit || *real < -limit) {
            return std::nullopt;
        }
        // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(std::trunc(*real));
    }
    return parse_whole(trim(std::get<std::string>(m_value)));
}

bool ConfigValue::truthy() const
{
    if (const auto* text = std::get_if<std::string>(&m_value)) {
        // Only emptiness counts for text, so the strings "0" and "False" are true.
        return !text->empty();
    }
    return *to_double() != 0.0;
}

bool operator==(const ConfigValue& a, const ConfigValue& b)
{
    // Text equals only text, so "1" and 1 differ. Past this test both sides are flags or numbers,
    // for which the conversions used below yield a value.
    if (a.is_text() || b.is_text()) {
        return a.is_text() && b.is_text() && std::get<std::string>(a.m_value) == std::get<std::string>(b.m_value);
    }
    if (a.is_double() || b.is_double()) {
        return *a.to_double() == *b.to_double();
    }
    // Comparing as integers keeps 2^53 and 2^53 + 1 apart, which a double could not.
    return *a.to_int() == *b.to_int();
}

} // namespace robo
