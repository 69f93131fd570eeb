#pragma once

#include "robot/execution/SignalJob.h"

#include <functional>
#include <list>
#include <optional>

namespace robo::execution {

// The order execution of one signal: its first step and every further step
// (martingale, sorosgale, the manual tree, a draw repeated), each one amount,
// entry wait, order, result and outcome, in the phase order of the layout.
// Further steps run as a loop in the worker, never as a recursion, so any
// number of draws in a row costs no stack.
void execute_order(SignalJob& job);

} // namespace robo::execution

namespace robo {

// One order counted among those awaiting a result for as long as this lives:
// from just before its send until its outcome is booked, so that a stop never
// cancels a row whose order may stand at the broker. Until its bound is known
// it counts with the longest an order can take.
//
// A stop that has waited past the last bound it announced ends the rows still
// unknown itself (give_up_awaiting_results): their workers then write nothing
// more. So a worker claims its order before it writes what a broker wait brought.
class AwaitingResult
{
public:
    // `unknownAtStop` ends the order's row as unanswered, when a stop gives it up.
    explicit AwaitingResult(std::function<void()> unknownAtStop = {});
    ~AwaitingResult();
    AwaitingResult(const AwaitingResult&) = delete;
    AwaitingResult& operator=(const AwaitingResult&) = delete;

    // The order's result is awaited until its expiry (seconds since the epoch) plus the result margin.
    void expires_at(double expiry);
    // Its wait gives up at `bound` (seconds since the epoch).
    void until(double bound);

    // The worker is to write what a broker wait brought: false when a stop has ended
    // the row already, and then nothing more may be written of the order. Once claimed,
    // a stop waits for the worker instead of ending the row, until `reopen`.
    bool claim();
    // A further wait of the broker begins: a stop may end the row again.
    void reopen();

    // The order as the process-wide list of awaited orders keeps it.
    struct Entry;

private:
    std::list<Entry>::iterator m_handle;
};

// Orders sent, or about to be, whose result has not been booked yet and which no
// stop gave up, across every worker: a stop waits for them before it reports the run stopped.
int orders_awaiting_result();
// The latest moment (seconds since the epoch) at which one of them gives up
// waiting; empty when none is awaited.
std::optional<double> last_result_bound();
// Ends the row of every order still awaiting its result and not claimed by its
// worker as unanswered, and has its worker write nothing more of it; the number of them.
int give_up_awaiting_results();

} // namespace robo
