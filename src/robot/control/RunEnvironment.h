#pragma once

#include "robot/RunReporter.h"
#include "robot/control/RunServices.h"
#include "robot/control/RunWindow.h"
#include "robot/control/Timing.h"

#include <memory>
#include <string>

namespace robo {

// Everything the run and the button actions reach outside the robot state.
// Copied into each thread they start, so a thread never outlives what it uses.
struct RunEnvironment
{
    std::shared_ptr<RunReporter> reporter;
    std::shared_ptr<RunWindow> window;
    Timing timing;
    RunServices services = RunServices::defaults();
};

enum class StatusFrame { Login, Lista, Config };

void show_frame(RunReporter& reporter, StatusFrame frame, const std::string& text, bool success, bool visible);

// Shows `text` in the frame, waits the flash time, hides it again.
void flash_frame(const RunEnvironment& env, StatusFrame frame, const std::string& text, bool success);

// The run log and the same text flashed in a frame, in that order.
void log_and_flash(const RunEnvironment& env, StatusFrame frame, const std::string& text, bool success);

} // namespace robo
