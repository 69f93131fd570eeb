#pragma once

#include "util/Clock.h"
#include "util/DateTime.h"

#include <chrono>
#include <memory>

namespace robo::test {

// Real time run `factor` times faster from a chosen local moment: a 20-second
// wait takes a second, and the simulated broker, which reads the same process
// clock, sees the same fast minutes. For end-to-end runs of whole signals.
class ScaledClock final : public Clock
{
public:
    ScaledClock(LocalDateTime start, double factor)
        : m_factor(factor), m_realStart(std::chrono::system_clock::now()), m_steadyStart(std::chrono::steady_clock::now()),
          m_virtualStart(WallTime{} + std::chrono::duration_cast<WallTime::duration>(
                                          std::chrono::duration<double>(epoch_from_local(start))))
    {
    }

    WallTime now() const override
    {
        return m_virtualStart + scaled<WallTime::duration>(std::chrono::system_clock::now() - m_realStart);
    }
    SteadyTime steady_now() const override
    {
        return m_steadyStart + scaled<SteadyTime::duration>(std::chrono::steady_clock::now() - m_steadyStart);
    }
    void sleep_for(Duration d) override
    {
        if (d.count() > 0) {
            m_real.sleep_for(std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::nano>(
                static_cast<double>(d.count()) / m_factor)));
        }
    }

private:
    template <typename To, typename From>
    To scaled(From elapsed) const
    {
        return std::chrono::duration_cast<To>(
            std::chrono::duration<double, std::nano>(static_cast<double>(std::chrono::nanoseconds(elapsed).count()) * m_factor));
    }

    double m_factor;
    SystemClock m_real;
    std::chrono::system_clock::time_point m_realStart;
    std::chrono::steady_clock::time_point m_steadyStart;
    WallTime m_virtualStart;
};

} // namespace robo::test
