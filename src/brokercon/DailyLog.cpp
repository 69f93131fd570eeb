#include "brokercon/DailyLog.h"

#include "util/DateTime.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace robo {

namespace {

constexpr std::string_view kFolder = "./Logs/";

// Entries of different threads must never mix within a line, and the order
// paths of many workers write at the same moment: each entry is one write()
// to a file opened for appending, which the kernel places whole at the end of
// the file, so no lock of ours makes the workers queue.
bool appendLine(const std::string& file, const std::string& line)
{
    // The trades are the account's own: the file and its folder are the owner's alone.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool written = true;
    for (std::size_t done = 0; written && done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            written = false;
        }
    }
    return ::close(fd) == 0 && written;
}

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
        const std::string line = format_datetime(local_now(), "[%H:%M:%S Dia: %d/%m/%y] - ") + std::string(text) + "\n";
        if (appendLine(file, line)) {
            return true;
        }
        ::mkdir(std::string(kFolder).c_str(), 0700);
        return appendLine(file, line);
    } catch (...) {
        return false;
    }
}

} // namespace robo
