#pragma once

#include "util/Clock.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace robo::sim {

// Runs actions once a span of the process clock has passed, on one thread of its own, so a
// late answer holds up neither the connection's other answers nor an io thread, and a
// scaled or fake clock shortens the wait like every other wait of the broker.
class LateSends
{
public:
    LateSends();
    ~LateSends(); // stops, as stop() does
    LateSends(const LateSends&) = delete;
    LateSends& operator=(const LateSends&) = delete;

    void run_after(Clock::Duration delay, std::function<void()> action);

    // Drops what is still waiting and returns once an action being run has
    // ended, so nothing it reached is still in use; later actions never run.
    // A late action may hold the last reference to a connection, whose end
    // needs the io context that the broker's stop is about to destroy.
    void stop();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<Clock::SteadyTime, std::function<void()>> m_waiting; // same due: in arrival order
    std::uint64_t m_added = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace robo::sim
