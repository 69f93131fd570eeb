#pragma once

#include "globais/SignalRecord.h"
#include "robot/RunContext.h"

#include <memory>

namespace robo {

// Starts the worker of one due signal record on its own thread, in the run's
// list layout. Returns at once; the worker reports through the run's reporter
// and never ends the process.
void start_signal_worker(std::shared_ptr<RunContext> run, SignalRecordPtr record);

} // namespace robo
