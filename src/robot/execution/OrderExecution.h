#pragma once

#include "robot/execution/SignalJob.h"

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

// Orders the broker accepted whose result has not been booked yet, across
// every worker: a stop can wait for them before it reports the run stopped.
int orders_awaiting_result();
// The latest moment (seconds since the epoch) at which one of them gives up
// waiting; empty when none is awaited.
std::optional<double> last_result_bound();

} // namespace robo
