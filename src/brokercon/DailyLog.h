#pragma once

#include <string>
#include <string_view>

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

    // The file an entry written now would go to.
    std::string current_file() const;

private:
    std::string m_prefix;
};

} // namespace robo
