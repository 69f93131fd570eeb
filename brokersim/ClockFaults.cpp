/*
 * Works out the time that "timeSync" reports while clock faults are on; a mutex guards the history
 * that both faults build on.
 */
#include "brokersim/ClockFaults.h"

namespace robo::sim {

double ClockFaults::next_report(std::int64_t clock_ms)
{
    const std::lock_guard lock(m_mutex);
    if (every_other_huge.load()) {
        // The flag starts true and is flipped before the test, so the first report is the huge
        // one. That return leaves m_lastReported untouched.
        m_hugeNext = !m_hugeNext;
        if (!m_hugeNext)
            return kHugeMs;
    }
    const std::int64_t step = step_back_ms.load();
    const std::int64_t reported = step != 0 && m_lastReported ? *m_lastReported - step : clock_ms;
    m_lastReported = reported;
    return static_cast<double>(reported);
}

} // namespace robo::sim
