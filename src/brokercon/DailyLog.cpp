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
        return append_all({ std::string(text) });
    } catch (...) {
        return false;
    }
}

bool DailyLog::append_all(const std::vector<std::string>& texts) const noexcept
{
    try {
        const std::string file = current_file();
        // The stamp is a second reading of the clock, taken when the lines are formed.
        // One entry, one line, whatever the text quotes.
        const std::string stamp = format_datetime(local_now(), "[%H:%M:%S Dia: %d/%m/%y] - ");
        std::string lines;
        for (const std::string& text : texts) {
            lines += stamp + one_line(text, kLogLineLimit) + "\n";
        }
        // Entries of different threads must never mix within a line, and the order
        // paths of many workers write at the same moment: each call is one appending
        // write, so no lock of ours makes the workers queue. The trades are the
        // account's own: the file and its folder are the owner's alone, also when an
        // earlier version made them open to all.
        const std::string folder(kFolder);
        if (restrict_folder_to_owner(folder) && append_to_file(file, lines)) {
            return true;
        }
        ::mkdir(folder.c_str(), 0700);
        return append_to_file(file, lines);
    } catch (...) {
        return false;
    }
}

} // namespace robo
