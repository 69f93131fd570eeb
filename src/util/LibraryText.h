#pragma once

#include <string>
#include <string_view>

namespace robo {

// The user reads the log in Portuguese, while the C library, curl and the
// resolver explain a failure in English. The common explanations are put in
// Portuguese, wherever they stand in `text`; anything else stays as written.
std::string library_text_in_portuguese(std::string_view text);

} // namespace robo
