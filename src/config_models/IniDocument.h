#pragma once

#include "config_models/OrderedMap.h"

#include <optional>
#include <string>
#include <string_view>

namespace robo {

// The raw content of an INI text: section name (as written, case kept) ->
// option name (trimmed, lower case) -> value text (trimmed, continuation
// lines joined with "\n").
using IniDocument = OrderedMap<OrderedMap<std::string>>;

struct IniParseResult
{
    std::optional<IniDocument> document; // empty when the text was refused
    std::string error; // why it was refused
};

// Reads the dialect of "Config.ini": "[NAME]" headers compared with their
// case; "name = value" or "name: value" options; lines whose first visible
// character is '#' or ';' are comments; a line indented deeper than its
// option continues that option's value; values are taken literally.
// Refused: a UTF-8 byte-order mark, bytes that are not UTF-8, a line before
// the first header, a section or option given twice, any other line.
IniParseResult parse_ini(std::string_view text);

// The platform's line end, used for every file this program writes.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// Lays the document out as "[NAME]", "name = value" lines and an empty line
// after each section. A line break inside a value is written as a
// continuation line (indented), so a value can never start a new option or
// section of its own.
std::string write_ini(const IniDocument& document, std::string_view lineEnd = kLineEnd);

} // namespace robo
