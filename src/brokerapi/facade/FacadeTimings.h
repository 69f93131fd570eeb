#pragma once

#include <chrono>

namespace robo {

// Every wait of the facade ends; these are the bounds. The broker's own limits (15 s for
// an order answer, 30 s for the start-up data, 20 s for a stream's first candle) keep
// their values; the others are bounds where the broker sets none, chosen well above any
// answer a live broker gives, so that only a lost answer ever reaches them.
struct FacadeTimings
{
    using Seconds = std::chrono::duration<double>;

    // "Without pause": a wait looks again as soon as any frame lands; this is only the
    // longest time between two looks when nothing arrives at all.
    Seconds recheck { 0.25 };
    Seconds suspend { 0.5 };

    Seconds reply { 15.0 }; // an answer to one request
    Seconds balance_id { 30.0 }; // connect's wait for the selected balance
    Seconds order_answer { 15.0 }; // buy
    Seconds digital_order_answer { 15.0 }; // buy_digital_spot's placement answer
    Seconds init_pass { 30.0 }; // one pass of the start-up data
    int init_passes = 4; // passes of the full start-up data before giving up
    Seconds binary_result { 3.0 * 3600.0 }; // longest binary option plus settlement
    Seconds digital_first_frame { 30.0 }; // first position frame of a digital order
    Seconds candles { 60.0 }; // get_candles, all tries together
    Seconds stream_start { 20.0 };
    Seconds stream_stop { 60.0 };
    Seconds indicators { 30.0 };
    Seconds resend { 10.0 }; // a try that the broker's own rule sends again (bet info, instruments)
    int resend_tries = 3; // tries of those before giving up
    Seconds digital_order { 30.0 }; // buy_digital's own limit
    Seconds mood_start { 60.0 }; // first mood value of a new stream
};

} // namespace robo
