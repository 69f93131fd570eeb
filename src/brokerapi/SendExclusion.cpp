#include "brokerapi/SendExclusion.h"

namespace robo::brokerapi {

bool SendExclusion::acquire_write(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    if (!m_cleared.wait_for(lock, bound, [this] { return !m_handling && !m_writing; }))
        return false;
    m_writing = true;
    return true;
}

void SendExclusion::force_write()
{
    std::lock_guard lock(m_mutex);
    m_writing = true;
}

void SendExclusion::release_write()
{
    {
        std::lock_guard lock(m_mutex);
        m_writing = false;
    }
    m_cleared.notify_all();
}

void SendExclusion::begin_handling()
{
    std::unique_lock lock(m_mutex);
    // A writer holds the marker only while it hands one frame to the
    // connection's queue, never across the network write, so this is short.
    m_cleared.wait(lock, [this] { return !m_writing; });
    m_handling = true;
}

void SendExclusion::end_handling()
{
    {
        std::lock_guard lock(m_mutex);
        m_handling = false;
    }
    m_cleared.notify_all();
}

void SendExclusion::clear()
{
    {
        std::lock_guard lock(m_mutex);
        m_handling = false;
        m_writing = false;
    }
    m_cleared.notify_all();
}

bool SendExclusion::handling() const
{
    std::lock_guard lock(m_mutex);
    return m_handling;
}

bool SendExclusion::writing() const
{
    std::lock_guard lock(m_mutex);
    return m_writing;
}

} // namespace robo::brokerapi
