#pragma once

#include "robot/control/RunConfig.h"
#include "util/Number.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace robo {

class BrokerSession;
class RunReporter;

// The payout every entry preview assumes, whatever the assets pay.
inline constexpr int kPreviewPayout = 87;

// A section's first entry: money when the section's `tipo` reads "Valor" in
// any case, otherwise a percentage of gerenciamento.banca, rounded to cents.
Number first_entry_amount(const RunConfig& config, std::string_view section);

// How often a broker step of the run's start is tried in all.
inline constexpr int kStartStepTries = 3;

// One broker step of the run's start (the mode switch, the balance, the MT4
// caches), named for the user's log. `step` returns false when it ended
// without the broker's answer. A connection lost in the first seconds of a run
// (the broker closed it, or sent a frame that could not be read) is met as a
// signal worker meets it later: the session reconnects and the step is tried
// again, kStartStepTries in all, each retry logged. A step left unanswered is
// tried again the same way, on the connection it has when that one is up. An
// error on a live connection, or of the last try, passes to the caller; the
// last try left unanswered throws RunStepFailure naming the step.
void start_step(
    BrokerSession& corretora, RunReporter& reporter, std::string_view name, const std::function<bool()>& step);

// The user's log lines of the above: before try `next_try`, and after the last.
std::string start_step_retry_line(std::string_view name, int next_try);
std::string start_step_failure_line(std::string_view name);

// Balance, counters, stop levels and the chosen money-management model of a
// run, with the entry preview in the run log. A broker or configuration
// failure passes to the caller; what was set before it stays set.
void initial_config(BrokerSession& corretora, RunReporter& reporter);

// The model part of the above: configures the run's model object and returns
// the preview lines, in order. Exposed for the tests of each model.
std::vector<std::string> preview_money_management(const RunConfig& config);

} // namespace robo
