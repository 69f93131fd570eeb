/*
 * Holds the connection flags, session ids and balance id that the whole process shares through one
 * instance. A single mutex guards every field except the error flag, which is atomic and can be
 * polled without the lock. An opening clears the connection flags through reset_connection_flags,
 * while session ids and the balance id outlive it.
 */
#include "brokerapi/GlobalValue.h"

#include "util/PassBell.h"

namespace robo::brokerapi {

GlobalValue& GlobalValue::instance()
{
    static GlobalValue value;
    return value;
}

std::optional<int> GlobalValue::check_websocket_if_connect() const
{
    std::lock_guard lock(m_mutex);
    return m_connect;
}

void GlobalValue::set_check_websocket_if_connect(std::optional<int> value)
{
    bool lost = false;
    {
        std::lock_guard lock(m_mutex);
        // An unset flag also differs from 0, so none to 0 counts as a loss just as 1 to 0 does; a
        // repeated 0 does not ring again.
        lost = value == 0 && m_connect != 0;
        m_connect = value;
    }
    // Rung after the mutex is released, so a step it wakes can read the flag without waiting for
    // this thread.
    if (lost) {
        // The waiting steps reconnect on their next pass.
        PassBell::shared().ring();
    }
}

bool GlobalValue::check_websocket_if_error() const
{
    return m_error.load();
}

std::optional<std::string> GlobalValue::websocket_error_reason() const
{
    std::lock_guard lock(m_mutex);
    return m_errorReason;
}

void GlobalValue::set_websocket_error(const std::string& reason)
{
    {
        std::lock_guard lock(m_mutex);
        m_errorReason = reason;
    }
    m_error.store(true);
}

void GlobalValue::reset_connection_flags()
{
    std::lock_guard lock(m_mutex);
    m_connect.reset();
    m_error.store(false);
    m_errorReason.reset();
}

std::optional<std::string> GlobalValue::SSID(const std::string& account) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_ssid.find(account);
    if (found == m_ssid.end())
        return std::nullopt;
    return found->second;
}

void GlobalValue::set_SSID(const std::string& account, const std::string& ssid)
{
    std::lock_guard lock(m_mutex);
    m_ssid[account] = ssid;
}

void GlobalValue::bind_account(const std::string& account)
{
    std::lock_guard lock(m_mutex);
    // Binding the same account again, or the first account of the process, keeps the id already
    // stored.
    if (m_account && *m_account != account)
        m_balanceId.reset();
    m_account = account;
}

std::optional<std::int64_t> GlobalValue::balance_id() const
{
    std::lock_guard lock(m_mutex);
    return m_balanceId;
}

void GlobalValue::set_balance_id(std::optional<std::int64_t> id)
{
    std::lock_guard lock(m_mutex);
    m_balanceId = id;
}

bool GlobalValue::set_balance_id_if_none(std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    // Test and store share one lock, so of two threads arriving together only one stores its id
    // and gets true.
    if (m_balanceId)
        return false;
    m_balanceId = id;
    return true;
}

void GlobalValue::reset_for_tests()
{
    std::lock_guard lock(m_mutex);
    m_connect.reset();
    m_error.store(false);
    m_errorReason.reset();
    m_ssid.clear();
    m_account.reset();
    m_balanceId.reset();
}

} // namespace robo::brokerapi
