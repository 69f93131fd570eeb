/*
 * Passes status text to one of three frames through the reporter, and builds a flash from two such
 * calls with a wait between them.
 */
#include "robot/control/RunEnvironment.h"

#include "robot/RunLog.h"
#include "util/Clock.h"

namespace robo {

void show_frame(RunReporter& reporter, StatusFrame frame, const std::string& text, bool success, bool visible)
{
    switch (frame) {
    case StatusFrame::Login:
        reporter.frame_login_status(text, success, visible);
        break;
    case StatusFrame::Lista:
        reporter.frame_lista_status(text, success, visible);
        break;
    case StatusFrame::Config:
        reporter.frame_config_status(text, success, visible);
        break;
    }
}

void flash_frame(const RunEnvironment& env, StatusFrame frame, const std::string& text, bool success)
{
    show_frame(*env.reporter, frame, text, success, true);
    // Blocks the calling thread for the whole flash time, so the caller goes on only once it has
    // passed.
    Clock::instance().sleep_for(env.timing.flash);
    show_frame(*env.reporter, frame, text, success, false);
}

void log_and_flash(const RunEnvironment& env, StatusFrame frame, const std::string& text, bool success)
{
    // Logged first, so the entry does not wait for the flash to end.
    log(*env.reporter, text);
    flash_frame(env, frame, text, success);
}

} // namespace robo
