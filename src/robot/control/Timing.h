#pragma once

#include <chrono>

namespace robo {

// The run scheduler's and the window buttons' fixed waits, together so that a
// test can shrink them all at once. The order road's and the broker's waits
// live beside the code they bound; the table of fixed waits in
// docs/architecture.md names them with these, and a wait added anywhere
// belongs there too. Each of these goes through the process clock
// (Clock::instance()), never a direct sleep.
struct Timing
{
    using Duration = std::chrono::nanoseconds;

    Duration flash = std::chrono::seconds(2); // a status frame stays shown
    Duration stop = std::chrono::seconds(15); // workers leave before the cancel-all
    Duration mt4_preload = std::chrono::seconds(7); // the caches settle before the MT4 list is read
    Duration standard_pass = std::chrono::seconds(2);
    Duration mt4_pass = std::chrono::milliseconds(250);
    Duration mt4_refresh = std::chrono::seconds(2); // the MT4 loop redraws at most this often
    Duration cancel_arm = std::chrono::seconds(5); // a double-click arms a cancel for this long
    Duration result_poll = std::chrono::milliseconds(500); // the stop looks again for open orders
    // The stop waits for the orders awaiting a result until the last bound it announced
    // plus this, one reply bound: a look begun before that bound ends by then.
    Duration past_bound = std::chrono::seconds(15);

    // Every wait multiplied by `factor` (0.001 turns seconds into milliseconds).
    Timing scaled(double factor) const
    {
        const auto scale = [factor](Duration d) {
            return std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::nano>(d) * factor);
        };
        return Timing { scale(flash), scale(stop), scale(mt4_preload), scale(standard_pass), scale(mt4_pass),
            scale(mt4_refresh), scale(cancel_arm), scale(result_poll), scale(past_bound) };
    }
};

} // namespace robo
