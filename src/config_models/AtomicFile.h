#pragma once

#include <filesystem>
#include <string_view>

namespace robo {

// Replaces `target` with `content` so that a reader (or a crash) sees either
// the old file or the new one, never a truncated mix: the bytes go to a
// temporary file in the same folder, reach the disk, and are renamed over
// the target. False when any step failed; the target is then untouched.
// The new file is readable and writable by its owner alone. A write killed
// half-way leaves its temporary file behind: the next write removes it.
bool write_file_atomically(const std::filesystem::path& target, std::string_view content);

// Removes the temporary files beside `target` ("<name>.tmp-<pid>-<n>") whose
// writing process is gone; nothing else in the folder is touched.
void remove_leftover_temporaries(const std::filesystem::path& target);

} // namespace robo
