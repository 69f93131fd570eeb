#pragma once

#include "robot/execution/ResultReading.h"
#include "robot/execution/SignalJob.h"

#include <string>

namespace robo::execution {

// How a step of a signal ended.
enum class StepEnd {
    Done, // the signal's chain ends here (closed, cancelled or left open)
    Further, // the same worker enters again, one expiration later
    FurtherThenClose, // a further step, and the signal is closed once the chain ends
};

// Win, loss, draw and error: the message, the status, the counters and the
// money-management model, then the close or a further step.
StepEnd settle(SignalJob& job, const Resultado& resultado, const std::string& situacao);

} // namespace robo::execution
