#pragma once

#include "brokerapi/BatchingStream.h"
#include "brokersim/BeastTypes.h"
#include "brokersim/SimBrokerImpl.h"
#include "util/Clock.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace robo::sim {

// One upgraded connection. Reading, writing and the connection's state belong to
// the stream's strand, which the public members post onto; the handlers and the
// delayed answers run in arrival order on the handling strand, so a busy handler
// never holds up the reading of the frames behind it.
class WsSession final : public SimConnection, public std::enable_shared_from_this<WsSession>
{
public:
    WsSession(TlsStream&& stream, SimBroker::Impl& broker);

    void run(http::request<http::string_body> upgrade);

    void send_text(std::string text) override;
    void send_frame(const nlohmann::json& frame) override;
    void close() override;
    void drop() override;
    std::size_t queued_bytes() const override { return m_queuedBytes.load(); }

private:
    void on_accept(beast::error_code ec);
    void read_next();
    void on_read(beast::error_code ec, std::size_t bytes);
    void handle_frame(const std::string& text, std::int64_t arrivalMs);
    void run_handler(const SimBroker::WsHandler& handler, const nlohmann::json& frame, std::optional<int> order);
    void invoke(const SimBroker::WsHandler& handler, const nlohmann::json& frame);
    // Sends or holds back a frame that answers the order being handled; false for others.
    bool route_order_answer(const nlohmann::json& frame);
    void send_now(const nlohmann::json& frame);
    void run_delayed();
    void write_next();
    void begin_close();
    void send_timesync();
    void schedule_timesync();
    void gone();
    StampedReads<beast::tcp_stream>& reads();

    websocket::stream<brokerapi::BatchingStream<TlsStream>> m_ws;
    SimBroker::Impl& m_broker;
    beast::flat_buffer m_buffer;
    std::deque<std::string> m_queue;
    std::atomic<std::size_t> m_queuedBytes { 0 }; // handed to send_text, not yet written or dropped
    std::size_t m_batchLeft = 0; // answers of the current batch not yet handed to a write
    net::steady_timer m_timesync;
    // Delayed answers wait in arrival order behind one timer: separate timers with
    // near-equal deadlines may fire in any order.
    struct Delayed
    {
        std::chrono::steady_clock::time_point due;
        SimBroker::WsHandler handler;
        nlohmann::json frame;
        std::optional<int> order;
    };
    net::strand<net::io_context::executor_type> m_handling;
    std::deque<Delayed> m_delayed; // on the handling strand, like its timer
    net::steady_timer m_delay;
    int m_framesReceived = 0;
    // No "timeSync" before this (the scenario's gap of a new connection); on the process clock.
    std::optional<Clock::SteadyTime> m_timesyncFrom;
    // The order whose handler runs now: frames carrying its request id are its answer.
    struct OrderAnswer
    {
        nlohmann::json request_id;
        std::chrono::milliseconds delay { 0 };
        bool answered = false;
        bool withheld = false; // never sent (Scenario::withhold_answers_of_first_orders)
    };
    std::mutex m_answerMutex; // any thread may send while the handler runs
    std::optional<OrderAnswer> m_orderAnswer;
    std::atomic<bool> m_muted { false }; // dropped after an order: nothing more goes out
    std::atomic<bool> m_open { false }; // read by the handling strand's timer
    bool m_closing = false;
    bool m_closeAfterWrites = false;
};

} // namespace robo::sim
