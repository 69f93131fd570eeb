#pragma once

#include "robot/execution/SignalJob.h"

#include <optional>
#include <set>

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
class AwaitingResult
{
public:
    AwaitingResult();
    ~AwaitingResult();
    AwaitingResult(const AwaitingResult&) = delete;
    AwaitingResult& operator=(const AwaitingResult&) = delete;

    // The order's result is awaited until its expiry (seconds since the epoch) plus the result margin.
    void expires_at(double expiry);
    // Its wait gives up at `bound` (seconds since the epoch).
    void until(double bound);

private:
    std::multiset<double>::iterator m_handle;
};

// Orders sent, or about to be, whose result has not been booked yet, across
// every worker: a stop waits for them before it reports the run stopped.
int orders_awaiting_result();
// The latest moment (seconds since the epoch) at which one of them gives up
// waiting; empty when none is awaited.
std::optional<double> last_result_bound();

} // namespace robo
