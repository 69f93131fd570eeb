#pragma once

#include "demo/DemoFolder.h"

#include <string>

namespace robo::demo {

// Opens the robot's window offscreen in the current folder (prepared from
// `plan`), logs in with the plan's e-mail and `password`, presses Iniciar and
// prints every paragraph of the log view to the standard output. Once every
// signal of the plan settled it presses Parar and, when the run has ended,
// prints a summary and ends the process with status 0; a run that ends
// before, or signals still open three minutes after the last expiry, end it
// with status 1. `argc` must outlive the call (Qt keeps a reference).
[[noreturn]] void run_headless(int& argc, char** argv, const DemoFolderPlan& plan, const std::string& password);

} // namespace robo::demo
