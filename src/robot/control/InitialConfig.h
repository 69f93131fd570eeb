#pragma once

#include "robot/control/RunConfig.h"
#include "util/Number.h"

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

// Balance, counters, stop levels and the chosen money-management model of a
// run, with the entry preview in the run log. A broker or configuration
// failure passes to the caller; what was set before it stays set.
void initial_config(BrokerSession& corretora, RunReporter& reporter);

// The model part of the above: configures the run's model object and returns
// the preview lines, in order. Exposed for the tests of each model.
std::vector<std::string> preview_money_management(const RunConfig& config);

} // namespace robo
