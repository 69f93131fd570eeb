#pragma once

#include "util/Clock.h"

#include <chrono>

namespace robo {

// Polls `ready` every `interval` through the clock seam until it gives true or `limit`
// has passed since the start; true when it gave true. `ready` is tried once more at the
// limit, so an answer that came during the last pause still counts.
template <typename Ready>
bool poll_until(Ready&& ready, std::chrono::duration<double> limit, std::chrono::duration<double> interval)
{
    Clock& clock = Clock::instance();
    const auto start = clock.steady_now();
    const auto step = std::chrono::duration_cast<Clock::Duration>(interval);
    const auto bound = std::chrono::duration_cast<Clock::Duration>(limit);
    for (;;) {
        if (ready()) {
            return true;
        }
        if (clock.steady_now() - start >= bound) {
            return ready();
        }
        clock.sleep_for(step);
    }
}

// Seconds passed on the steady side of the clock seam since `start`.
inline double seconds_since(Clock::SteadyTime start)
{
    return std::chrono::duration<double>(Clock::instance().steady_now() - start).count();
}

} // namespace robo
