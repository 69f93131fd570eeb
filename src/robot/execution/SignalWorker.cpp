#include "robot/execution/SignalWorker.h"

#include "funcoes/ErrorFiles.h"
#include "globais/Globais.h"
#include "globais/SignalRecordOperations.h"
#include "robot/RunLog.h"
#include "robot/execution/OrderExecution.h"
#include "robot/execution/OverlapLock.h"
#include "robot/execution/PreOrder.h"
#include "robot/execution/SignalJob.h"
#include "util/LibraryText.h"
#include "util/LogLine.h"

#include <mutex>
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

// The scheduler has marked the record dispatched and will not hand it out
// again: without a final status its row would wait for good.
void notStarted(RunContext& run, SignalRecord& record, const std::string& what) noexcept
{
    try {
        std::string signal;
        std::string numero;
        {
            const std::lock_guard guard(globais().lock);
            numero = record.number ? execution::numero_of(*record.number) : std::string();
            signal = record.par + " " + record.hora + " " + record.direcao;
        }
        log(*run.reporter,
            numero + "Erro ao iniciar o sinal " + signal + ": " + library_text_in_portuguese(one_line(what)));
        if (run.is_current()) {
            (run.layout == ListLayout::Mt4 ? cancelar_pelo_number_mt4 : cancelar_pelo_number)(record, kNotStarted);
            run.reporter->refresh_dados();
        }
    } catch (...) {
        // The record may be gone with its run; the error file still gets the cause.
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
    start_signal_worker_with(
        run, std::move(record), [&run](std::function<void()> body) { run->threads.start(std::move(body)); });
}

void start_signal_worker_with(std::shared_ptr<RunContext> run, SignalRecordPtr record, const WorkerThreadStart& start)
{
    try {
        start([run, record]() mutable { run_signal_worker(run, std::move(record)); });
    } catch (const std::exception& error) {
        notStarted(*run, *record, error.what());
    } catch (...) {
        notStarted(*run, *record, "unknown failure");
    }
}

} // namespace robo
