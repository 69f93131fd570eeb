#include "util/ServerSettings.h"

#include "util/ReadFile.h"
#include "util/Text.h"

namespace robo {

namespace {

constexpr std::string_view kSection = "SERVIDORES";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isComment(std::string_view line)
{
    return line.starts_with(';') || line.starts_with('#');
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
            inSection = close != std::string::npos && trim(std::string_view(line).substr(1, close - 1)) == kSection;
            continue;
        }
        const auto equals = line.find('=');
        if (inSection && equals != std::string::npos && trim(std::string_view(line).substr(0, equals)) == key) {
            value = unquoted(trim(std::string_view(line).substr(equals + 1)));
        }
    }
    value = trim(value);
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace robo
