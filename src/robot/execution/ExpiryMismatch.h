#pragma once

#include "brokercon/OperationRecord.h"
#include "robot/execution/SignalJob.h"

#include <optional>

namespace robo::execution {

// The step's order was kept back because the broker's clock would have given
// it another expiry than the signal's (OperationRecord::expiry_mismatch).
bool kept_back_for_expiry(const OperationRecordPtr& ordem);

// Ends the signal of an order kept back that way: message, status, the order
// record to the order log. Never told as a refusal nor as an order without an
// answer: the broker never saw it.
void expiry_mismatch_order(SignalJob& job, const OperationRecordPtr& ordem);

// The expiry the broker's answer names for an accepted order, taken as the
// signal's when it lies within the longest expiry an order can have from now.
// A later one (a broker's error) would keep the worker, and the run, waiting
// for it: it is written to the order log and the signal keeps its own.
std::optional<double> usable_broker_expiry(const OperationRecord& ordem);

} // namespace robo::execution
