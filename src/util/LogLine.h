#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace robo {

// What reaches a log file or the window from outside (a broker's answer,
// message, reason or body, an error text that quotes one) is kept to one
// short line: a broker that sends a line break followed by
// "[16:00:00 Dia: 27/12/26] - " must not write an entry of its own, nor a
// refusal of megabytes grow the log by as much.

// How much of one outside text an entry shows.
inline constexpr std::size_t kOutsideTextLimit = 300;
// How much of a whole entry a log file keeps, whatever the entry quotes.
inline constexpr std::size_t kLogLineLimit = 800;

// The text with every line break, tab, other control or invisible separator
// and every byte that is not UTF-8 written as an escape (\n, \r, \t, \xNN,
// \uNNNN, \UNNNNNNNN); with `quote` set, backslashes and that quote are escaped
// too. After `limit` characters shown (an escape counts as its width) the rest
// is left out and the text ends with "… (+N bytes)".
std::string escaped_text(std::string_view text, std::size_t limit, char quote = '\0');

// Outside text as an entry may show it: escaped to one line and cut.
inline std::string one_line(std::string_view text, std::size_t limit = kOutsideTextLimit)
{
    return escaped_text(text, limit);
}

// Appends `bytes` to `file` with one write to a file opened for appending,
// which the kernel places whole at the end of the file, so writers never mix
// within a line. The file is the owner's alone (0600), also one that was
// there before. False when the file could not be opened or written; never throws.
bool append_to_file(const std::string& file, std::string_view bytes) noexcept;

// Sets `mode` on the open file `fd` when it has another; a file the process
// may not change keeps its mode.
void restrict_to_owner(int fd, unsigned mode) noexcept;

// Makes the existing folder the owner's alone (0700). False when there is no
// folder there (missing, a file, a link) to change.
bool restrict_folder_to_owner(const std::string& folder) noexcept;

} // namespace robo
