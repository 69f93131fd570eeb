/*
 * Maps a list layout to one of two constant sets of switches, each built on the first call and
 * returned by reference rather than copied.
 */
#include "robot/execution/LayoutPolicy.h"

#include <chrono>

namespace robo::execution {

const LayoutPolicy& policy_for(ListLayout layout)
{
    using namespace std::chrono_literals;
    // The switches not named here keep the struct's defaults: the three that default to true stay
    // on, the others off.
    static const LayoutPolicy standard {
        .mt4 = false,
        .pre_check_wait = 20s,
        .entry_poll = 1s,
    };
    static const LayoutPolicy mt4 {
        .mt4 = true,
        .pre_check_wait = 0s,
        .entry_poll = 50ms,
        .unknown_open_cancels = false,
        .missing_payout_cancels = false,
        .candle_colour_trend = false,
        .amount_after_wait = true,
        .overlap_lock = true,
        .broker_expiry = true,
        .announce_result_reading = true,
        .book_draws = true,
        .manual_draw_closes = true,
    };
    return layout == ListLayout::Mt4 ? mt4 : standard;
}

} // namespace robo::execution
