/*
 * Converts between doubles or 64-bit integers and their text, without using the locale. Printing
 * and rounding both start from the characters std::to_chars writes: py_repr rearranges the
 * shortest digits, and py_round prints at a fixed precision and reads the result back. The parsers
 * check the whole text against their own grammar before std::from_chars computes the value, so a
 * partly numeric text is refused rather than cut short. The functions share no state.
 */
#include "util/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace robo {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// NaN is tested first because every ordering comparison with it is false, so the sign test alone
// would name it "inf".
std::string nonFinite(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    return value < 0 ? "-inf" : "inf";
}

} // namespace

std::string py_repr(double value)
{
    if (!std::isfinite(value)) {
        return nonFinite(value);
    }
    // Shortest round-trip digits in scientific form: [-]d[.ddd]e±XX.
    char buf[64];
    // The result code needs no check: a shortest form has at most 17 digits, so sign, point and
    // exponent fit well within 64 characters.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);

    const bool negative = sci.front() == '-';
    if (negative) {
        sci.erase(0, 1);
    }
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    const int exponent = std::stoi(sci.substr(ePos + 1));
    // Without the point, `digits` is the bare significand and `exponent` places the point after
    // its first digit: 1234.5 comes as 1.2345e+03, giving "12345" and 3.
    if (const auto dot = digits.find('.'); dot != std::string::npos) {
        digits.erase(dot, 1);
    }

    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        // Zeros fill the gap after the point: 0.00015 has digits "15" and exponent -4, so three
        // zeros go in before them.
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            // The integer part takes exponent + 1 digits. For 200.0 the digits are "2" and intLen
            // is 3, so two zeros are added, then ".0"; for 1234.5 intLen is 4 and the point falls
            // before the "5".
            const auto intLen = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= intLen) {
                out += digits;
                out.append(intLen - digits.size(), '0');
                out += ".0";
            } else {
                out += digits.substr(0, intLen);
                out += '.';
                out += digits.substr(intLen);
            }
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int absExp = exponent < 0 ? -exponent : exponent;
    // The exponent has at least two digits, so 1e-05 and not 1e-5.
    if (absExp < 10) {
        out += '0';
    }
    out += std::to_string(absExp);
    return out;
}

double py_round(double value, int ndigits)
{
    if (!std::isfinite(value) || ndigits < 0 || ndigits > 300) {
        return value;
    }
    // to_chars with a precision rounds the exact binary value correctly, ties
    // to even, which is what the program's rounding does.
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, ndigits);
    // The text outgrows the buffer only when the integer part has over 200 digits. A double that
    // large has no fraction, so returning it unchanged is already the rounded value.
    if (res.ec != std::errc {}) {
        return value;
    }
    double rounded = 0.0;
    std::from_chars(buf, res.ptr, rounded);
    // A value that rounds to zero keeps its sign: -0.001 at two decimals gives -0.0.
    if (rounded == 0.0) {
        return std::copysign(0.0, value);
    }
    return rounded;
}

std::optional<double> parse_decimal(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and a
    // lone sign do not.
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t expDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++expDigits;
        }
        // An exponent mark must be followed by digits; from_chars alone would read "1e" as 1 and
        // stop before the "e".
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // from_chars refuses a leading '+', which the grammar allows.
    std::string_view body = text.front() == '+' ? text.substr(1) : text;
    double value = 0.0;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, as a float
        // conversion of the same text would.
        const bool negative = text.front() == '-';
        const auto e = body.find_first_of("eE");
        const bool bigExponent = e != std::string_view::npos && body[e + 1] != '-';
        if (bigExponent) {
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
        return negative ? -0.0 : 0.0;
    }
    if (res.ec != std::errc {} || res.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return value;
}

// Truncates before the range test, so -2.7 gives -2. The lower bound itself is accepted, since
// -2^63 is a valid 64-bit value.
std::optional<std::int64_t> whole_part(double value)
{
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double whole = std::trunc(value);
    // 2^63 is exact in a double; anything at or beyond it does not fit.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int64_t> parse_whole(std::string_view text)
{
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        body.remove_prefix(1);
    }
    // Also refuses an empty text and a lone sign, which makes text.front() below valid, and a
    // second sign: "+-5" would otherwise lose its plus and be read as -5.
    if (!is_ascii_digits(body)) {
        return std::nullopt;
    }
    // A minus stays on for from_chars, so the lowest 64-bit value, whose magnitude alone would not
    // fit, can still be read.
    std::string_view forChars = text.front() == '+' ? text.substr(1) : text;
    std::int64_t value = 0;
    const auto res = std::from_chars(forChars.data(), forChars.data() + forChars.size(), value);
    if (res.ec != std::errc {} || res.ptr != forChars.data() + forChars.size()) {
        return std::nullopt;
    }
    return value;
}

bool is_ascii_digits(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

} // namespace robo
