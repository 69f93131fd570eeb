#pragma once

#include "brokersim/AccountBook.h"
#include "brokersim/HostileFrames.h"
#include "brokersim/LargeFrames.h"
#include "brokersim/OrderLedger.h"
#include "brokersim/Scenario.h"
#include "brokersim/SimConnection.h"
#include "brokersim/SimMarket.h"
#include "brokersim/SimTypes.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace robo {
class WakeSignal;
}

namespace robo::sim {

// The simulated broker: one loopback port serving the authentication, event and broker
// HTTPS endpoints (told apart by path) and the WebSocket at "/echo/websocket", with a
// throw-away test CA made at start(). Safe to drive from the test thread while its io
// threads run.
//
// Incoming WebSocket frames are dispatched by key: the frame's "name", except for the
// envelope frames "sendMessage", "subscribeMessage" and "unsubscribeMessage", whose key is
// "<frame name>/<msg.name>" (e.g. "sendMessage/get-balances"). An envelope without its own
// handler falls back to the handler of the bare frame name, if any.
class SimBroker
{
public:
    explicit SimBroker(SimOptions options);
    ~SimBroker(); // stops
    SimBroker(const SimBroker&) = delete;
    SimBroker& operator=(const SimBroker&) = delete;

    // Returns when listening; CA + "cacert.pem" written. Throws when it cannot listen
    // (port taken, folder not writable); a second call, also after stop(), does nothing.
    void start();
    // Closes every connection and joins the io threads; idempotent. Not from a handler,
    // which runs on one of those threads.
    void stop();
    // Stops listening, ends every connection (queued frames are written first) and listens
    // again on the same port with the same CA and certificate; accounts, books and the
    // market go on. Clients must connect again. Not from a handler; throws when the port
    // cannot be taken again.
    void restart();
    // Restarts completed (they wake wait_until).
    int restarts() const;
    // Closes the TCP link of every WebSocket connection now, as a broker-side drop: the
    // scenario's refuse_reconnects window starts.
    void drop_connections();
    std::uint16_t port() const;
    std::string host() const; // "127.0.0.1:<port>"
    std::filesystem::path ca_file() const; // <dir>/cacert.pem

    void add_account(
        const std::string& email, const std::string& password, bool two_factor = false, bool practice_balance = true);
    AccountBook& accounts();
    SimMarket& market();
    // The code "sent by SMS" at the last two-factor request of this account.
    std::optional<std::string> last_sms_code(const std::string& email) const;

    using HttpHandler = std::function<HttpReply(const HttpRequest&)>;
    void add_http_route(const std::string& method, const std::string& path, HttpHandler handler);
    // `frame` is the parsed client frame {"name","msg","request_id"[,"local_time"]}.
    // Adding a handler under a key that already has one replaces it (routes likewise).
    using WsHandler = std::function<void(SimConnection& conn, const nlohmann::json& frame)>;
    void add_ws_handler(const std::string& key, WsHandler handler);

    // Pushes {"name","msg"} to every open connection (pushes carry no request id).
    void push(const std::string& name, const nlohmann::json& msg);
    void push_frame(const nlohmann::json& frame);
    // Answers {"name","msg","request_id"} with the request id's JSON type unchanged.
    static void reply(
        SimConnection& conn, const std::string& name, const nlohmann::json& msg, const nlohmann::json& request_id);
    static nlohmann::json make_frame(const std::string& name, const nlohmann::json& msg);
    // The handler key of a parsed client frame (see the class comment).
    static std::string dispatch_key(const nlohmann::json& frame);

    // Every text frame received from clients, in order, as raw text.
    std::vector<std::string> received_frames() const;
    // The same with their times on the process clock, to measure when a
    // client's request reached the broker.
    struct ReceivedFrame
    {
        std::chrono::system_clock::time_point arrived; // when its bytes reached the host
        std::chrono::system_clock::time_point read; // when the broker had read them
        std::string text;
    };
    std::vector<ReceivedFrame> received_frames_at() const;
    void clear_received_frames();
    // True once a received frame (parsed; unparsable ones are skipped) satisfies `pred`.
    bool wait_for_frame(
        const std::function<bool(const nlohmann::json&)>& pred, std::chrono::milliseconds timeout) const;
    // True once `condition` holds; re-checked whenever a frame arrives or a connection
    // opens or closes, and at least every 50 ms.
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;
    // Rung at the same events, for a waiter that waits on a WakeSignal.
    WakeSignal& activity() const;

    int login_count() const; // requests to the login endpoint
    // The bytes of the longest WebSocket frame sent so far, the large frames' included.
    std::size_t largest_frame_sent() const;
    std::size_t open_connections() const;
    std::vector<std::shared_ptr<SimConnection>> connections() const;

    // The broker's books of orders (see OrderLedger), fed by the trading market.
    using OrderTally = sim::OrderTally;
    using OpenedOption = sim::OpenedOption;
    OrderLedger& orders();
    // Order frames received and options opened, by (asset as the order names it, the
    // frame's arrival on the broker clock floored to the minute, epoch seconds).
    std::map<std::pair<std::string, std::int64_t>, OrderTally> order_tally() const;
    // Every option opened, in order, with its settlement once it settled.
    std::vector<OpenedOption> opened_options() const;
    // Orders whose answer left the broker (a dropped order's never does).
    int answered_orders() const;

    Scenario& scenario();
    // Raw frames at chosen moments and answers under ids nobody asked for.
    HostileFrames& hostile();
    // Long frames at a steady rate, to every connection that presented a session.
    LargeFrames& large_frames();
    // The broker clock in ms as "timeSync" reports it (process clock plus the scenario skew).
    std::int64_t server_time_ms() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace robo::sim
