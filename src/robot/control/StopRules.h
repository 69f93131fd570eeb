#pragma once

#include "util/Number.h"

namespace robo {

enum class StopCause { None, StopWin, StopLoss, PreStopLoss };

// The money a stop is decided on; both sides of every comparison are rounded
// to two decimals first, so 9.996 reaches a stop win of 10.
struct StopLevels
{
    Number ganho;
    Number stop_win_valor;
    Number stop_loss_valor;
    bool pre_stop_loss = false;

    // The robot state's values now.
    static StopLevels current();
};

// The scheduler's test: stop win, then stop loss, then the pre-stop-loss flag.
StopCause stop_requested_by(const StopLevels& levels);

// The cause the stop summary names: stop win, then the pre-stop-loss flag,
// then stop loss (so a pre-stop-loss at the stop-loss level is named as such).
StopCause stop_summary_cause(const StopLevels& levels);

} // namespace robo
