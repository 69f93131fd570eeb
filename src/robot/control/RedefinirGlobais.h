#pragma once

namespace robo {

// The end-of-run reset: money values and counters back to the integer 0, a
// new empty schedule, started-minutes list and parsed list, the stop request
// cleared and fresh, unconfigured money-management objects. Containers and
// objects are replaced, never emptied in place, so a worker still holding the
// old ones keeps them valid; it also starts a new run generation, so such a
// worker stops writing into the robot state at once.
void redefinir_globais();

} // namespace robo
