#pragma once

#include "util/Clock.h"

#include <cstdint>

namespace robo::execution {

// When a waiting step makes its passes (the look at Parar, the stop levels,
// the overlap lock and the connection between the start of a wait and its
// moment). The first comes a beat after the wait began, as on a step that
// wakes every beat, so whatever already held then is seen as soon as ever;
// the next ones when the pass bell calls (something looked at changed) and at
// the moment. After a pass that found the connection down, the next one is a
// beat away again, so every beat tries to reconnect while it stays down. A
// beat shorter than the bell's own keeps the step's own passes throughout.
class StepPasses
{
public:
    explicit StepPasses(Clock::Duration beat);

    // Sleeps until the next pass is due, `moment` (epoch seconds) at the latest.
    void wait_until(double moment);
    // The same up to a steady `end`.
    void wait_until(Clock::SteadyTime end);

    // After a pass: whether the broker connection was up at its end.
    void passed(bool connected) { m_beatAgain = !connected; }

private:
    template <typename Time> void waitUntil(Time end);

    Clock::Duration m_beat;
    bool m_beatAgain = true;
    std::uint64_t m_seen = 0;
};

} // namespace robo::execution
