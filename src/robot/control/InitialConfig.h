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

// One broker step of the run's start (the mode switch, the balance, the MT4
// caches). A connection lost in the first seconds of a run (the broker closed
// it, or sent a frame that could not be read) is met as a signal worker meets
// it later: the session reconnects and the step is tried again, three tries
// in all. A failure on a live connection, or of the last try, passes to the
// caller.
void start_step(BrokerSession& corretora, const std::function<void()>& step);

// Balance, counters, stop levels and the chosen money-management model of a
// run, with the entry preview in the run log. A broker or configuration
// failure passes to the caller; what was set before it stays set.
void initial_config(BrokerSession& corretora, RunReporter& reporter);

// The model part of the above: configures the run's model object and returns
// the preview lines, in order. Exposed for the tests of each model.
std::vector<std::string> preview_money_management(const RunConfig& config);

} // namespace robo
