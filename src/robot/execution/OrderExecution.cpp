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

template <typename Duration> double seconds(Duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

AwaitingResult::AwaitingResult()
    : m_handle(resultBounds().add(Clock::instance().epoch_seconds() + seconds(BrokerSession::kLongestExpiry)
        + seconds(BrokerSession::kResultMargin)))
{
}

AwaitingResult::~AwaitingResult()
{
    resultBounds().remove(m_handle);
}

void AwaitingResult::expires_at(double expiry)
{
    until(expiry + seconds(BrokerSession::kResultMargin));
}

void AwaitingResult::until(double bound)
{
    m_handle = resultBounds().move(m_handle, bound);
}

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

// Stop flag, the record's cancel and pre stop loss, tested at the head of every step.
bool headPasses(SignalJob& job)
{
    if (SignalJob::parar() || job.cancel_seen()) {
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

// What a signal's steps carry from one to the next.
struct Chain
{
    bool stop_seen = false;
    // The present step's order left, or its window tried it: the step ends the row itself.
    bool sent = false;
    // Counted from just before the chain's first send until its last outcome is booked,
    // its row closed and counted: a stop waits for the whole of it.
    std::optional<AwaitingResult> awaiting;
};

// The signal's own expiry bounds the wait until the broker tells another.
void expectSignalExpiry(SignalJob& job, AwaitingResult& awaiting)
{
    try {
        awaiting.expires_at(epoch_from_local(str_to_datetime(job.expiracao())));
    } catch (const std::exception&) {
        // An expiry that does not read keeps the longest bound; the reading reports it.
    }
}

StepEnd runStep(SignalJob& job, Chain& chain, std::string& result)
{
    chain.sent = false;
    if (!headPasses(job)) {
        return StepEnd::Done;
    }
    const double moment = order_moment(job);
    EntryMoments::Held entry = job.run()->entries.hold(moment);
    const std::optional<Number> amount = sizedAtHandIn(job, hand_in_time(moment));
    if (!amount) {
        return StepEnd::Done;
    }
    // Counted before the send and before the last look at the stop: a stop either
    // finds the order counted, and waits for its first look at the broker, its search
    // and its result, or is seen here, and nothing is sent after it.
    if (!chain.awaiting) {
        chain.awaiting.emplace();
    }
    AwaitingResult& awaiting = *chain.awaiting;
    expectSignalExpiry(job, awaiting);
    if (SignalJob::parar()) {
        return StepEnd::Done;
    }
    std::optional<Placement> placement = order_window(job, *amount, entry.gate());
    entry.release();
    if (!placement) {
        return StepEnd::Done;
    }
    chain.sent = true;
    if (placement->not_sent) {
        unsent_order(job, placement->ordem);
        return StepEnd::Done;
    }
    if (kept_back_for_expiry(placement->ordem)) {
        expiry_mismatch_order(job, placement->ordem);
        return StepEnd::Done;
    }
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
    // The broker's expiry, when the layout takes it.
    expectSignalExpiry(job, awaiting);
    const Resultado resultado = read_result(job, *placement->ordem, *amount, situacao, chain.stop_seen);
    result = resultado.result;
    return settle(job, resultado, situacao);
}

// A chain the run's stop cut after a step that asked for another: the signal
// is closed, and counted once, by that step's result.
void cutChain(SignalJob& job, const std::string& result)
{
    job.close();
    if (result == "win") {
        job.count_win();
    } else if (result == "loss" || result == "equal") {
        job.count_hit();
    }
}

std::string shownStatus(SignalJob& job)
{
    const std::lock_guard guard(globais().lock);
    return job.record().situacao;
}

// The last step that asked for another: its result and the status it showed.
struct AskedStep
{
    std::string result;
    std::string situacao;
};

} // namespace

void execute_order(SignalJob& job)
{
    Chain chain;
    bool closeAtEnd = false;
    std::optional<AskedStep> asked;
    for (;;) {
        std::string result;
        const StepEnd end = runStep(job, chain, result);
        if (end == StepEnd::Done) {
            if (asked && !chain.sent) {
                // The further step ended before its order left (the stop, a cancel, a stop
                // level, overlap, pre stop loss, its moment passed): the step before, whose
                // order stood at the broker, ends the signal, shown as it ended, since the
                // further step's wait or cancel wrote over it, and counted.
                job.status(asked->situacao);
                cutChain(job, asked->result);
            }
            break;
        }
        closeAtEnd = closeAtEnd || end == StepEnd::FurtherThenClose;
        asked = AskedStep { result, shownStatus(job) };
        if (chain.stop_seen || SignalJob::parar() || job.cancel_seen()) {
            // The run is stopping, or the signal was cancelled while its order stood: the
            // order just read was booked, no new one starts.
            cutChain(job, result);
            break;
        }
    }
    if (closeAtEnd) {
        job.close();
    }
}

} // namespace execution

} // namespace robo
