#pragma once

#include "robot/control/RunWindow.h"

namespace Ui {
class MainWindow;
}

namespace robo {

// Reads what a run needs from the form, on the GUI thread, at the click on
// Iniciar. The password is moved into its wiping holder at once; the temporary
// texts it passed through are overwritten.
RunForm capture_run_form(const Ui::MainWindow& ui);

} // namespace robo
