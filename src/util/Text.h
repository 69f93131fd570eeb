#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace robo {

// Unicode-aware text helpers on UTF-8 strings. The robot compares user texts
// such as "BINÁRIA" and "binária", which byte-wise ASCII folding gets wrong.
std::string to_lower(std::string_view utf8);
std::string to_upper(std::string_view utf8);

// True when the text is not empty and every character is a letter
// (accented letters count).
bool is_alpha(std::string_view utf8);

// Strips leading and trailing white space (Unicode white space included).
std::string trim(std::string_view utf8);

bool is_valid_utf8(std::string_view bytes);

// Splits on every occurrence of `sep`, keeping empty fields.
std::vector<std::string> split(std::string_view text, std::string_view sep);

bool iequals(std::string_view a, std::string_view b);

} // namespace robo
