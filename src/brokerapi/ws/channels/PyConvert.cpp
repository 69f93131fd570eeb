/*
 * Converts JSON values to integers, floats, truth values and texts by Python's rules, so payloads
 * come out as Python code would build them. The text form is produced by two functions that call
 * each other, text_of for a value and repr for one inside a list or map, with a depth count to end
 * the recursion. Values without a suitable form raise ConversionError, whose message usually
 * includes the text form of the value.
 */
#include "brokerapi/ws/channels/PyConvert.h"

#include "brokerapi/BoundedJson.h"

#include "util/Numbers.h"
#include "util/Text.h"

#include <cmath>

namespace robo::brokerapi {

namespace {

std::string quoted(const std::string& text)
{
    // Single quotes are the default; double quotes are used only when the text has a single quote
    // and no double one, so it's becomes "it's". With both present, the single quotes are escaped.
    const char quote = text.find('\'') != std::string::npos && text.find('"') == std::string::npos ? '"' : '\'';
    std::string out(1, quote);
    for (const char c : text) {
        if (c == '\\' || c == quote)
            out += '\\';
        out += c;
    }
    out += quote;
    return out;
}

// Declared early because repr and text_of call each other.
std::string text_of(const Json& value, std::size_t depth);

std::string repr(const Json& value, std::size_t depth)
{
    // Only strings differ from text_of: inside a container they are quoted, while at the top level
    // py_str returns them bare.
    return value.is_string() ? quoted(value.get<std::string>()) : text_of(value, depth);
}

std::int64_t truncate(double real)
{
    // NaN and the infinities have no whole part, so they are refused before it is taken.
    if (!std::isfinite(real))
        throw ConversionError("cannot convert float " + py_repr(real) + " to integer");
    if (const auto whole = whole_part(real))
        return *whole;
    throw ConversionError("integer out of range: " + py_repr(real));
}

} // namespace

std::int64_t py_int(const Json& value)
{
    // This test also holds for unsigned values, which are stored differently and have to be read
    // by their own type.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                          : value.get<std::int64_t>();
    // The fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    if (value.is_number_float())
        return truncate(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        // Surrounding blanks are allowed, so " 42 " gives 42. Text that does not parse falls
        // through to the error below.
        const std::string text = trim(value.get<std::string>());
        if (const auto whole = parse_whole(text))
            return *whole;
    }
    throw ConversionError("invalid literal for int(): " + py_str(value));
}

double py_float(const Json& value)
{
    // Covers signed, unsigned and floating values; booleans are no numbers to the JSON library and
    // need their own branch.
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        const std::string text = trim(value.get<std::string>());
        if (const auto real = parse_decimal(text))
            return *real;
    }
    throw ConversionError("could not convert to float: " + py_str(value));
}

namespace {

// `depth` lists and maps enclose `value`: past the client's bound the text is
// refused, so a value built from outside input is never walked without an end.
std::string text_of(const Json& value, std::size_t depth)
{
    // Only lists and maps count towards the limit, so a plain value inside the deepest allowed
    // list still gets its text.
    if (value.is_structured() && depth >= kJsonDepthLimit)
        throw ConversionError("value nested too deep for a text form");
    switch (value.type()) {
    case Json::value_t::string:
        return value.get<std::string>();
    case Json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return py_repr(value.get<double>());
    case Json::value_t::boolean:
        return value.get<bool>() ? "True" : "False";
    case Json::value_t::null:
    // A discarded value is the library's mark for a failed parse and is shown like null.
    case Json::value_t::discarded:
        return "None";
    case Json::value_t::array: {
        std::string out = "[";
        // [1, "a", null] becomes [1, 'a', None].
        for (std::size_t i = 0; i < value.size(); ++i)
            out += (i ? ", " : "") + repr(value[i], depth + 1);
        return out + "]";
    }
    case Json::value_t::object: {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            // Keys are quoted like string values: {"a": true} becomes {'a': True}.
            out += (first ? "" : ", ") + quoted(key) + ": " + repr(item, depth + 1);
            first = false;
        }
        return out + "}";
    }
    case Json::value_t::binary:
        break;
    }
    throw ConversionError("value has no text form");
}

} // namespace

std::string py_str(const Json& value)
{
    return text_of(value, 0);
}

bool py_bool(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // NaN counts as true because it compares unequal to zero.
        return value.get<double>() != 0.0;
    case Json::value_t::string:
        // Content does not matter, so "0" and "False" are both true.
        return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return !value.empty();
    // Null ends up here, and so do binary values.
    default:
        return false;
    }
}

std::string py_lower(const Json& value)
{
    // Numbers are not turned into text first; 5 is an error, not "5".
    if (!value.is_string())
        throw ConversionError("a text is needed, got " + py_str(value));
    return to_lower(value.get<std::string>());
}

} // namespace robo::brokerapi
