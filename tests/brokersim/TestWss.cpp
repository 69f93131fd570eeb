/*
 * Runs a WebSocket client over TLS with blocking calls for the test and asynchronous reads and
 * writes behind them. Connecting and both handshakes happen on the caller's thread; after that an
 * io thread does the socket work. Received texts pass through a queue under a mutex and condition
 * variable to the waiting test, while texts to send are posted to the io thread.
 */
#include "TestWss.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace robo::sim::test {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

// Once the io thread runs, ws, buffer and outgoing are touched by its handlers alone; the mutex
// guards frames and closed, which the test's thread reads too.
struct TestWss::State
{
    net::io_context io;
    ssl::context tls { ssl::context::tls_client };
    std::unique_ptr<websocket::stream<beast::ssl_stream<tcp::socket>>> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> outgoing;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::string> frames;
    bool closed = false;

    void read_next()
    {
        ws->async_read(buffer, [this](beast::error_code ec, std::size_t) {
            std::lock_guard lock(mutex);
            if (ec) {
                closed = true;
            } else {
                frames.push_back(beast::buffers_to_string(buffer.data()));
                // async_read appends to the buffer, so a message left in it would come back in
                // front of the next one.
                buffer.consume(buffer.size());
            }
            cv.notify_all();
            if (!ec)
                net::post(io, [this] { read_next(); });
        });
    }

    // The stream allows one write at a time. The text stays at the front until its write
    // completes, because the write's buffer only points at it.
    void write_next()
    {
        ws->async_write(net::buffer(outgoing.front()), [this](beast::error_code ec, std::size_t) {
            outgoing.pop_front();
            if (!ec && !outgoing.empty())
                write_next();
        });
    }
};

TestWss::TestWss()
    : m_state(std::make_unique<State>())
{
}

TestWss::~TestWss()
{
    close();
}

std::string TestWss::connect(std::uint16_t port, const std::filesystem::path& caFile, const std::string& verifyHost)
{
    auto& s = *m_state;
    try {
        s.tls.load_verify_file(caFile.string());
        s.tls.set_verify_mode(ssl::verify_peer);
        s.ws = std::make_unique<websocket::stream<beast::ssl_stream<tcp::socket>>>(s.io, s.tls);
        auto& tlsStream = s.ws->next_layer();
        tlsStream.set_verify_callback(ssl::host_name_verification(verifyHost));
        // The SNI macro hides a C cast; the control call it expands to is spelled out instead.
        SSL_ctrl(tlsStream.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
            const_cast<char*>(verifyHost.c_str()));
        beast::get_lowest_layer(*s.ws).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        tlsStream.handshake(ssl::stream_base::client);
        s.ws->handshake(verifyHost + ":" + std::to_string(port), "/echo/websocket");
    } catch (const std::exception& e) {
        return e.what()[0] != '\0' ? e.what() : "handshake failed";
    }
    s.ws->text(true);
    // Started before the thread, so that run() finds work and does not return at once.
    s.read_next();
    s.thread = std::thread([&s] { s.io.run(); });
    return {};
}

void TestWss::send(const std::string& text)
{
    auto& s = *m_state;
    net::post(s.io, [&s, text] {
        s.outgoing.push_back(text);
        // A size of 1 means no write is in flight; otherwise the running write's handler gets to
        // this text in its turn.
        if (s.outgoing.size() == 1)
            s.write_next();
    });
}

void TestWss::send_frame(const std::string& name, const nlohmann::json& msg, const nlohmann::json& requestId)
{
    nlohmann::ordered_json frame;
    frame["name"] = name;
    frame["msg"] = msg;
    frame["request_id"] = requestId;
    send(frame.dump());
}

std::optional<std::string> TestWss::next_text(std::chrono::milliseconds timeout)
{
    auto& s = *m_state;
    std::unique_lock lock(s.mutex);
    s.cv.wait_for(lock, timeout, [&] { return !s.frames.empty() || s.closed; });
    // The queue decides, not `closed`: frames that came in before the connection ended are still
    // handed out.
    if (s.frames.empty())
        return std::nullopt;
    std::string text = std::move(s.frames.front());
    s.frames.pop_front();
    return text;
}

std::optional<nlohmann::json> TestWss::next_matching(
    const std::function<bool(const nlohmann::json&)>& pred, std::chrono::milliseconds timeout)
{
    // One deadline covers the skipped frames as well: of 10 s, a frame skipped after 4 s leaves
    // about 6 s. Skipped frames are gone for later calls.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        const auto text = next_text(left);
        if (!text)
            return std::nullopt;
        auto frame = nlohmann::json::parse(*text, nullptr, false);
        if (!frame.is_discarded() && pred(frame))
            return frame;
    }
}

std::optional<nlohmann::json> TestWss::next_named(const std::string& name, std::chrono::milliseconds timeout)
{
    return next_matching([&](const nlohmann::json& f) { return f.value("name", "") == name; }, timeout);
}

bool TestWss::wait_closed(std::chrono::milliseconds timeout)
{
    auto& s = *m_state;
    std::unique_lock lock(s.mutex);
    return s.cv.wait_for(lock, timeout, [&] { return s.closed; });
}

void TestWss::close()
{
    auto& s = *m_state;
    // No thread means connect did not succeed or close has already run, so the destructor may
    // follow an explicit close.
    if (!s.thread.joinable())
        return;
    // Closing the socket on the io thread fails the pending read, no new read is posted, run()
    // runs out of work and the join returns.
    net::post(s.io, [&s] {
        beast::error_code ignored;
        beast::get_lowest_layer(*s.ws).close(ignored);
    });
    s.thread.join();
}

} // namespace robo::sim::test
