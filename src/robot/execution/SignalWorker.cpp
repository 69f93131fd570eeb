#include "robot/execution/SignalWorker.h"

#include "funcoes/ErrorFiles.h"
#include "robot/RunLog.h"
#include "robot/execution/OrderExecution.h"
#include "robot/execution/OverlapLock.h"
#include "robot/execution/PreOrder.h"
#include "robot/execution/SignalJob.h"

#include <optional>
#include <string>

namespace robo {

namespace {

// Whatever ends a worker by an error: the signal is shown as lost contact and
// the cause goes where support reads it. Nothing of this may end the process.
void failed(execution::SignalJob* job, const std::string& what) noexcept
{
    try {
        if (job != nullptr) {
            job->cancel("Sem Conexão Com a Corretora.");
        }
    } catch (...) {
        // The row may be gone with its run; the error file still gets the cause.
    }
    try {
        append_to_error_file(kInitErrorFile, what);
    } catch (...) {
        // Nowhere left to write it.
    }
}

} // namespace

void run_signal_worker(std::shared_ptr<RunContext> run, SignalRecordPtr record) noexcept
{
    std::optional<execution::SignalJob> job;
    try {
        job.emplace(std::move(run), std::move(record));
        // An MT4 holder never leaves the overlap lock behind, whatever ends it.
        std::optional<execution::LockHolderGuard> holder;
        if (job->layout().overlap_lock) {
            holder.emplace(job->number());
        }
        if (execution::pre_checks_pass(*job)) {
            execution::execute_order(*job);
        }
    } catch (const std::exception& error) {
        failed(job ? &*job : nullptr, error.what());
    } catch (...) {
        failed(job ? &*job : nullptr, "unknown error");
    }
}

void start_signal_worker(std::shared_ptr<RunContext> run, SignalRecordPtr record)
{
    try {
        run->threads.start([run, record = std::move(record)]() mutable { run_signal_worker(run, std::move(record)); });
    } catch (const std::exception& error) {
        log(*run->reporter, std::string("Erro ao iniciar o sinal: ") + error.what());
    }
}

} // namespace robo
