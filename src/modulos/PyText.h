#pragma once

#include <string>
#include <string_view>

namespace robo {

// Upper case of a UTF-8 text that keeps a leading U+FEFF: a byte-order mark
// that a list file carries into its first field must stay part of the text.
std::string upper_keeping_bom(std::string_view utf8);

// Strips leading and trailing white space as the list and page texts count
// it: ASCII blanks and controls, U+0085, the no-break space and the other
// Unicode space separators, U+2028 and U+2029; never U+FEFF.
std::string strip_white_space(std::string_view utf8);

} // namespace robo
