#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace robo {

// The user reads the log in Portuguese, while the C library, curl and the
// resolver explain a failure in English. The common explanations are put in
// Portuguese, wherever they stand in `text`; anything else stays as written.
std::string library_text_in_portuguese(std::string_view text);

// The text in Portuguese when every part of it is a library's explanation the
// table knows (the parts joined by blanks, colons, semicolons, commas or full
// stops); nothing when any part is not. What another side sent, quoted in a
// library's error, is then never shown as if it were the robot's reason.
std::optional<std::string> known_library_text_in_portuguese(std::string_view text);

} // namespace robo
