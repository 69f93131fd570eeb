#pragma once

#include "brokercon/OperationRecord.h"
#include "robot/execution/SignalJob.h"
#include "util/MomentGate.h"
#include "util/Number.h"

#include <optional>
#include <string>

namespace robo::execution {

// The step's order moment in epoch seconds: `datetime_atual` less `delay_1_entrada`.
double order_moment(SignalJob& job);

// When the step hands its order in: this far ahead of the order moment, so
// that the order is ready when the moment comes. The frame itself is held
// until the moment (see order_window).
double hand_in_time(double moment);

// Whether an order of `letter` ("D" or "B") sent now for the step is late: the
// option would expire after the mark the step's `expiracao` names. A late order
// is never sent; its signal ends "Cancelado: Horário Do Sinal Já Passou.".
bool is_late(SignalJob& job, const std::string& letter);

// Waits until `moment`, the step's hand-in time, testing the stops on every
// pass. The passes keep their length, but the last one ends at the order
// time itself rather than up to a pass later. False when the step ends
// instead (stop, the record's cancel, pre stop loss, stop level, overlap, the
// order late at the wait's end).
bool entry_wait(SignalJob& job, double moment);

// The order window: up to 10 seconds of attempts, in the attempt list of the
// configured option type, with a short pause after a refused pass. The
// attempts' frames pass through `gate` (may be null): one handed in before
// the gate's moment is sent at that moment, together with the others due then.
struct Placement
{
    OperationRecordPtr ordem; // the last attempt's record; null when none was made
    bool accepted = false;
    // The last attempt got no answer and the broker's books did not show it:
    // nothing more was sent for the step.
    bool no_answer = false;
    // The last attempt was given up before sending (no request id free).
    bool not_sent = false;
};
// Every try is preceded by the look at the record's cancel (claim_send): a
// cancel before it sends nothing. Empty when a stop level, the stop button
// between attempts, or a cancel before the first try ended the step inside the
// window; a cancel after a refused try ends the window with that refusal.
std::optional<Placement> order_window(SignalJob& job, const Number& amount, MomentGate* gate);

// An order sent without an answer: looked for at the broker until its bound,
// with a message and status while it is. True once the broker's word on it is
// known (`placement` then accepted or refused), false when it is still
// unknown at the bound.
bool search_unanswered(SignalJob& job, Placement& placement);

// Books an accepted order: message, step text as status, balance. Answers the
// step text. An error here is written to the order log and the result is
// still read: the order is at the broker whatever the window shows.
std::string accept_order(SignalJob& job, const OperationRecord& ordem);

// Refused by the broker: message, status, the order record to the order log,
// and the signal closed.
void refuse_order(SignalJob& job, const OperationRecordPtr& ordem);

// Sent without an answer and not found at the broker by the search's bound: message, status, the
// order record to the order log, and the signal closed. Never counted as a
// refusal: the order may stand at the broker.
void unanswered_order(SignalJob& job, const OperationRecordPtr& ordem);
// A stop that waited past its bound ends the row of an order still without an
// answer or a result: said as an unanswered order, and closed.
void unknown_at_stop(SignalJob& job);

// Given up before it was sent: message, status, the order record to the
// order log, and the signal closed. Neither a refusal nor unanswered.
void unsent_order(SignalJob& job, const OperationRecordPtr& ordem);

// Attempt list of a refused pass as the order log prints it.
std::vector<std::string> attempt_list(const std::string& select_type, const std::string& tipo_op);

} // namespace robo::execution
