/*
 * Keeps a set of names and a path-to-status map that a test may change while io threads look them
 * up. Each object locks its own mutex for one call at a time, and a lookup returns a copy that
 * outlives the lock. A repeated path keeps its last status; erasing an absent entry changes
 * nothing.
 */
#include "brokersim/Scenario.h"

namespace robo::sim {

void NameSet::insert(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_names.insert(name);
}

void NameSet::erase(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_names.erase(name);
}

void NameSet::clear()
{
    std::lock_guard lock(m_mutex);
    m_names.clear();
}

bool NameSet::contains(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return m_names.count(name) != 0;
}

void StatusOverrides::set(const std::string& path, int status)
{
    std::lock_guard lock(m_mutex);
    m_status[path] = status;
}

void StatusOverrides::erase(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_status.erase(path);
}

void StatusOverrides::clear()
{
    std::lock_guard lock(m_mutex);
    m_status.clear();
}

std::optional<int> StatusOverrides::find(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_status.find(path);
    if (it == m_status.end())
        return std::nullopt;
    return it->second;
}

} // namespace robo::sim
