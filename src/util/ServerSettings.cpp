#include "util/ServerSettings.h"

#include "util/ReadFile.h"
#include "util/Text.h"

namespace robo {

namespace {

constexpr std::string_view kSection = "servidores"; // compared in lower case
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isComment(std::string_view line)
{
    return line.starts_with(';') || line.starts_with('#');
}

// A ';' or '#' after a blank starts a comment, outside quotes; one with no
// blank before it belongs to the value, as a URL's "#part" does.
std::string withoutInlineComment(std::string_view value)
{
    bool quoted = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ';' || c == '#') && (i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t')) {
            return trim(value.substr(0, i));
        }
    }
    return trim(value);
}

// A value written in quotes (as Qt's INI writer quotes one with a comma).
std::string unquoted(std::string value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

// The lines are read as they are written: an INI library would turn a value
// with a comma (a URL's query, say) into a list and give back nothing of it.
std::optional<std::string> server_setting(std::string_view key, std::string_view file)
{
    std::optional<std::string> text = read_file(std::filesystem::path(std::string(file)));
    if (!text) {
        return std::nullopt;
    }
    std::string_view rest(*text);
    if (rest.starts_with(kByteOrderMark)) {
        rest.remove_prefix(kByteOrderMark.size());
    }
    bool inSection = false;
    std::string value; // the last one written wins
    for (const std::string& raw : split(rest, "\n")) {
        const std::string line = trim(raw);
        if (line.empty() || isComment(line)) {
            continue;
        }
        if (line.front() == '[') {
            const auto close = line.find(']');
            inSection
                = close != std::string::npos && to_lower(trim(std::string_view(line).substr(1, close - 1))) == kSection;
            continue;
        }
        const auto equals = line.find('=');
        if (inSection && equals != std::string::npos && trim(std::string_view(line).substr(0, equals)) == key) {
            value = unquoted(withoutInlineComment(std::string_view(line).substr(equals + 1)));
        }
    }
    value = trim(value);
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

std::string port_refusal(std::string_view key, std::string_view value)
{
    std::string_view authority = value;
    if (const auto schemeEnd = authority.find("://"); schemeEnd != std::string_view::npos) {
        authority.remove_prefix(schemeEnd + 3);
        authority = authority.substr(0, authority.find_first_of("/?#"));
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            authority.remove_prefix(at + 1);
        }
    }
    // "[v6 address]:port"; an address with colons of its own and no brackets has no port.
    std::size_t colon = std::string_view::npos;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':') {
            colon = close + 1;
        }
    } else if (authority.find(':') == authority.rfind(':')) {
        colon = authority.find(':');
    }
    if (colon == std::string_view::npos) {
        return {};
    }
    const std::string_view port = authority.substr(colon + 1);
    int number = 0;
    bool digits = !port.empty() && port.size() <= 5;
    for (const char c : port) {
        digits = digits && c >= '0' && c <= '9';
        number = digits ? number * 10 + (c - '0') : number;
    }
    if (digits && number >= 1 && number <= 65535) {
        return {};
    }
    return std::string(kServerSettingsFile) + ", chave " + std::string(key) + ": porta inválida '" + std::string(port)
        + "'; use um número de 1 a 65535.";
}

} // namespace robo
