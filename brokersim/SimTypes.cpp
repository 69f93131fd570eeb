/*
 * Decodes the text parts of an HTTP request: form bodies into fields and cookie headers into name
 * and value pairs. Both parsers cut the text at its separators and keep the first value of a
 * repeated name, but only form fields are percent-decoded. The request's lookups return an empty
 * string for a missing name.
 */
#include "brokersim/SimTypes.h"

#include <cctype>

namespace robo::sim {

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits is kept as it came, like lenient form parsers do.
std::string url_decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, which is "A"; the loop's own step then passes the third
            // character.
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string trim_blanks(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    // Without this return, substr would throw for a string that is empty or all blanks.
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

} // namespace

std::map<std::string, std::string> decode_form(const std::string& body)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    // A start equal to the size gives one last empty pair, which is skipped; the next start lies
    // past the end and stops the loop.
    while (start <= body.size()) {
        auto end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            // Decoding follows the split, so an encoded "%26" or "%3D" stays inside its field.
            // Without "=", the whole pair is the name and the value is empty.
            const std::string name = url_decode(pair.substr(0, eq));
            const std::string value = eq == std::string::npos ? std::string {} : url_decode(pair.substr(eq + 1));
            fields.emplace(name, value); // the first occurrence of a field wins
        }
        start = end + 1;
    }
    return fields;
}

std::map<std::string, std::string> parse_cookie_header(const std::string& value)
{
    std::map<std::string, std::string> cookies;
    std::size_t start = 0;
    while (start < value.size()) {
        auto end = value.find(';', start);
        if (end == std::string::npos)
            end = value.size();
        const std::string pair = trim_blanks(value.substr(start, end - start));
        const auto eq = pair.find('=');
        // Pairs without "=" or without a name are dropped. Only the first "=" splits, so "a=b=c"
        // gives "a" the value "b=c".
        if (eq != std::string::npos && eq > 0)
            cookies.emplace(trim_blanks(pair.substr(0, eq)), trim_blanks(pair.substr(eq + 1)));
        start = end + 1;
    }
    return cookies;
}

std::map<std::string, std::string> HttpRequest::form() const
{
    return decode_form(body);
}

// The lookup is exact, so the name must be passed in lower case, as the keys are held.
std::string HttpRequest::header(const std::string& lowerName) const
{
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string {} : it->second;
}

std::string HttpRequest::cookie(const std::string& name) const
{
    const auto it = cookies.find(name);
    return it == cookies.end() ? std::string {} : it->second;
}

} // namespace robo::sim
