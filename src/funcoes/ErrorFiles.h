#pragma once

#include <string_view>

namespace robo {

// Error files in the working directory that support reads after a run.
inline constexpr std::string_view kPayoutErrorFile = "./erros.txt";
inline constexpr std::string_view kInitErrorFile = "./error_init.txt";

// Appends `text` as one line, escaped and cut as a log entry is
// (util/LogLine.h, kLogLineLimit), creating the file, the owner's alone, when
// missing. Texts of different threads never interleave. Throws
// std::runtime_error when the file cannot be written.
void append_to_error_file(std::string_view file, std::string_view text);

} // namespace robo
