#pragma once

#include "globais/SignalRecord.h"
#include "robot/RunContext.h"

#include <functional>
#include <memory>
#include <string_view>

namespace robo {

// The reason a row shows, after "Cancelado: ", when its worker could not start.
inline constexpr std::string_view kNotStarted = "Erro ao Iniciar o Sinal.";

// Starts the worker of one due signal record on its own thread of the run, in
// the run's list layout. Returns at once; the worker reports through the run's
// reporter and never ends the process. When no thread can be had, the log
// names the signal and why, and its row is cancelled with kNotStarted.
void start_signal_worker(std::shared_ptr<RunContext> run, SignalRecordPtr record);

// The same, with the thread started by `start` (which throws when it cannot).
using WorkerThreadStart = std::function<void(std::function<void()>)>;
void start_signal_worker_with(std::shared_ptr<RunContext> run, SignalRecordPtr record, const WorkerThreadStart& start);

// The worker's body on the calling thread: pre-checks, then the order
// execution, every error caught (the signal is cancelled as lost contact and
// the cause appended to "./error_init.txt").
void run_signal_worker(std::shared_ptr<RunContext> run, SignalRecordPtr record) noexcept;

} // namespace robo
