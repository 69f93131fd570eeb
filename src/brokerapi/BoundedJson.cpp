#include "brokerapi/BoundedJson.h"

namespace robo::brokerapi {

bool nested_deeper_than(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            // A closer too many is the parser's to refuse; it must not hide an opener.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_space(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_space(text[at]))
        ++at;
    return at;
}

// The string opening at `at` (a quote): the index past its closing quote, or
// npos when it never closes; `escaped` tells whether it holds a backslash.
std::size_t skip_string(std::string_view text, std::size_t at, bool& escaped)
{
    escaped = false;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            escaped = true;
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The value starting at `at`: the index past it, or npos when the text ends
// first. Nested values are skipped by counting brackets, strings aside, with
// no recursion; the parser refuses whatever this lets through malformed.
std::size_t skip_value(std::string_view text, std::size_t at)
{
    std::size_t depth = 0;
    bool escaped = false;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            at = skip_string(text, at, escaped);
            if (at == std::string_view::npos)
                return at;
            if (depth == 0)
                return at;
            continue;
        }
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0)
                return at; // the end of the enclosing object: a scalar ended here
            if (--depth == 0)
                return at + 1;
        } else if (c == ',' && depth == 0) {
            return at;
        }
        ++at;
    }
    return depth == 0 ? at : std::string_view::npos;
}

} // namespace

PeekedName peek_frame_name(std::string_view text)
{
    using Look = PeekedName::Look;
    std::size_t at = skip_space(text, 0);
    if (at == text.size() || text[at] != '{')
        return { at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80 ? Look::Unsure : Look::Nameless, {} };
    at = skip_space(text, at + 1);
    while (at < text.size() && text[at] == '"') {
        bool escaped = false;
        const std::size_t keyEnd = skip_string(text, at, escaped);
        if (keyEnd == std::string_view::npos)
            return { Look::Nameless, {} };
        const std::string_view key = text.substr(at + 1, keyEnd - at - 2);
        at = skip_space(text, keyEnd);
        if (at == text.size() || text[at] != ':')
            return { Look::Nameless, {} };
        at = skip_space(text, at + 1);
        if (escaped)
            return { Look::Unsure, {} }; // the key may spell "name" in escapes
        if (key == "name") {
            if (at == text.size() || text[at] != '"')
                return { Look::Nameless, {} };
            const std::size_t valueEnd = skip_string(text, at, escaped);
            if (valueEnd == std::string_view::npos)
                return { Look::Nameless, {} };
            if (escaped)
                return { Look::Unsure, {} };
            return { Look::Named, text.substr(at + 1, valueEnd - at - 2) };
        }
        at = skip_value(text, at);
        if (at == std::string_view::npos)
            return { Look::Nameless, {} };
        at = skip_space(text, at);
        if (at == text.size() || text[at] != ',')
            return { Look::Nameless, {} }; // the object ends, or is malformed: no name in it
        at = skip_space(text, at + 1);
    }
    return { Look::Nameless, {} };
}

std::size_t json_bytes(const Json& value)
{
    // A map entry costs its tree node besides the key and the value.
    constexpr std::size_t kMapNode = 32;
    std::size_t bytes = sizeof(Json);
    switch (value.type()) {
    case Json::value_t::string:
        bytes += sizeof(std::string) + value.get_ref<const std::string&>().capacity();
        break;
    case Json::value_t::binary:
        bytes += value.get_binary().capacity();
        break;
    case Json::value_t::array:
        bytes += sizeof(Json::array_t);
        for (const Json& item : value)
            bytes += json_bytes(item);
        break;
    case Json::value_t::object:
        bytes += sizeof(Json::object_t);
        for (const auto& [key, item] : value.items())
            bytes += kMapNode + sizeof(std::string) + key.capacity() + json_bytes(item);
        break;
    default:
        break;
    }
    return bytes;
}

Json parse_bounded(std::string_view text)
{
    if (nested_deeper_than(text))
        return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, false);
}

} // namespace robo::brokerapi
