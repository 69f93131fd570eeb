#include "robot/execution/OrderExecution.h"

#include "globais/Globais.h"
#include "robot/execution/EntryAmount.h"
#include "robot/execution/ExpiryMismatch.h"
#include "robot/execution/OrderPlacement.h"
#include "robot/execution/Outcomes.h"
#include "robot/execution/OverlapLock.h"
#include "robot/execution/ResultReading.h"

#include "brokercon/BrokerSession.h"
#include "util/Clock.h"
#include "util/DateTime.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <set>

namespace robo {

namespace {

// The bound of every order whose result is awaited: the moment its wait gives up.
class ResultBounds
{
public:
    using Handle = std::multiset<double>::iterator;

    Handle add(double bound)
    {
        const std::lock_guard lock(m_mutex);
        return m_bounds.insert(bound);
    }
    Handle move(Handle handle, double bound)
    {
        const std::lock_guard lock(m_mutex);
        m_bounds.erase(handle);
        return m_bounds.insert(bound);
    }
    void remove(Handle handle)
    {
        const std::lock_guard lock(m_mutex);
        m_bounds.erase(handle);
    }
    int count() const
    {
        const std::lock_guard lock(m_mutex);
        return static_cast<int>(m_bounds.size());
    }
    std::optional<double> last() const
    {
        const std::lock_guard lock(m_mutex);
        return m_bounds.empty() ? std::nullopt : std::optional<double>(*m_bounds.rbegin());
    }

private:
    mutable std::mutex m_mutex;
    std::multiset<double> m_bounds;
};

ResultBounds& resultBounds()
{
    static ResultBounds bounds;
    return bounds;
}

// An accepted order for as long as its result is awaited. Until its expiry is
// known it counts with the longest one an order can have.
class AwaitingResult
{
public:
    AwaitingResult()
        : m_handle(resultBounds().add(Clock::instance().epoch_seconds() + seconds(BrokerSession::kLongestExpiry)
            + seconds(BrokerSession::kResultMargin)))
    {
    }
    ~AwaitingResult() { resultBounds().remove(m_handle); }
    AwaitingResult(const AwaitingResult&) = delete;
    AwaitingResult& operator=(const AwaitingResult&) = delete;

    void expires_at(double expiry) { until(expiry + seconds(BrokerSession::kResultMargin)); }
    void until(double bound) { m_handle = resultBounds().move(m_handle, bound); }

private:
    template <typename Duration> static double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

    ResultBounds::Handle m_handle;
};

} // namespace

int orders_awaiting_result()
{
    return resultBounds().count();
}

std::optional<double> last_result_bound()
{
    return resultBounds().last();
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

// The amount and the wait for the hand-in time in the layout's order.
std::optional<Number> sizedAtHandIn(SignalJob& job, double handIn)
{
    if (job.layout().amount_after_wait) {
        return entry_wait(job, handIn) ? entry_amount(job) : std::nullopt;
    }
    std::optional<Number> amount = entry_amount(job);
    return amount && entry_wait(job, handIn) ? amount : std::nullopt;
}

StepEnd runStep(SignalJob& job, bool& stop_seen, std::string& result)
{
    if (!headPasses(job)) {
        return StepEnd::Done;
    }
    const double moment = order_moment(job);
    EntryMoments::Held entry = job.run()->entries.hold(moment);
    const std::optional<Number> amount = sizedAtHandIn(job, hand_in_time(moment));
    if (!amount) {
        return StepEnd::Done;
    }
    std::optional<Placement> placement = order_window(job, *amount, entry.gate());
    entry.release();
    if (!placement) {
        return StepEnd::Done;
    }
    if (placement->not_sent) {
        unsent_order(job, placement->ordem);
        return StepEnd::Done;
    }
    if (kept_back_for_expiry(placement->ordem)) {
        expiry_mismatch_order(job, placement->ordem);
        return StepEnd::Done;
    }
    // Counted from here on, so that a stop waits for the search as for the result.
    AwaitingResult awaiting;
    if (placement->no_answer) {
        if (const std::optional<double> bound = job.session().search_bound(*placement->ordem)) {
            awaiting.until(*bound);
        }
        if (!search_unanswered(job, *placement)) {
            unanswered_order(job, placement->ordem);
            return StepEnd::Done;
        }
    }
    if (!placement->accepted) {
        refuse_order(job, placement->ordem);
        return StepEnd::Done;
    }
    const std::string situacao = accept_order(job, *placement->ordem);
    try {
        awaiting.expires_at(epoch_from_local(str_to_datetime(job.expiracao())));
    } catch (const std::exception&) {
        // An expiry that does not read keeps the longest bound; the reading reports it.
    }
    const Resultado resultado = read_result(job, *placement->ordem, *amount, situacao, stop_seen);
    result = resultado.result;
    return settle(job, resultado, situacao);
}

// A chain the run's stop cut after a step that asked for another: the signal
// is closed, and counted once, by that step's result.
void countCutChain(SignalJob& job, const std::string& result)
{
    if (result == "win") {
        job.count_win();
    } else if (result == "loss" || result == "equal") {
        job.count_hit();
    }
}

} // namespace

void execute_order(SignalJob& job)
{
    bool closeAtEnd = false;
    bool stopSeen = false;
    for (;;) {
        std::string result;
        const StepEnd end = runStep(job, stopSeen, result);
        if (end == StepEnd::Done) {
            break;
        }
        closeAtEnd = closeAtEnd || end == StepEnd::FurtherThenClose;
        if (stopSeen) {
            // The run is stopping: the order just read was booked, no new one starts.
            job.close();
            countCutChain(job, result);
            break;
        }
    }
    if (closeAtEnd) {
        job.close();
    }
}

} // namespace execution

} // namespace robo
