/*
 * Waits on its own thread until the broker has answered enough orders, then restarts it once.
 */
#include "brokersim/RestartAfterOrder.h"

#include "brokersim/SimBroker.h"

#include <iostream>

namespace robo::sim {

RestartAfterOrder::RestartAfterOrder(SimBroker& broker, int order)
    : m_broker(broker)
    , m_order(order)
    , m_thread([this] { run(); })
{
}

RestartAfterOrder::~RestartAfterOrder()
{
    m_ending = true;
    m_thread.join();
}

void RestartAfterOrder::run()
{
    const auto due = [this] { return m_ending || m_broker.answered_orders() >= m_order; };
    // The hour bounds a single wait, not the whole: a wait that times out starts again until the
    // condition holds.
    while (!m_broker.wait_until(due, std::chrono::hours(1))) { }
    if (m_ending)
        return;
    try {
        m_broker.restart();
    } catch (const std::exception& e) {
        std::cerr << "broker-sim: restart failed: " << e.what() << '\n';
    }
}

} // namespace robo::sim
