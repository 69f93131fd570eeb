#pragma once

#include "util/Clock.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace robo::sim {

// Time that runs `scale` times faster than real time, so a demo or a test sees
// minutes of trading in seconds. Wall time reads
//     origin_virtual + scale × (real now − origin_real)
// and a sleep lasts 1/scale of its length. Two processes built with the same
// real origin and scale read the same time, which is how the robot and the
// simulated broker share one clock across a process boundary.
class ScaledClock final : public Clock
{
public:
    ScaledClock(double scale, WallTime origin_real, WallTime origin_virtual);
    // Virtual time starts at the real origin.
    ScaledClock(double scale, WallTime origin_real);

    WallTime now() const override;
    SteadyTime steady_now() const override;
    void sleep_for(Duration d) override;
    // Blocks on the condition variable until the real instant of `deadline`,
    // so an answer that arrives early ends the wait at once.
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline,
        const std::function<bool()>& ready) override;

    double scale() const { return m_scale; }
    // A span of virtual time in real time.
    Duration real_span(Duration virtual_span) const;

private:
    double m_scale;
    WallTime m_originReal;
    WallTime m_originVirtual;
    std::chrono::steady_clock::time_point m_steadyOrigin;
};

// The clock that the options "--time-scale K" (a whole number from 1 to 1000)
// and "--time-origin EPOCH_MS" (default: now) describe, or why they are wrong.
struct ScaledClockOption
{
    std::shared_ptr<ScaledClock> clock;
    std::string error;
};
ScaledClockOption scaled_clock_from_options(const std::string& scale, const std::optional<std::string>& origin_ms);

} // namespace robo::sim
