#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace robo::brokerapi {

// Process-wide connection flags, shared by every client object and thread.
// Each read and write is atomic; the error reason is stored before the error
// flag, so a reader that sees the flag also sees the reason.
class GlobalValue
{
public:
    static GlobalValue& instance();

    // check_websocket_if_connect: none until the connection opened or closed,
    // then 1 (open) or 0 (closed).
    std::optional<int> check_websocket_if_connect() const;
    void set_check_websocket_if_connect(std::optional<int> value);

    bool check_websocket_if_error() const;
    std::optional<std::string> websocket_error_reason() const;
    // The error callback's step: reason first, then the flag.
    void set_websocket_error(const std::string& reason);

    // Start of every opening: connect none, error false, reason none.
    void reset_connection_flags();

    // The session id is kept per account: a session id obtained for one e-mail
    // is never offered on behalf of another.
    std::optional<std::string> SSID(const std::string& account) const;
    void set_SSID(const std::string& account, const std::string& ssid);

    // The balance id belongs to the account of the current connection; when a
    // connection is made for another e-mail the old id is dropped.
    void bind_account(const std::string& account);
    std::optional<std::int64_t> balance_id() const;
    void set_balance_id(std::optional<std::int64_t> id);
    // The dispatch's rule for the first profile: stores `id` only while none
    // is set. True when it stored it.
    bool set_balance_id_if_none(std::int64_t id);

    // Back to the state of a fresh process (tests).
    void reset_for_tests();

private:
    mutable std::mutex m_mutex;
    std::optional<int> m_connect;
    std::atomic<bool> m_error { false };
    std::optional<std::string> m_errorReason;
    std::map<std::string, std::string> m_ssid;
    std::optional<std::string> m_account;
    std::optional<std::int64_t> m_balanceId;
};

} // namespace robo::brokerapi
