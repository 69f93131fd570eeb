#include "brokercon/DailyLog.h"

#include "util/DateTime.h"
#include "util/LogLine.h"

#include <sys/stat.h>

namespace robo {

namespace {

constexpr std::string_view kFolder = "./Logs/";

} // namespace

DailyLog::DailyLog(std::string filePrefix)
    : m_prefix(std::move(filePrefix))
{
}

std::string DailyLog::current_file() const
{
    return std::string(kFolder) + m_prefix + format_datetime(local_now(), "%d-%m-%y") + ".log";
}

bool DailyLog::append(std::string_view text) const noexcept
{
    try {
        const std::string file = current_file();
        // The stamp is a second reading of the clock, taken when the line is formed.
        // One entry, one line, whatever the text quotes.
        const std::string line
            = format_datetime(local_now(), "[%H:%M:%S Dia: %d/%m/%y] - ") + one_line(text, kLogLineLimit) + "\n";
        // Entries of different threads must never mix within a line, and the order
        // paths of many workers write at the same moment: each entry is one appending
        // write, so no lock of ours makes the workers queue. The trades are the
        // account's own: the file and its folder are the owner's alone.
        if (append_to_file(file, line)) {
            return true;
        }
        ::mkdir(std::string(kFolder).c_str(), 0700);
        return append_to_file(file, line);
    } catch (...) {
        return false;
    }
}

} // namespace robo
