/*
 * Renders values for log lines in a Python-like literal notation. LogValue holds a FacadeJson and
 * a tuple flag; str() prints a top-level text bare, while literal_text calls itself for nested
 * arrays and objects and passes their texts and keys through quoted_text. A Number enters through
 * to_json, which keeps whole and fractional values apart.
 */
#include "brokercon/LogValue.h"

#include "util/LogLine.h"
#include "util/Numbers.h"

#include <cstdint>

namespace robo {

namespace {

template <typename Items, typename Print> std::string joined(const Items& items, Print print)
{
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += print(item);
    }
    return out;
}

} // namespace

std::string quoted_text(std::string_view utf8)
{
    const bool hasSingle = utf8.find('\'') != std::string_view::npos;
    const bool hasDouble = utf8.find('"') != std::string_view::npos;
    const char quote = hasSingle && !hasDouble ? '"' : '\'';
    return quote + escaped_text(utf8, kOutsideTextLimit, quote) + quote;
}

std::string literal_text(const FacadeJson& value)
{
    switch (value.type()) {
    case FacadeJson::value_t::null:
    case FacadeJson::value_t::discarded:
        return "None";
    case FacadeJson::value_t::boolean:
        return value.get<bool>() ? "True" : "False";
    case FacadeJson::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    // Unsigned values have their own read, since one above the int64 maximum would come out
    // negative through the signed one.
    case FacadeJson::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case FacadeJson::value_t::number_float:
        return py_repr(value.get<double>());
    case FacadeJson::value_t::string:
        return quoted_text(value.get_ref<const std::string&>());
    case FacadeJson::value_t::array:
        return "[" + joined(value, [](const FacadeJson& item) { return literal_text(item); }) + "]";
    case FacadeJson::value_t::object:
        return "{" + joined(value.items(), [](const auto& entry) {
            return quoted_text(entry.key()) + ": " + literal_text(entry.value());
        }) + "}";
    case FacadeJson::value_t::binary:
        return "b''";
    }
    return "None";
}

FacadeJson to_json(const Number& number)
{
    if (number.is_int()) {
        // A whole number that parse_whole cannot take becomes 0 instead of raising an error.
        return FacadeJson(parse_whole(number.str()).value_or(0));
    }
    return FacadeJson(number.as_double());
}

LogValue::LogValue(const Number& number)
    : m_value(to_json(number))
{
}

LogValue LogValue::tuple(std::vector<FacadeJson> items)
{
    LogValue value(FacadeJson(std::move(items)));
    // The JSON value is a plain array either way, so without this flag str() would print it in
    // square brackets.
    value.m_isTuple = true;
    return value;
}

std::string LogValue::str() const
{
    if (m_isTuple) {
        const std::string inner = joined(m_value, [](const FacadeJson& item) { return literal_text(item); });
        // One item keeps a trailing comma, as in (5,), while two give (87, 85) and none gives ().
        return "(" + inner + (m_value.size() == 1 ? ",)" : ")");
    }
    // Only a text standing alone is bare: abc prints as abc, but inside a list as ['abc'].
    if (m_value.is_string()) {
        return m_value.get<std::string>();
    }
    return literal_text(m_value);
}

} // namespace robo
