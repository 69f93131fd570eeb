#include "robot/RunLog.h"

#include "brokercon/DailyLog.h"
#include "robot/RunReporter.h"

#include <string>

namespace robo {

namespace {

const DailyLog& runLogFile()
{
    static const DailyLog file("log_");
    return file;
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
    log_file_only(text);
}

void log_file_only(std::string_view text) noexcept
{
    runLogFile().append(text);
}

} // namespace robo
