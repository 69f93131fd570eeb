#pragma once

#include <atomic>
#include <thread>

namespace robo::sim {

class SimBroker;

// Restarts the broker once its Nth order has been answered. The restart runs on a thread
// of its own, since it may not run on the broker's io threads, which send the answer.
// Destroy it before the broker stops.
class RestartAfterOrder
{
public:
    RestartAfterOrder(SimBroker& broker, int order);
    ~RestartAfterOrder();
    RestartAfterOrder(const RestartAfterOrder&) = delete;
    RestartAfterOrder& operator=(const RestartAfterOrder&) = delete;

private:
    void run();

    SimBroker& m_broker;
    const int m_order;
    std::atomic<bool> m_ending { false };
    std::thread m_thread;
};

} // namespace robo::sim
