#include "brokersim/WsSession.h"

#include "brokersim/LargeFrames.h"
#include "brokersim/OrderFrames.h"

#include <iostream>

namespace robo::sim {

WsSession::WsSession(TlsStream&& stream, SimBroker::Impl& broker)
    : SimConnection(broker.next_connection_id())
    , m_ws(std::move(stream))
    , m_broker(broker)
    , m_timesync(m_ws.get_executor())
    , m_handling(net::make_strand(broker.io_context()))
    , m_delay(m_handling)
{
}

void WsSession::run(http::request<http::string_body> upgrade)
{
    auto self = shared_from_this();
    net::dispatch(m_ws.get_executor(), [self, req = std::move(upgrade)]() mutable {
        beast::get_lowest_layer(self->m_ws).expires_never();
        self->reads().stamp_arrivals(self);
        self->m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        self->m_ws.async_accept(req, [self](beast::error_code ec) { self->on_accept(ec); });
    });
}

void WsSession::on_accept(beast::error_code ec)
{
    if (ec)
        return;
    m_open = true;
    m_broker.connection_opened(shared_from_this());
    if (m_broker.scenario.close_after_open.load()) {
        begin_close();
        return;
    }
    if (const auto gap = m_broker.scenario.timesync_gap_next_connection.exchange(std::chrono::milliseconds { 0 });
        gap.count() > 0) {
        m_timesyncFrom = Clock::instance().steady_now() + gap;
    }
    send_timesync(); // the client waits for a clock that arrives after it authenticated
    schedule_timesync();
    read_next();
}

StampedReads<beast::tcp_stream>& WsSession::reads()
{
    return m_ws.next_layer().next_layer().next_layer();
}

void WsSession::read_next()
{
    m_ws.async_read(
        m_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t bytes) { self->on_read(ec, bytes); });
}

void WsSession::on_read(beast::error_code ec, std::size_t)
{
    if (ec) {
        gone();
        return;
    }
    std::string text = beast::buffers_to_string(m_buffer.data());
    m_buffer.consume(m_buffer.size());
    const std::int64_t arrivalMs = m_broker.server_time_ms();
    m_broker.record_frame(text, reads().last_arrival(), reads().last_read());
    const int dropAfter = m_broker.scenario.drop_after_frames.load();
    if (dropAfter > 0 && ++m_framesReceived >= dropAfter) {
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored);
        gone();
        return;
    }
    // The frame is answered on the handling strand, so the next one is read
    // (and stamped) while this one is handled, as a broker's gateway does.
    net::post(m_handling,
        [self = shared_from_this(), text = std::move(text), arrivalMs] { self->handle_frame(text, arrivalMs); });
    if (m_open)
        read_next();
}

void WsSession::handle_frame(const std::string& text, std::int64_t arrivalMs)
{
    if (m_muted)
        return; // read before the drop, but the broker is done with this link
    const auto frame = nlohmann::json::parse(text, nullptr, false);
    if (frame.is_discarded() || !frame.is_object() || !frame.contains("name") || !frame["name"].is_string())
        return; // the real peer ignores what it cannot read
    const std::string key = SimBroker::dispatch_key(frame);
    std::optional<int> order;
    if (is_order_key(key))
        order = m_broker.orders.order_received(order_asset(m_broker.market, frame), arrivalMs);
    if (m_broker.scenario.silent_names.contains(key))
        return;
    if (key == "sendMessage/get-balances" && take_countdown(m_broker.scenario.oversize_balance_answers)) {
        send_text(LargeFrames::frame("balances", (std::size_t { 4 } << 20) + 1024));
        return;
    }
    auto handler = m_broker.find_ws_handler(key);
    if (!handler)
        return;
    if (const auto books = m_broker.scenario.books_answer_delay.load(); books.count() > 0 && is_books_key(key)) {
        // Handled on this strand once the span has passed, as the other frames are.
        m_broker.lateSends.run_after(books, [weak = weak_from_this(), handler = std::move(handler), frame] {
            if (const auto self = weak.lock(); self && self->m_open) {
                net::post(self->m_handling, [self, handler, frame] {
                    if (!self->m_muted)
                        self->invoke(handler, frame);
                });
            }
        });
        return;
    }
    const auto delay = m_broker.scenario.answer_delay.load();
    if (delay.count() <= 0) {
        run_handler(handler, frame, order);
        m_broker.hostile.frame_handled(*this, key);
        return;
    }
    m_delayed.push_back({ std::chrono::steady_clock::now() + delay, std::move(handler), frame, order });
    if (m_delayed.size() == 1)
        run_delayed();
}

void WsSession::run_delayed()
{
    m_delay.expires_at(m_delayed.front().due);
    m_delay.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || !self->m_open)
            return;
        const auto now = std::chrono::steady_clock::now();
        while (!self->m_delayed.empty() && self->m_delayed.front().due <= now) {
            auto next = std::move(self->m_delayed.front());
            self->m_delayed.pop_front();
            self->run_handler(next.handler, next.frame, next.order);
        }
        if (!self->m_delayed.empty())
            self->run_delayed();
    });
}

// An order is executed by its handler in every case; the scenario decides what becomes
// of its answer.
void WsSession::run_handler(const SimBroker::WsHandler& handler, const nlohmann::json& frame, std::optional<int> order)
{
    if (!order) {
        invoke(handler, frame);
        return;
    }
    const bool dropAfter = m_broker.scenario.drop_after_order.load() == *order;
    if (dropAfter) {
        m_muted = true;
    } else {
        std::lock_guard lock(m_answerMutex);
        m_orderAnswer = OrderAnswer { frame.contains("request_id") ? frame["request_id"] : nlohmann::json(),
            m_broker.scenario.order_answer_delay.load(), false,
            *order <= m_broker.scenario.withhold_answers_of_first_orders.load() };
    }
    set_handled_order(order);
    invoke(handler, frame);
    set_handled_order(std::nullopt);
    {
        std::lock_guard lock(m_answerMutex);
        m_orderAnswer.reset();
    }
    if (dropAfter) {
        m_broker.refuse_reconnects_from_now();
        drop();
    }
}

void WsSession::invoke(const SimBroker::WsHandler& handler, const nlohmann::json& frame)
{
    try {
        handler(*this, frame);
    } catch (const std::exception& e) {
        // A faulty handler must not take the io thread down; the client just gets no answer.
        std::cerr << "broker-sim: handler for " << SimBroker::dispatch_key(frame) << " failed: " << e.what() << '\n';
    }
}

void WsSession::send_text(std::string text)
{
    // A gone connection posts nothing: a late or market thread may still hold it while
    // a stopping broker takes its io context down.
    if (!m_open)
        return;
    m_queuedBytes += text.size();
    for (std::size_t longest = m_broker.largestSent.load();
         text.size() > longest && !m_broker.largestSent.compare_exchange_weak(longest, text.size());) { }
    net::post(m_ws.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
        // Nothing joins the queue once a close waits on it, or a steady stream would hold it off.
        if (!self->m_open || self->m_closing || self->m_closeAfterWrites) {
            self->m_queuedBytes -= text.size();
            return;
        }
        self->m_queue.push_back(std::move(text));
        if (self->m_queue.size() == 1)
            self->write_next();
    });
}

void WsSession::send_frame(const nlohmann::json& frame)
{
    if (m_muted || route_order_answer(frame))
        return;
    send_now(frame);
}

bool WsSession::route_order_answer(const nlohmann::json& frame)
{
    std::chrono::milliseconds delay { 0 };
    bool first = false;
    {
        std::lock_guard lock(m_answerMutex);
        if (!m_orderAnswer || !frame.is_object() || !frame.contains("request_id")
            || frame["request_id"] != m_orderAnswer->request_id)
            return false;
        if (m_orderAnswer->withheld)
            return true;
        first = !m_orderAnswer->answered;
        m_orderAnswer->answered = true;
        delay = m_orderAnswer->delay;
    }
    if (delay.count() <= 0) {
        send_now(frame);
        if (first)
            m_broker.orders.order_answered();
        return true;
    }
    m_broker.lateSends.run_after(delay, [weak = weak_from_this(), frame, first] {
        const auto self = weak.lock();
        if (!self || !self->m_open || self->m_muted)
            return;
        self->send_now(frame);
        if (first)
            self->m_broker.orders.order_answered();
    });
    return true;
}

void WsSession::send_now(const nlohmann::json& frame)
{
    const std::string name
        = frame.contains("name") && frame["name"].is_string() ? frame["name"].get<std::string>() : "";
    if (m_broker.scenario.silent_names.contains(name))
        return;
    if (m_broker.scenario.malformed_names.contains(name)) {
        send_text("{\"name\": \"" + name + "\", \"msg\": {");
        return;
    }
    send_text(frame.dump());
}

// Answers that wait go out in one write, so a burst of them leaves the
// connection's strand free to read the next frames. A batch is the answers
// queued when it began: one queued later waits for the next write, so a steady
// stream of answers never keeps the first of them back.
void WsSession::write_next()
{
    if (m_batchLeft == 0)
        m_batchLeft = m_queue.size();
    if (--m_batchLeft > 0)
        m_ws.next_layer().hold_next_write();
    m_ws.text(true);
    m_ws.async_write(net::buffer(m_queue.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            for (const std::string& dropped : self->m_queue)
                self->m_queuedBytes -= dropped.size();
            self->m_queue.clear();
            self->m_batchLeft = 0;
            self->gone();
            return;
        }
        self->m_queuedBytes -= self->m_queue.front().size();
        self->m_queue.pop_front();
        if (!self->m_queue.empty())
            self->write_next();
        else if (self->m_closeAfterWrites)
            self->begin_close();
    });
}

void WsSession::close()
{
    net::post(m_ws.get_executor(), [self = shared_from_this()] {
        if (!self->m_open || self->m_closing)
            return;
        if (self->m_queue.empty())
            self->begin_close();
        else
            self->m_closeAfterWrites = true; // a close is a write: it waits for the queue
    });
}

void WsSession::begin_close()
{
    m_closing = true;
    m_timesync.cancel();
    m_ws.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) { self->gone(); });
}

void WsSession::drop()
{
    net::post(m_ws.get_executor(), [self = shared_from_this()] {
        beast::error_code ignored;
        beast::get_lowest_layer(self->m_ws).socket().close(ignored);
        self->gone();
    });
}

void WsSession::send_timesync()
{
    if (m_broker.scenario.withhold_timesync.load())
        return;
    if (m_timesyncFrom && Clock::instance().steady_now() < *m_timesyncFrom)
        return;
    const std::int64_t now = m_broker.server_time_ms();
    const double reported = m_broker.scenario.clock.next_report(now);
    if (reported == ClockFaults::kHugeMs) {
        send_frame(SimBroker::make_frame("timeSync", reported)); // past any int64: kept as a double
        return;
    }
    set_last_timesync_ms(static_cast<std::int64_t>(reported));
    send_frame(SimBroker::make_frame("timeSync", static_cast<std::int64_t>(reported)));
}

void WsSession::schedule_timesync()
{
    m_timesync.expires_after(m_broker.options.timesync_interval);
    m_timesync.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || !self->m_open || self->m_closing)
            return;
        self->send_timesync();
        self->schedule_timesync();
    });
}

void WsSession::gone()
{
    if (!m_open)
        return;
    m_open = false;
    m_timesync.cancel();
    net::post(m_handling, [self = shared_from_this()] {
        self->m_delay.cancel();
        self->m_delayed.clear();
    });
    m_broker.connection_closed(id());
}

} // namespace robo::sim
