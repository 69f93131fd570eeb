#pragma once

#include <string_view>

namespace robo {

class RunReporter;

// The run log: shows the message in the window's log view and appends it to
// the day's "./Logs/log_<dd-mm-yy>.log". Never throws: a line that cannot be
// written must not end the signal worker that reports a placed order. The
// first line that cannot be written to a folder's file is followed in the
// window by one line naming that folder.
void log(RunReporter& reporter, std::string_view text) noexcept;

// The same, written to the day's file only (the log view stays unchanged).
void log_file_only(std::string_view text) noexcept;

} // namespace robo
