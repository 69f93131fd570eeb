#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace robo {

// One option of the configuration: a flag, a whole number, a floating-point
// number or a text. The kind comes from the option's text in "Config.ini" (see
// from_text), so the same option may hold different kinds in different files;
// readers convert with the to_* helpers instead of assuming a kind.
class ConfigValue
{
public:
    using Variant = std::variant<bool, std::int64_t, double, std::string>;

    ConfigValue()
        : m_value(std::string {})
    {
    }
    ConfigValue(bool flag)
        : m_value(flag)
    {
    }
    ConfigValue(std::int64_t whole)
        : m_value(whole)
    {
    }
    ConfigValue(int whole)
        : m_value(std::int64_t { whole })
    {
    }
    ConfigValue(double real)
        : m_value(real)
    {
    }
    ConfigValue(std::string text)
        : m_value(std::move(text))
    {
    }
    ConfigValue(const char* text)
        : m_value(std::string(text))
    {
    }

    // Types an option text that is already trimmed; the first rule that
    // applies wins: "" and '' give an empty text; true/false in any case give
    // a flag; ASCII digits only give a whole number; letters only give a text;
    // a plain decimal number gives a floating-point number; anything else is
    // kept as text.
    static ConfigValue from_text(std::string_view text);

    bool is_bool() const { return std::holds_alternative<bool>(m_value); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(m_value); }
    bool is_double() const { return std::holds_alternative<double>(m_value); }
    bool is_text() const { return std::holds_alternative<std::string>(m_value); }

    // The text as "Config.ini" holds it and as the window shows it:
    // True/False, decimal digits, the shortest round-trip float (200.0), or
    // the text itself.
    std::string str() const;

    // Conversions as a reader of the record expects them: flags count as 0
    // and 1, a float converts to a whole number by truncation, a text must be
    // a plain decimal (or whole) number. No value when that fails.
    std::optional<double> to_double() const;
    std::optional<std::int64_t> to_int() const;
    // False for false, 0, 0.0 and the empty text.
    bool truthy() const;

    // Kind-aware equality where numbers compare by value (True == 1 == 1.0)
    // and texts only equal texts.
    friend bool operator==(const ConfigValue& a, const ConfigValue& b);

    const Variant& variant() const { return m_value; }

private:
    Variant m_value;
};

} // namespace robo
