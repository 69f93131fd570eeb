#include "SilentPeer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace robo::brokerapi::test {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

struct SilentPeer::Impl
{
    net::io_context ioc;
    ssl::context tls { ssl::context::tls_server };
    tcp::acceptor acceptor { ioc };
    Stage stage = Stage::tcp;
    tcp::endpoint local;
    std::atomic<bool> stopping { false };
    std::atomic<int> current { -1 }; // the socket being served, for the destructor to cut
    std::vector<tcp::socket> fillers; // at `listen`: the connections that keep its queue full
    std::thread thread;

    void serve()
    {
        while (!stopping.load()) {
            ssl::stream<tcp::socket> stream(ioc, tls);
            boost::system::error_code ec;
            acceptor.accept(stream.next_layer(), ec);
            if (ec)
                return;
            current.store(stream.next_layer().native_handle());
            if (stopping.load())
                return;
            if (stage == Stage::tls) {
                stream.handshake(ssl::stream_base::server, ec);
            }
            // Below the TLS layer on purpose: what comes is read, never answered.
            std::array<char, 4096> bytes {};
            while (!ec)
                stream.next_layer().read_some(net::buffer(bytes), ec);
            current.store(-1);
        }
    }
};

SilentPeer::SilentPeer(const robo::sim::TestAuthority& certificates, Stage stage)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->stage = stage;
    certificates.install(m_impl->tls.native_handle());
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.bind(endpoint);
    m_impl->local = m_impl->acceptor.local_endpoint();
    if (stage == Stage::listen) {
        // A queue of none still holds one connection; the others wait unanswered, as the
        // client will. Nothing is ever accepted.
        m_impl->acceptor.listen(0);
        for (int n = 0; n < 3; ++n) {
            auto& filler = m_impl->fillers.emplace_back(m_impl->ioc);
            filler.open(tcp::v4());
            filler.native_non_blocking(true);
            // Left pending: the kernel answers the first at once and never the others.
            static_cast<void>(::connect(filler.native_handle(), m_impl->local.data(), m_impl->local.size()));
        }
        return;
    }
    m_impl->acceptor.listen();
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->serve(); });
}

SilentPeer::~SilentPeer()
{
    if (!m_impl->thread.joinable())
        return; // nothing served: the sockets close with the peer
    m_impl->stopping.store(true);
    // A client still connected is cut, and a connection of our own wakes the accept.
    if (const int fd = m_impl->current.load(); fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    net::io_context ioc;
    tcp::socket wake(ioc);
    boost::system::error_code ignored;
    wake.connect(m_impl->local, ignored);
    m_impl->thread.join();
}

std::string SilentPeer::host() const
{
    return "127.0.0.1:" + std::to_string(m_impl->local.port());
}

} // namespace robo::brokerapi::test
