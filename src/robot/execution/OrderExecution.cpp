#include "robot/execution/OrderExecution.h"

#include "globais/Globais.h"
#include "robot/execution/EntryAmount.h"
#include "robot/execution/OrderPlacement.h"
#include "robot/execution/Outcomes.h"
#include "robot/execution/OverlapLock.h"
#include "robot/execution/ResultReading.h"

#include <atomic>
#include <mutex>

namespace robo {

namespace {

std::atomic<int> g_awaiting{0};

class AwaitingResult
{
public:
    AwaitingResult() { ++g_awaiting; }
    ~AwaitingResult() { --g_awaiting; }
    AwaitingResult(const AwaitingResult&) = delete;
    AwaitingResult& operator=(const AwaitingResult&) = delete;
};

} // namespace

int orders_awaiting_result()
{
    return g_awaiting.load();
}

namespace execution {

namespace {

// Stop flag and pre stop loss, tested at the head of every step.
bool headPasses(SignalJob& job)
{
    if (SignalJob::parar()) {
        return false;
    }
    if (globais().pre_stop_loss.load()) {
        job.cancel("PRE STOP LOSS");
        return false;
    }
    if (!job.layout().overlap_lock) {
        return true;
    }
    int sorosgaleStep = 0;
    {
        const std::lock_guard guard(globais().lock);
        sorosgaleStep = job.record().SorosGale;
    }
    switch (take_and_test(job.number(), sorosgaleStep)) {
    case LockTake::Proceed:
        return true;
    case LockTake::Overlapped:
        job.cancel("Sobreposto.");
        return false;
    case LockTake::SilentEnd:
        break;
    }
    return false;
}

// The amount and the wait in the layout's order.
std::optional<Number> sizedAtOrderMoment(SignalJob& job)
{
    if (job.layout().amount_after_wait) {
        return entry_wait(job) ? entry_amount(job) : std::nullopt;
    }
    std::optional<Number> amount = entry_amount(job);
    return amount && entry_wait(job) ? amount : std::nullopt;
}

StepEnd runStep(SignalJob& job, bool& stop_seen)
{
    if (!headPasses(job)) {
        return StepEnd::Done;
    }
    const std::optional<Number> amount = sizedAtOrderMoment(job);
    if (!amount) {
        return StepEnd::Done;
    }
    const std::optional<Placement> placement = order_window(job, *amount);
    if (!placement) {
        return StepEnd::Done;
    }
    if (!placement->accepted) {
        refuse_order(job, placement->ordem);
        return StepEnd::Done;
    }
    const AwaitingResult awaiting;
    const std::string situacao = accept_order(job, *placement->ordem);
    const Resultado resultado = read_result(job, *placement->ordem, *amount, situacao, stop_seen);
    return settle(job, resultado, situacao);
}

} // namespace

void execute_order(SignalJob& job)
{
    bool closeAtEnd = false;
    bool stopSeen = false;
    for (;;) {
        const StepEnd end = runStep(job, stopSeen);
        if (end == StepEnd::Done) {
            break;
        }
        closeAtEnd = closeAtEnd || end == StepEnd::FurtherThenClose;
        if (stopSeen) {
            // The run is stopping: the order just read was booked, no new one starts.
            job.close();
            break;
        }
    }
    if (closeAtEnd) {
        job.close();
    }
}

} // namespace execution

} // namespace robo
