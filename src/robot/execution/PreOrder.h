#pragma once

#include "robot/execution/SignalJob.h"

namespace robo::execution {

// The checks a signal passes before its first order: stops, connection,
// flags, open asset, payout and option type, minimum payout, news and trend.
// True when the order execution may start; the record then holds `tipo_op`
// and `payout`. A failed check has already logged and cancelled as needed.
bool pre_checks_pass(SignalJob& job);

// The option type and payout chosen for `select_type` from the open flags
// and the payouts (digital, turbo-or-binary); "T" stands for turbo until the
// open re-check turns it into "B".
struct OptionChoice
{
    std::string tipo_op;
    int payout = 0;
    friend bool operator==(const OptionChoice&, const OptionChoice&) = default;
};
OptionChoice choose_option(const std::string& select_type, bool digital, bool turbo, bool binary, int payout_digital,
    int payout_binary, int timeframe);

} // namespace robo::execution
