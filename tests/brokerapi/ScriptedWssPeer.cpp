/*
 * Runs a TLS WebSocket server on the loopback address, on one background thread, and hands each
 * connection that completes its upgrade to the test's script. The constructor prepares the TLS
 * context, binds and listens, and starts the thread last. The thread then accepts, shakes hands,
 * runs the script and drains the connection before it takes the next. The destructor raises a
 * flag, wakes the accept with a connection of its own and joins the thread.
 */
#include "ScriptedWssPeer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <thread>

namespace robo::brokerapi::test {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

using Stream = websocket::stream<beast::ssl_stream<tcp::socket>>;

// Borrows the stream from serve_one, so a script must not keep the session after it returns.
class StreamSession final : public PeerSession
{
public:
    explicit StreamSession(Stream& ws)
        : m_ws(ws)
    {
    }

    std::string receive_text() override
    {
        // Reads one whole message, however many frames it came in. This form of read throws on a
        // close or an error, which ends the script and is caught in serve_one.
        beast::flat_buffer buffer;
        m_ws.read(buffer);
        return beast::buffers_to_string(buffer.data());
    }
    void send_text(const std::string& text) override
    {
        // The message type stays set on the stream for later writes, so each send sets its own;
        // otherwise a text after a binary would go out as binary.
        m_ws.text(true);
        m_ws.write(net::buffer(text));
    }
    void send_binary(const std::string& bytes) override
    {
        m_ws.binary(true);
        m_ws.write(net::buffer(bytes));
    }
    // The next layer is the TLS stream: the bytes are encrypted as usual but get no frame header,
    // so the client reads them as if they were one.
    void send_raw(const std::string& bytes) override { net::write(m_ws.next_layer(), net::buffer(bytes)); }
    void cut() override
    {
        // Closing may fail when the client has already gone, which makes no difference here. The
        // flag tells serve_one not to read from the closed socket.
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).close(ignored);
        m_cut = true;
    }
    bool was_cut() const { return m_cut; }

private:
    Stream& m_ws;
    bool m_cut = false;
};

} // namespace

struct ScriptedWssPeer::Impl
{
    // Declared before the acceptor, which is built on it and must be destroyed before it.
    net::io_context ioc;
    ssl::context tls { ssl::context::tls_server };
    tcp::acceptor acceptor { ioc };
    Script script;
    std::atomic<bool> stopping { false };
    std::atomic<int> handshakes { 0 };
    std::thread thread;

    void serve()
    {
        while (!stopping.load()) {
            tcp::socket socket(ioc);
            beast::error_code ec;
            acceptor.accept(socket, ec);
            // Tested again after the accept, because the connection that wakes it during
            // destruction is not a client to serve.
            if (ec || stopping.load())
                return;
            serve_one(std::move(socket));
        }
    }

    void serve_one(tcp::socket socket)
    {
        try {
            // Small frames leave at once instead of waiting to be joined with later ones.
            socket.set_option(tcp::no_delay(true));
            Stream ws(std::move(socket), tls);
            beast::error_code ec;
            ws.next_layer().handshake(ssl::stream_base::server, ec);
            if (ec)
                return; // a client that refuses the certificate ends here
            // Counted after TLS but before the WebSocket upgrade, so a client whose upgrade fails
            // is still included.
            handshakes.fetch_add(1);
            ws.accept(ec);
            if (ec)
                return;
            StreamSession session(ws);
            script(session);
            if (session.was_cut())
                return;
            beast::flat_buffer buffer;
            // Reading on lets the WebSocket layer answer the client's close, and keeps the socket
            // open until then. Each message is dropped from the buffer, which would otherwise keep
            // growing.
            for (;;) {
                ws.read(buffer, ec);
                if (ec)
                    return;
                buffer.consume(buffer.size());
            }
        } catch (const std::exception&) {
            // The client went away in the middle of the script: next connection.
        }
    }
};

ScriptedWssPeer::ScriptedWssPeer(const robo::sim::TestAuthority& certificates, Script script, const TlsSetup& setup)
    : m_impl(std::make_unique<Impl>())
{
    // All that the thread uses is in place before it starts. The setup runs after the certificates
    // are installed, so it can override what they set.
    m_impl->script = std::move(script);
    certificates.install(m_impl->tls.native_handle());
    if (setup) {
        setup(m_impl->tls.native_handle());
    }
    // Port 0 lets the system pick a free port, so peers can run side by side; port() asks the
    // acceptor which one it got.
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.bind(endpoint);
    m_impl->acceptor.listen();
    // The thread holds a plain pointer to Impl, which stays valid because the destructor joins
    // before m_impl is released.
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->serve(); });
}

// The join waits for the connection being served, which ends only when its client closes or the
// script cuts it. Clients should therefore be gone before the peer is destroyed.
ScriptedWssPeer::~ScriptedWssPeer()
{
    // A connection of our own wakes the blocking accept.
    m_impl->stopping.store(true);
    net::io_context ioc;
    tcp::socket wake(ioc);
    beast::error_code ignored;
    // The flag is already set at this point, so the thread sees it as soon as this connection is
    // accepted.
    wake.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port()), ignored);
    m_impl->thread.join();
}

std::uint16_t ScriptedWssPeer::port() const
{
    return m_impl->acceptor.local_endpoint().port();
}

int ScriptedWssPeer::handshakes() const
{
    return m_impl->handshakes.load();
}

std::string ScriptedWssPeer::host() const
{
    return "127.0.0.1:" + std::to_string(port());
}

} // namespace robo::brokerapi::test
