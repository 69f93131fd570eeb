#pragma once

// For tests that link the simulated broker.
#include "brokersim/ScaledClock.h"
#include "util/DateTime.h"

#include <chrono>
#include <memory>

namespace robo::test {

// Real time run `scale` times faster from the local moment `start`: installed
// as the process clock, the robot and the simulated broker in this process
// read the same fast minutes, so a trade's waits pass in seconds while both
// sides agree on the time.
inline std::shared_ptr<sim::ScaledClock> fast_clock_from(LocalDateTime start, double scale)
{
    using namespace std::chrono;
    const auto origin
        = system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(epoch_from_local(start))));
    return std::make_shared<sim::ScaledClock>(scale, system_clock::now(), origin);
}

} // namespace robo::test
