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

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace robo {

struct AwaitingResult::Entry
{
    double bound = 0;
    std::function<void()> unknownAtStop;
    bool claimed = false; // its worker writes what a broker wait brought
    bool givenUp = false; // a stop ended its row
};

namespace {

// Every order whose result is awaited: the moment its wait gives up, and whether a
// stop may end its row.
class ResultBounds
{
public:
    using Entry = AwaitingResult::Entry;
    using Handle = std::list<Entry>::iterator;

    Handle add(double bound, std::function<void()> unknownAtStop)
    {
        const std::lock_guard lock(m_mutex);
        m_entries.push_back(Entry { bound, std::move(unknownAtStop) });
        return std::prev(m_entries.end());
    }
    void move(Handle handle, double bound)
    {
        const std::lock_guard lock(m_mutex);
        handle->bound = bound;
    }
    void remove(Handle handle)
    {
        const std::lock_guard lock(m_mutex);
        m_entries.erase(handle);
    }
    bool claim(Handle handle)
    {
        const std::lock_guard lock(m_mutex);
        handle->claimed = !handle->givenUp;
        return handle->claimed;
    }
    void reopen(Handle handle)
    {
        const std::lock_guard lock(m_mutex);
        handle->claimed = false;
    }
    int count() const
    {
        const std::lock_guard lock(m_mutex);
        return static_cast<int>(
            std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.givenUp; }));
    }
    std::optional<double> last() const
    {
        const std::lock_guard lock(m_mutex);
        std::optional<double> last;
        for (const Entry& e : m_entries) {
            if (!e.givenUp && (!last || e.bound > *last)) {
                last = e.bound;
            }
        }
        return last;
    }
    // Marks every entry not claimed as given up; what ends their rows, to run unlocked.
    std::vector<std::function<void()>> giveUp()
    {
        std::vector<std::function<void()>> ends;
        const std::lock_guard lock(m_mutex);
        for (Entry& e : m_entries) {
            if (!e.givenUp && !e.claimed) {
                e.givenUp = true;
                ends.push_back(std::move(e.unknownAtStop));
            }
        }
        return ends;
    }

private:
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries;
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

AwaitingResult::AwaitingResult(std::function<void()> unknownAtStop)
    : m_handle(resultBounds().add(Clock::instance().epoch_seconds() + seconds(BrokerSession::kLongestExpiry)
            + seconds(BrokerSession::kResultMargin),
        std::move(unknownAtStop)))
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
    resultBounds().move(m_handle, bound);
}

bool AwaitingResult::claim()
{
    return resultBounds().claim(m_handle);
}

void AwaitingResult::reopen()
{
    resultBounds().reopen(m_handle);
}

int orders_awaiting_result()
{
    return resultBounds().count();
}

std::optional<double> last_result_bound()
{
    return resultBounds().last();
}

int give_up_awaiting_results()
{
    const std::vector<std::function<void()>> ends = resultBounds().giveUp();
    for (const auto& end : ends) {
        if (end) {
            end();
        }
    }
    return static_cast<int>(ends.size());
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
    // its row closed and counted: a stop waits for the whole of it, up to its own bound.
    std::optional<AwaitingResult> awaiting;
    // A stop ended the row without the order's result: nothing more is written of it.
    bool given_up = false;
};

// Whether the worker may write what a broker wait brought (see AwaitingResult).
bool claimed(Chain& chain)
{
    chain.given_up = chain.given_up || !chain.awaiting->claim();
    return !chain.given_up;
}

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
        chain.awaiting.emplace([stopped = job]() mutable { unknown_at_stop(stopped); });
    }
    AwaitingResult& awaiting = *chain.awaiting;
    expectSignalExpiry(job, awaiting);
    if (SignalJob::parar()) {
        return StepEnd::Done;
    }
    // The step's broker waits begin: until the worker claims the order again, a stop
    // that has waited past its bound may end the row itself.
    awaiting.reopen();
    std::optional<Placement> placement = order_window(job, *amount, entry.gate());
    entry.release();
    if (!placement) {
        return StepEnd::Done;
    }
    chain.sent = true;
    if (!claimed(chain)) {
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
    if (placement->no_answer) {
        if (const std::optional<double> bound = job.session().search_bound(*placement->ordem)) {
            awaiting.until(*bound);
        }
        awaiting.reopen();
        const bool found = search_unanswered(job, *placement);
        if (!claimed(chain)) {
            return StepEnd::Done;
        }
        if (!found) {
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
    awaiting.reopen();
    const Resultado resultado
        = read_result(job, *placement->ordem, *amount, situacao, chain.stop_seen, [&] { return claimed(chain); });
    if (chain.given_up) {
        return StepEnd::Done;
    }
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
        if (chain.given_up) {
            // The stop ended the row: nothing of it is written any more.
            return;
        }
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
