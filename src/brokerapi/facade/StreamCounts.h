#pragma once

#include <map>
#include <mutex>
#include <string>

namespace robo {

// How many callers use each shared broker stream. One broker subscription serves them
// all, so only the first start subscribes for real and only the last stop cancels.
class StreamCounts
{
public:
    // True for the first user of `key`.
    bool acquire(const std::string& key)
    {
        std::lock_guard lock(m_mutex);
        return ++m_users[key] == 1;
    }
    // True when the last user of `key` left; a key nobody holds counts as left.
    bool release(const std::string& key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_users.find(key);
        if (it == m_users.end()) {
            return true;
        }
        if (--it->second > 0) {
            return false;
        }
        m_users.erase(it);
        return true;
    }
    int users(const std::string& key) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_users.find(key);
        return it == m_users.end() ? 0 : it->second;
    }
    // Users of every key that starts with `prefix`.
    int users_with_prefix(const std::string& prefix) const
    {
        std::lock_guard lock(m_mutex);
        int total = 0;
        for (auto it = m_users.lower_bound(prefix); it != m_users.end() && it->first.rfind(prefix, 0) == 0; ++it) {
            total += it->second;
        }
        return total;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_users;
};

} // namespace robo
