#pragma once

#include "globais/SignalRecord.h"
#include "robot/RunContext.h"

#include <memory>

namespace robo {

// Starts the worker of one due signal record on its own thread, in the run's
// list layout. Returns at once; the worker reports through the run's reporter
// and never ends the process.
void start_signal_worker(std::shared_ptr<RunContext> run, SignalRecordPtr record);

// The worker's body on the calling thread: pre-checks, then the order
// execution, every error caught (the signal is cancelled as lost contact and
// the cause appended to "./error_init.txt").
void run_signal_worker(std::shared_ptr<RunContext> run, SignalRecordPtr record) noexcept;

} // namespace robo
