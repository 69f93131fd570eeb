/*
 * Runs virtual time at a fixed multiple of real time, measured from origins set at construction:
 * virtual is origin plus elapsed real time times the scale. Waits go the other way, dividing by
 * the scale before they reach the standard library.
 */
#include "brokersim/ScaledClock.h"

#include "util/Numbers.h"

#include <stdexcept>
#include <thread>

namespace robo::sim {

namespace {

// Goes through double and cuts toward zero: 10 ticks at 0.25 give 2.
template <typename D> D scaled(D span, double factor)
{
    return D(static_cast<typename D::rep>(static_cast<double>(span.count()) * factor));
}

} // namespace

ScaledClock::ScaledClock(double scale, WallTime origin_real, WallTime origin_virtual)
    : m_scale(scale)
    , m_originReal(origin_real)
    , m_originVirtual(origin_virtual)
    , m_steadyOrigin(std::chrono::steady_clock::now())
{
    // NaN fails this test too.
    if (!(scale > 0.0)) {
        throw std::invalid_argument("the time scale must be a positive number");
    }
}

// Both times agree at the origin and part from there: with an origin 10 s ago and a scale of 60,
// the wall clock already stands 600 s past it.
ScaledClock::ScaledClock(double scale, WallTime origin_real)
    : ScaledClock(scale, origin_real, origin_real)
{
}

Clock::WallTime ScaledClock::now() const
{
    return m_originVirtual + scaled(std::chrono::system_clock::now() - m_originReal, m_scale);
}

Clock::SteadyTime ScaledClock::steady_now() const
{
    return m_steadyOrigin + scaled(std::chrono::steady_clock::now() - m_steadyOrigin, m_scale);
}

void ScaledClock::sleep_for(Duration d)
{
    std::this_thread::sleep_for(real_span(d));
}

bool ScaledClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline,
    const std::function<bool()>& ready)
{
    // At a scale of 60, a deadline 120 virtual seconds after the steady origin falls 2 real
    // seconds after it. The result is false if the deadline passes with the condition still unmet.
    const auto realDeadline = m_steadyOrigin + scaled(deadline - m_steadyOrigin, 1.0 / m_scale);
    return cv.wait_until(lock, realDeadline, ready);
}

Clock::Duration ScaledClock::real_span(Duration virtual_span) const
{
    return scaled(virtual_span, 1.0 / m_scale);
}

// A bad option gives a null clock and a message; success gives a clock and an empty message.
ScaledClockOption scaled_clock_from_options(const std::string& scale, const std::optional<std::string>& origin_ms)
{
    const auto factor = parse_whole(scale);
    if (!factor || *factor < 1 || *factor > 1000) {
        return { nullptr, "bad time scale (a whole number from 1 to 1000)" };
    }
    // Processes given the same scale and origin show the same virtual wall time, whenever each one
    // started.
    auto origin = std::chrono::system_clock::now();
    if (origin_ms) {
        const auto ms = parse_whole(*origin_ms);
        if (!ms || *ms < 0) {
            return { nullptr, "bad time origin (milliseconds since the epoch)" };
        }
        origin = std::chrono::system_clock::time_point(std::chrono::milliseconds(*ms));
    }
    return { std::make_shared<ScaledClock>(static_cast<double>(*factor), origin), {} };
}

} // namespace robo::sim
