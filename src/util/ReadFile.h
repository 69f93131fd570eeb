#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace robo {

// The whole content of `file`, byte for byte; nothing when it is missing, is a
// folder, cannot be opened or fails part way, so a half-read file never passes
// for a whole one.
std::optional<std::string> read_file(const std::filesystem::path& file);

} // namespace robo
