#pragma once

#include "brokercon/OperationRecord.h"
#include "robot/execution/SignalJob.h"

namespace robo::execution {

// The step's order was kept back because the broker's clock would have given
// it another expiry than the signal's (OperationRecord::expiry_mismatch).
bool kept_back_for_expiry(const OperationRecordPtr& ordem);

// Ends the signal of an order kept back that way: message, status, the order
// record to the order log. Never told as a refusal nor as an order without an
// answer: the broker never saw it.
void expiry_mismatch_order(SignalJob& job, const OperationRecordPtr& ordem);

} // namespace robo::execution
