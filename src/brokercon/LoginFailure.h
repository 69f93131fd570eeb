#pragma once

#include <string>
#include <string_view>

namespace robo {

// One short line in Portuguese for the window's log that says what stopped a
// login and where to mend it (the file and its key, the trust file), from the
// error the broker client gave: the step that failed and the library's
// reason (certificate not trusted or of another host, another protocol on the
// port, no answer in time, refused, name not found). A text the robot does
// not know may hold what the broker sent: it stays in the error log alone,
// and the line names only the kind of failure and points there.
std::string login_failure_line(std::string_view error);

} // namespace robo
