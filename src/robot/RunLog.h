#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// A report of many items: `shown` goes to the log view as it is, and the day's
// file gets each of `entries` as an entry of its own, in one write.
void log_report(RunReporter& reporter, std::string_view shown, const std::vector<std::string>& entries) noexcept;

} // namespace robo
