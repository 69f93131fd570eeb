#pragma once

#include "util/Numbers.h"

#include <cstdint>
#include <string>
#include <variant>

namespace robo {

// A number that remembers whether it is whole or floating-point, because the
// program shows the two differently: a profit born as the integer 0 reads "0",
// one computed from money reads "0.0".
class Number
{
public:
    constexpr Number() = default;
    constexpr Number(std::int64_t whole)
        : m_value(whole)
    {
    }
    constexpr Number(int whole)
        : m_value(std::int64_t { whole })
    {
    }
    constexpr Number(double real)
        : m_value(real)
    {
    }

    constexpr bool is_int() const { return std::holds_alternative<std::int64_t>(m_value); }
    constexpr double as_double() const
    {
        return is_int() ? static_cast<double>(std::get<std::int64_t>(m_value)) : std::get<double>(m_value);
    }
    std::string str() const
    {
        return is_int() ? std::to_string(std::get<std::int64_t>(m_value)) : py_repr(std::get<double>(m_value));
    }

    // Numeric equality, as 0 == 0.0.
    friend constexpr bool operator==(const Number& a, const Number& b) { return a.as_double() == b.as_double(); }

private:
    std::variant<std::int64_t, double> m_value { std::int64_t { 0 } };
};

} // namespace robo
