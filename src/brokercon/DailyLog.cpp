#include "brokercon/DailyLog.h"

#include "util/DateTime.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace robo {

namespace {

constexpr std::string_view kFolder = "./Logs/";

// Entries of different threads must never mix within a line; one process
// writes these files, so one lock over every append suffices.
std::mutex& appendMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool appendLine(const std::string& file, const std::string& line)
{
    std::ofstream out(file, std::ios::out | std::ios::app);
    if (!out) {
        return false;
    }
    out << line;
    out.close();
    return !out.fail();
}

} // namespace

DailyLog::DailyLog(std::string filePrefix) : m_prefix(std::move(filePrefix)) { }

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
        const std::lock_guard lock(appendMutex());
        if (appendLine(file, line)) {
            return true;
        }
        std::error_code ec;
        std::filesystem::create_directory(kFolder, ec);
        return appendLine(file, line);
    } catch (...) {
        return false;
    }
}

} // namespace robo
