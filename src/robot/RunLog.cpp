#include "robot/RunLog.h"

#include "brokercon/DailyLog.h"
#include "robot/RunReporter.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace robo {

namespace {

const DailyLog& runLogFile()
{
    static const DailyLog file("log_");
    return file;
}

// Without its log file a run trades with no record on disk: the window says
// so, once for each folder, as every later line would fail the same way.
void tellNotWritten(RunReporter& reporter)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute("Logs", ec);
    if (ec) {
        folder = "Logs";
    }
    {
        const std::lock_guard lock(mutex);
        if (!told.insert(folder.string()).second) {
            return;
        }
    }
    reporter.log("Não foi possível gravar o log na pasta " + folder.string()
        + "; verifique a permissão de escrita. As mensagens ficam só nesta janela.");
}

} // namespace

void log(RunReporter& reporter, std::string_view text) noexcept
{
    // Shown before it is written, as the user expects the window to lead.
    try {
        reporter.log(std::string(text));
    } catch (...) {
        // The reporter promises not to throw; a broken one must not cost the line.
    }
    if (!runLogFile().append(text)) {
        try {
            tellNotWritten(reporter);
        } catch (...) {
            // The line itself was shown; only the notice is lost.
        }
    }
}

void log_file_only(std::string_view text) noexcept
{
    runLogFile().append(text);
}

void log_report(RunReporter& reporter, std::string_view shown, const std::vector<std::string>& entries) noexcept
{
    try {
        reporter.log(std::string(shown));
    } catch (...) {
        // The reporter promises not to throw; a broken one must not cost the lines.
    }
    if (!runLogFile().append_all(entries)) {
        try {
            tellNotWritten(reporter);
        } catch (...) {
            // The report itself was shown; only the notice is lost.
        }
    }
}

} // namespace robo
