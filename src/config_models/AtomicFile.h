#pragma once

#include <filesystem>
#include <string_view>

namespace robo {

// Replaces `target` with `content` so that a reader (or a crash) sees either
// the old file or the new one, never a truncated mix: the bytes go to a
// temporary file in the same folder, reach the disk, and are renamed over
// the target. False when any step failed; the target is then untouched.
bool write_file_atomically(const std::filesystem::path& target, std::string_view content);

} // namespace robo
