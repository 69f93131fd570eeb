#pragma once

#include "util/Clock.h"
#include "util/WakeSignal.h"

#include <chrono>
#include <utility>

namespace robo {

// Looks with `ready` now and again whenever a frame lands, at the latest `interval`
// after the previous look, until it gives true or `limit` has passed since the start;
// true when it gave true. `ready` is tried once more at the limit, so an answer that
// came during the last wait still counts.
template <typename Ready>
bool await_answer(Ready&& ready, std::chrono::duration<double> limit, std::chrono::duration<double> interval)
{
    return WakeSignal::arrivals().wait_for(std::forward<Ready>(ready), clock_duration(limit), clock_duration(interval));
}

// Seconds passed on the steady side of the clock seam since `start`.
inline double seconds_since(Clock::SteadyTime start)
{
    return std::chrono::duration<double>(Clock::instance().steady_now() - start).count();
}

} // namespace robo
