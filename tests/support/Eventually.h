#pragma once

#include "util/WakeSignal.h"

#include <chrono>
#include <functional>

namespace robo::test {

// Waits until `condition` holds for something another thread brings: looks
// now and again each time `signal` rings. The broker client's receive thread
// rings WakeSignal::arrivals() after every frame it files and at every change
// of the connection; the simulated broker rings its activity() at every frame
// it receives and every connection opened or closed. `bound`, real time
// whatever clock the process reads, only ends a wait whose event never comes,
// so the test fails instead of hanging.
bool eventually(const std::function<bool()>& condition, WakeSignal& signal = WakeSignal::arrivals(),
    std::chrono::milliseconds bound = std::chrono::seconds(10));

} // namespace robo::test
