#pragma once

#include "gui/MainWindow.h"
#include "gui/handlers/ButtonHandlers.h"
#include "robot/control/RobotControl.h"

#include <memory>
#include <optional>
#include <string_view>
#include <thread>

namespace robo {

class GuiRunWindow;

struct ProgramOptions
{
    Timing timing;
    RunServices services = RunServices::defaults();
    ButtonHandlers::ListChooser choose_list = choose_list_file;
};

// The program once its QApplication exists: the main window built, styled
// and wired, the run's buttons connected, the title set, the configuration
// loaded into the form, the news reader started (weekdays), the manual
// money-management object made from that configuration, an idle broker
// session, and the window shown. Closing the main window ends the event
// loop, whatever other window is open. Failures reach the caller.
class RobotProgram
{
public:
    explicit RobotProgram(ProgramOptions options = {});
    RobotProgram(const RobotProgram&) = delete;
    RobotProgram& operator=(const RobotProgram&) = delete;
    ~RobotProgram();

    MainWindow& window() { return m_window; }
    RobotControl& control() { return m_control; }
    ButtonHandlers& handlers() { return m_handlers; }

private:
    static RunEnvironment environmentFor(MainWindow& window, ProgramOptions& options);

    MainWindow m_window;
    RobotControl m_control;
    ButtonHandlers m_handlers;
    std::optional<std::jthread> m_news;
};

// A failure of the start-up: its text is appended as one line to
// "./error_init.txt", and one line saying that the start-up failed and why
// goes to the standard error stream, also when the file cannot be written.
// Gives the exit status: 1 in every case.
int report_startup_failure(std::string_view what) noexcept;

} // namespace robo
