#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace robo::sim {

// One WebSocket client of the simulated broker. Every member is safe to call from any
// thread: sends are queued and written one at a time on the connection's own strand.
class SimConnection
{
public:
    virtual ~SimConnection() = default;

    std::uint64_t id() const { return m_id; }

    // Writes the text as it is (also text that is not JSON, to test the client's parser).
    virtual void send_text(std::string text) = 0;
    // Writes a whole frame object, honouring the scenario's silent and malformed names.
    virtual void send_frame(const nlohmann::json& frame) = 0;
    // The bytes of the frames handed to send_text and not yet written.
    virtual std::size_t queued_bytes() const { return 0; }
    // Ends the connection with a WebSocket close handshake.
    virtual void close() = 0;
    // Ends the connection abruptly: the TCP socket is closed without a close frame.
    virtual void drop() = 0;

    // The account whose session id this connection presented in an accepted "ssid" frame.
    std::optional<std::string> account_email() const;
    void set_account_email(std::optional<std::string> email);

    // The broker clock of the last "timeSync" sent here, which a client's heartbeat answer
    // must carry back as its "userTime".
    std::optional<std::int64_t> last_timesync_ms() const;
    void set_last_timesync_ms(std::int64_t ms);

    // The broker-wide number of the order whose handler runs on this connection now (see
    // OrderLedger); nothing in the handlers of other frames.
    std::optional<int> handled_order() const;

    // Subscriptions are kept as the "msg" of the subscribe frame ({"name", "params"...});
    // a repeated subscription is stored once, so resends are harmless.
    void add_subscription(const nlohmann::json& msg);
    void remove_subscription(const nlohmann::json& msg);
    bool is_subscribed(const std::string& name) const;
    std::vector<nlohmann::json> subscriptions() const;

protected:
    explicit SimConnection(std::uint64_t id)
        : m_id(id)
    {
    }
    void set_handled_order(std::optional<int> order);

private:
    static nlohmann::json subscription_key(const nlohmann::json& msg);

    const std::uint64_t m_id;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_email;
    std::optional<std::int64_t> m_lastTimesync;
    std::optional<int> m_handledOrder;
    std::vector<nlohmann::json> m_subscriptions;
};

} // namespace robo::sim
