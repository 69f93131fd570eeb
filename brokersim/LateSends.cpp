/*
 * Keeps actions sorted by due time and runs them on one thread, which sleeps until the earliest is
 * due. Actions run with the mutex released, so they may call run_after themselves, but a slow one
 * delays those behind it. An action must not call stop(), which would make the thread join itself.
 */
#include "brokersim/LateSends.h"

#include <iostream>
#include <vector>

namespace robo::sim {

LateSends::LateSends()
    : m_thread([this] { run(); })
{
}

LateSends::~LateSends()
{
    stop();
}

void LateSends::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LateSends::run_after(Clock::Duration delay, std::function<void()> action)
{
    const auto due = Clock::instance().steady_now() + delay;
    {
        std::lock_guard lock(m_mutex);
        m_waiting.emplace(due, std::move(action));
        ++m_added;
    }
    m_wake.notify_all();
}

void LateSends::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_waiting.empty()) {
            m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            continue;
        }
        // An earlier action added meanwhile ends the wait, so its due time is looked at.
        const auto due = m_waiting.begin()->first;
        // If the thread waits for an action due in 10 s and one due in 1 s arrives, the count
        // differs, the wait ends, and the loop starts again from the new earliest entry.
        const auto added = m_added;
        Clock::instance().wait_until(
            lock, m_wake, due, [&] { return m_stopping || m_added != added || Clock::instance().steady_now() >= due; });
        if (m_stopping)
            break;
        std::vector<std::function<void()>> ready;
        const auto now = Clock::instance().steady_now();
        while (!m_waiting.empty() && m_waiting.begin()->first <= now) {
            ready.push_back(std::move(m_waiting.begin()->second));
            m_waiting.erase(m_waiting.begin());
        }
        lock.unlock();
        for (auto& action : ready) {
            try {
                // An exception leaving the thread's function would end the process, so a failed
                // action is logged and the next one runs.
                action();
            } catch (const std::exception& e) {
                std::cerr << "broker-sim: late send failed: " << e.what() << '\n';
            }
        }
        lock.lock();
    }
}

} // namespace robo::sim
