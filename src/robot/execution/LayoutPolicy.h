#pragma once

#include "robot/RunContext.h"
#include "util/Clock.h"

namespace robo::execution {

// Where the order execution of an MT4 list differs from that of a standard
// list. One implementation of the phases reads these switches, so a fix in a
// phase reaches both layouts.
struct LayoutPolicy
{
    bool mt4 = false;
    // Pause before the pre-checks: the standard scheduler dispatches a minute early.
    Clock::Duration pre_check_wait {};
    // Pass length of the entry wait.
    Clock::Duration entry_poll {};
    // The standard layout asks the broker per signal and cancels when it cannot
    // tell; the MT4 layout reads the market caches and goes on without them.
    bool unknown_open_cancels = true;
    bool missing_payout_cancels = true;
    bool candle_colour_trend = true;
    // MT4: head, lock, entry wait, then the amount; standard: amount, then wait.
    bool amount_after_wait = false;
    bool overlap_lock = false;
    // MT4 takes the broker's expiry of the accepted order and reads the balance.
    bool broker_expiry = false;
    bool announce_result_reading = false;
    bool book_draws = false;
    bool manual_draw_closes = false;
};

const LayoutPolicy& policy_for(ListLayout layout);

} // namespace robo::execution
