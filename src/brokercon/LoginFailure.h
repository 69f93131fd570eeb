#pragma once

#include <string>
#include <string_view>

namespace robo {

// One short line in Portuguese for the window's log that says what stopped a
// login and where to mend it (the file and its key, the trust file), from the
// error the broker client gave. Empty when the error is none of those the
// robot knows: its text may hold what the broker sent, so it stays in the
// error log alone.
std::string login_failure_line(std::string_view error);

} // namespace robo
