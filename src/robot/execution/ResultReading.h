#pragma once

#include "brokercon/OperationRecord.h"
#include "robot/execution/SignalJob.h"
#include "util/Number.h"

#include <functional>
#include <optional>
#include <string>

namespace robo::execution {

// What the outcome handling acts on: "win", "loss", "equal" or "erro", and
// the step's money result (none when no result was obtained).
struct Resultado
{
    std::string result;
    std::optional<Number> profit;
};

// Waits for the reading moment, reads the result by rate or from the broker,
// books it and moves the record's times on by one expiration.
//
// An order the broker accepted is never forgotten: a stop, a stop level or a
// lost answer during this phase still ends in a read (every broker wait is
// bounded) and a booking; the stop only keeps further steps from starting,
// which `stop_seen` tells the caller. Once read, and before anything of it is
// written, `claim` is asked whether it may be: when it answers false (a stop
// ended the row meanwhile) nothing is booked or written.
Resultado read_result(SignalJob& job, const OperationRecord& ordem, const Number& amount, const std::string& situacao,
    bool& stop_seen, const std::function<bool()>& claim);

// The outcome the rate reading gives for its profit.
std::string result_of_profit(const std::optional<Number>& lucro);

} // namespace robo::execution
