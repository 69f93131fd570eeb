#include "support/Eventually.h"

namespace robo::test {

bool eventually(const std::function<bool()>& condition, WakeSignal& signal, std::chrono::milliseconds bound)
{
    SystemClock real;
    const auto deadline = real.steady_now() + bound;
    for (;;) {
        // Read before the look, so a ring while it looks is not missed.
        const std::uint64_t seen = signal.generation();
        if (condition()) {
            return true;
        }
        if (real.steady_now() >= deadline) {
            return false;
        }
        signal.wait_past(seen, deadline, real);
    }
}

} // namespace robo::test
