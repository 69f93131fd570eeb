#include "brokercon/LogValue.h"

#include "util/Numbers.h"

#include <QChar>

#include <cstdint>
#include <cstdio>

namespace robo {

namespace {

// Decodes one UTF-8 sequence at `pos`; an invalid byte comes back as itself
// with `valid` false so that it can be shown escaped instead of dropped.
struct CodePoint
{
    char32_t value = 0;
    std::size_t length = 1;
    bool valid = false;
};

CodePoint decode(std::string_view s, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(s[pos]);
    CodePoint cp { lead, 1, lead < 0x80 };
    if (cp.valid) {
        return cp;
    }
    std::size_t extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return cp;
    }
    if (pos + extra >= s.size()) {
        return cp;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto byte = static_cast<unsigned char>(s[pos + i]);
        if ((byte & 0xC0) != 0x80) {
            return cp;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return cp;
    }
    return CodePoint { value, extra + 1, true };
}

// Printable in the program's sense: not a control, format, surrogate,
// private-use or unassigned character, and no separator other than the blank.
bool printable(char32_t cp)
{
    if (cp == U' ') {
        return true;
    }
    switch (QChar::category(static_cast<uint>(cp))) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

std::string hexEscape(char32_t cp)
{
    char buf[16];
    if (cp <= 0xFF) {
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
    } else if (cp <= 0xFFFF) {
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    } else {
        std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
    }
    return buf;
}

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

    std::string out(1, quote);
    for (std::size_t pos = 0; pos < utf8.size();) {
        const CodePoint cp = decode(utf8, pos);
        if (!cp.valid) {
            out += hexEscape(static_cast<unsigned char>(utf8[pos]));
        } else if (cp.value == U'\\' || cp.value == static_cast<char32_t>(quote)) {
            out += '\\';
            out += static_cast<char>(cp.value);
        } else if (cp.value == U'\n') {
            out += "\\n";
        } else if (cp.value == U'\r') {
            out += "\\r";
        } else if (cp.value == U'\t') {
            out += "\\t";
        } else if (cp.value < 0x80 ? (cp.value < 0x20 || cp.value == 0x7F) : !printable(cp.value)) {
            out += hexEscape(cp.value);
        } else {
            out.append(utf8.substr(pos, cp.length));
        }
        pos += cp.length;
    }
    out += quote;
    return out;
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
    value.m_isTuple = true;
    return value;
}

std::string LogValue::str() const
{
    if (m_isTuple) {
        const std::string inner = joined(m_value, [](const FacadeJson& item) { return literal_text(item); });
        return "(" + inner + (m_value.size() == 1 ? ",)" : ")");
    }
    if (m_value.is_string()) {
        return m_value.get<std::string>();
    }
    return literal_text(m_value);
}

} // namespace robo
