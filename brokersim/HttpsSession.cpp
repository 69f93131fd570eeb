/*
 * Serves HTTP over one TLS stream as a chain of asynchronous steps: handshake, read, answer,
 * write, then the next read or the TLS close. Each step starts the next from its completion
 * handler, so a session has one operation pending at a time and its members carry state from step
 * to step. Every handler holds a shared_ptr to the session, and a step that starts nothing more
 * lets the session go. An upgrade to WebSocket moves the stream into a WsSession and ends the
 * chain here.
 */
#include "brokersim/HttpsSession.h"

#include "brokersim/WsSession.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace robo::sim {

namespace {

constexpr auto kIoTimeout = std::chrono::seconds(30);
constexpr std::size_t kBodyLimit = 1024 * 1024;
constexpr const char* kWebSocketPath = "/echo/websocket";

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char may hold.
std::string lower(std::string text)
{
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

HttpRequest to_sim_request(const http::request<http::string_body>& request)
{
    HttpRequest out;
    out.method = std::string(request.method_string());
    out.target = std::string(request.target());
    // Without a '?' find gives npos and substr keeps the whole target; "/listas?a=1" gives
    // "/listas".
    out.path = out.target.substr(0, out.target.find('?'));
    out.body = request.body();
    for (const auto& field : request) {
        const std::string name = lower(std::string(field.name_string()));
        const std::string value(field.value());
        // A repeated header is joined to the first one: Cookie lines "a=1" and "b=2" become "a=1;
        // b=2", which the cookie parser below then reads as one header.
        auto [it, inserted] = out.headers.emplace(name, value);
        if (!inserted)
            it->second += (name == "cookie" ? "; " : ", ") + value;
    }
    out.cookies = parse_cookie_header(out.header("cookie"));
    return out;
}

HttpsSession::HttpsSession(tcp::socket&& socket, net::ssl::context& tls, SimBroker::Impl& broker)
    : m_stream(std::move(socket), tls)
    , m_broker(broker)
{
}

// Needs a session already owned by a shared_ptr, or shared_from_this throws. The dispatch starts
// the handshake on the stream's own executor.
void HttpsSession::run()
{
    net::dispatch(m_stream.get_executor(), [self = shared_from_this()] {
        beast::get_lowest_layer(self->m_stream).expires_after(kIoTimeout);
        self->m_stream.async_handshake(net::ssl::stream_base::server, [self](beast::error_code ec) {
            if (!ec)
                self->read_next(); // a client that rejects the certificate ends here
        });
    });
}

void HttpsSession::read_next()
{
    // A Beast parser takes one message only, so each request gets a new one. The buffer stays,
    // since it may already hold the start of the next request.
    m_parser.emplace();
    m_parser->body_limit(kBodyLimit);
    beast::get_lowest_layer(m_stream).expires_after(kIoTimeout);
    http::async_read(m_stream, m_buffer, *m_parser,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void HttpsSession::on_read(beast::error_code ec)
{
    // The client closed between two requests, so the TLS close is answered. Other errors, such as
    // a timeout or a body over the limit, end the session without a reply.
    if (ec == http::error::end_of_stream) {
        shut_down();
        return;
    }
    if (ec)
        return;
    auto request = m_parser->release();
    if (websocket::is_upgrade(request)) {
        upgrade(std::move(request));
        return;
    }
    answer(request);
}

void HttpsSession::upgrade(http::request<http::string_body>&& request)
{
    if (std::string(request.target()).substr(0, request.target().find('?')) != kWebSocketPath) {
        // Keep-alive is false, so write() closes the connection after this 404.
        write(make_reply(404, R"({"code":"not_found"})"), request.version(), false);
        return;
    }
    // The socket is closed with neither an HTTP answer nor a TLS close, so the client sees its
    // connection drop in mid-upgrade.
    if (m_broker.scenario.close_before_open.load() || m_broker.refusing_connections()) {
        beast::error_code ignored;
        beast::get_lowest_layer(m_stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(m_stream).socket().close(ignored);
        return;
    }
    // The stream is moved away here, so nothing in this session may touch it afterwards. The
    // request goes along because it has already been read off the stream.
    std::make_shared<WsSession>(std::move(m_stream), m_broker)->run(std::move(request));
}

void HttpsSession::answer(const http::request<http::string_body>& request)
{
    // The request is handled at once and only its reply waits for the delay. Version and
    // keep-alive are copied because the request is gone once on_read returns.
    HttpReply reply = m_broker.handle_http(to_sim_request(request));
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    const auto delay = m_broker.scenario.answer_delay.load();
    if (delay.count() <= 0) {
        write(std::move(reply), version, keepAlive);
        return;
    }
    auto timer = std::make_shared<net::steady_timer>(m_stream.get_executor(), delay);
    // The handler holds its own timer, since destroying the timer would cancel the wait.
    timer->async_wait(
        [self = shared_from_this(), timer, reply = std::move(reply), version, keepAlive](beast::error_code ec) mutable {
            if (!ec)
                self->write(std::move(reply), version, keepAlive);
        });
}

void HttpsSession::write(HttpReply reply, unsigned version, bool keepAlive)
{
    // async_write keeps only a reference to the message, so it lives in a member until the write
    // has ended.
    m_response = std::make_shared<http::response<http::string_body>>();
    auto& res = *m_response;
    res.version(version);
    res.result(static_cast<unsigned>(reply.status));
    res.set(http::field::server, "broker-sim");
    res.set(http::field::content_type, reply.content_type);
    for (const auto& [name, value] : reply.headers)
        res.insert(name, value);
    res.keep_alive(keepAlive);
    res.body() = std::move(reply.body);
    // Sets the length header from the body, so it must follow the body's assignment.
    res.prepare_payload();
    beast::get_lowest_layer(m_stream).expires_after(kIoTimeout);
    http::async_write(m_stream, res, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec)
            return;
        if (self->m_response->need_eof())
            self->shut_down();
        else
            self->read_next();
    });
}

void HttpsSession::shut_down()
{
    beast::get_lowest_layer(m_stream).expires_after(kIoTimeout);
    m_stream.async_shutdown([self = shared_from_this()](beast::error_code) {});
}

} // namespace robo::sim
