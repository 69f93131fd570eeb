#pragma once

#include "brokerapi/AnswerKey.h"
#include "util/Clock.h"
#include "util/WakeSignal.h"

#include <chrono>
#include <string>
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

// The same for an answer that comes as the frame named `name` with request id
// `request_id`: answers to other requests do not wake the wait.
template <typename Ready>
bool await_answer(const std::string& name, const std::string& request_id, Ready&& ready,
    std::chrono::duration<double> limit, std::chrono::duration<double> interval)
{
    return WakeSignal::arrivals().wait_for(brokerapi::answer_key(name, request_id), std::forward<Ready>(ready),
        clock_duration(limit), clock_duration(interval));
}

// The same for news about one option or order that comes under `key` (see
// AnswerKey.h): frames about the others do not wake the wait.
template <typename Ready>
bool await_keyed(
    const std::string& key, Ready&& ready, std::chrono::duration<double> limit, std::chrono::duration<double> interval)
{
    return WakeSignal::arrivals().wait_for(
        key, std::forward<Ready>(ready), clock_duration(limit), clock_duration(interval));
}

// Seconds passed on the steady side of the clock seam since `start`.
inline double seconds_since(Clock::SteadyTime start)
{
    return std::chrono::duration<double>(Clock::instance().steady_now() - start).count();
}

} // namespace robo
