/*
 * Keeps the per-connection state that frame handlers share: the account email, the last timesync,
 * the order being handled and the list of subscriptions. One mutex guards it all, and each getter
 * returns a copy, so a caller never holds a reference that another thread could change.
 */
#include "brokersim/SimConnection.h"

#include <algorithm>

namespace robo::sim {

std::optional<std::string> SimConnection::account_email() const
{
    std::lock_guard lock(m_mutex);
    return m_email;
}

void SimConnection::set_account_email(std::optional<std::string> email)
{
    std::lock_guard lock(m_mutex);
    m_email = std::move(email);
}

std::optional<std::int64_t> SimConnection::last_timesync_ms() const
{
    std::lock_guard lock(m_mutex);
    return m_lastTimesync;
}

void SimConnection::set_last_timesync_ms(std::int64_t ms)
{
    std::lock_guard lock(m_mutex);
    m_lastTimesync = ms;
}

std::optional<int> SimConnection::handled_order() const
{
    std::lock_guard lock(m_mutex);
    return m_handledOrder;
}

void SimConnection::set_handled_order(std::optional<int> order)
{
    std::lock_guard lock(m_mutex);
    m_handledOrder = order;
}

// A subscription is identified by its event name and routing filters; the version does
// not make it a different stream.
nlohmann::json SimConnection::subscription_key(const nlohmann::json& msg)
{
    // A message that is not an object gives the empty key, so all such messages count as one
    // subscription. Absent "params" and empty "params" give different keys.
    nlohmann::json key = nlohmann::json::object();
    if (msg.is_object()) {
        key["name"] = msg.value("name", nlohmann::json());
        if (msg.contains("params"))
            key["params"] = msg["params"];
    }
    return key;
}

void SimConnection::add_subscription(const nlohmann::json& msg)
{
    // The mutex is not recursive; subscription_key can run under it because it is static and takes
    // no lock.
    std::lock_guard lock(m_mutex);
    const auto key = subscription_key(msg);
    const bool known = std::any_of(m_subscriptions.begin(), m_subscriptions.end(),
        [&](const nlohmann::json& s) { return subscription_key(s) == key; });
    // The first message stays as stored: a repeat that differs only in its version is dropped.
    if (!known)
        m_subscriptions.push_back(msg);
}

void SimConnection::remove_subscription(const nlohmann::json& msg)
{
    std::lock_guard lock(m_mutex);
    const auto key = subscription_key(msg);
    std::erase_if(m_subscriptions, [&](const nlohmann::json& s) { return subscription_key(s) == key; });
}

bool SimConnection::is_subscribed(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    // Matches the name alone, whatever the params. The type and key checks come first because
    // add_subscription stores messages unchecked.
    return std::any_of(m_subscriptions.begin(), m_subscriptions.end(),
        [&](const nlohmann::json& s) { return s.is_object() && s.contains("name") && s["name"] == name; });
}

std::vector<nlohmann::json> SimConnection::subscriptions() const
{
    std::lock_guard lock(m_mutex);
    return m_subscriptions;
}

} // namespace robo::sim
