#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace robo {

// A log kept as one file per local day in "./Logs/": "<prefix><dd-mm-yy>.log",
// each entry one line "[%H:%M:%S Dia: %d/%m/%y] - <text>", the text escaped to
// one line and cut (util/LogLine.h, kLogLineLimit). Every entry opens,
// appends and closes the day's file, so the file changes at midnight by
// itself and a reader sees each entry as soon as it is written.
class DailyLog
{
public:
    explicit DailyLog(std::string filePrefix);

    // Appends one entry. Never throws: the callers are order paths that must
    // not fail because a log line could not be written; false tells them so.
    // A missing "./Logs/" folder is created first, so the entry is kept.
    bool append(std::string_view text) const noexcept;

    // Appends several entries, each its own line under one stamp, in one write:
    // a long report (the lines a list load left out) stays one line per item
    // and costs one opening of the file however many items it has.
    bool append_all(const std::vector<std::string>& texts) const noexcept;

    // The file an entry written now would go to.
    std::string current_file() const;

private:
    std::string m_prefix;
};

} // namespace robo
