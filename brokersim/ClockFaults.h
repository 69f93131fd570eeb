#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace robo::sim {

// Faults of the broker clock that "timeSync" reports (the broker's own books
// keep the true clock). Switched on at any time, from any thread.
class ClockFaults
{
public:
    static constexpr double kHugeMs = 1e20;

    // Every second "timeSync" reports kHugeMs, the others the true clock.
    std::atomic<bool> every_other_huge { false };
    // Each "timeSync" reports this many ms less than the one before; 0 = off.
    std::atomic<std::int64_t> step_back_ms { 0 };

    // What the next "timeSync" reports when the broker clock reads `clock_ms`.
    double next_report(std::int64_t clock_ms);

private:
    std::mutex m_mutex;
    std::optional<std::int64_t> m_lastReported;
    bool m_hugeNext = true;
};

} // namespace robo::sim
