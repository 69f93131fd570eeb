// Both transports, the HTTPS requests and the WebSocket, require TLS 1.2 or later of
// their own, whatever the machine's OpenSSL configuration allows (this program runs
// under a permissive one, see TlsFloorMain.cpp).
#include "ScriptedWssPeer.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "support/TempDir.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <string>

namespace robo::brokerapi::test {
namespace {

using namespace std::chrono_literals;
namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

// A server that speaks TLS up to `highest` and nothing newer, with every old cipher.
ScriptedWssPeer::TlsSetup upTo(int highest)
{
    return [highest](ssl_ctx_st* context) {
        SSL_CTX_set_security_level(context, 0);
        SSL_CTX_set_cipher_list(context, "DEFAULT@SECLEVEL=0");
        SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(context, highest);
    };
}

// A client with no settings of its own, only the machine's: it shows what the
// configuration allows. It opens a WebSocket too, as the peer counts a handshake
// before it answers the upgrade: once open, the count holds it.
bool plainClientHandshakes(std::uint16_t port)
{
    net::io_context ioc;
    ssl::context context(ssl::context::tls_client);
    context.set_verify_mode(ssl::verify_none); // the versions are in question here, not the peer
    websocket::stream<ssl::stream<tcp::socket>> ws(ioc, context);
    boost::system::error_code ec;
    beast::get_lowest_layer(ws).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    if (!ec) {
        ws.next_layer().handshake(ssl::stream_base::client, ec);
    }
    if (!ec) {
        ws.handshake("127.0.0.1", "/", ec);
    }
    return !ec;
}

class TlsFloor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalValue::instance().reset_for_tests();
        ReplySlots::shared().reset_for_tests();
        m_cwd.emplace(m_dir.path());
    }

    std::unique_ptr<BrokerAPI> client_of(const ScriptedWssPeer& peer)
    {
        robo::test::TempDir::write(m_dir / "cacert.pem", m_certificates.ca_pem());
        auto api = std::make_unique<BrokerAPI>(
            peer.host(), "ana@example.test", "senha", BrokerHosts { peer.host(), peer.host(), peer.host() });
        api->timeouts.open = 10s;
        api->timeouts.send = 10s;
        return api;
    }

    const robo::sim::TestAuthority m_certificates { { "IP:127.0.0.1" } };
    robo::test::TempDir m_dir;
    std::optional<robo::test::WorkingDirScope> m_cwd;
};

TEST_F(TlsFloor, AServerOfTls11OrOlderGetsNoHandshakeFromEitherTransport)
{
    const struct
    {
        const char* name;
        int highest;
    } cases[] = { { "TLS 1.0", TLS1_VERSION }, { "TLS 1.1", TLS1_1_VERSION } };
    for (const auto& [name, highest] : cases) {
        SCOPED_TRACE(name);
        ScriptedWssPeer peer(
            m_certificates, [](PeerSession&) {}, upTo(highest));
        // The machine's configuration would take this server: only the transports' floor refuses it.
        if (!plainClientHandshakes(peer.port())) {
            GTEST_SKIP() << "this machine's OpenSSL makes no handshake of " << name;
        }
        ASSERT_EQ(peer.handshakes(), 1);
        auto api = client_of(peer);

        const auto opened = api->start_websocket();
        EXPECT_FALSE(opened.ok);
        EXPECT_EQ(peer.handshakes(), 1) << "the WebSocket";
        api->close();
        EXPECT_THROW(api->send_http_request_v2("https://" + peer.host() + "/api/v2/login", "POST"), TransportError);
        EXPECT_EQ(peer.handshakes(), 1) << "the HTTPS request";
    }
}

TEST_F(TlsFloor, AServerOfTls12IsTakenByBoth)
{
    ScriptedWssPeer peer(
        m_certificates, [](PeerSession&) {}, upTo(TLS1_2_VERSION));
    auto api = client_of(peer);

    const auto opened = api->start_websocket();
    EXPECT_TRUE(opened.ok) << opened.reason.value_or("");
    EXPECT_EQ(peer.handshakes(), 1);
    // The peer serves one connection at a time: the WebSocket's goes first.
    api->close();
    // Not a WebSocket request: the peer answers it as a failed upgrade, after the handshake.
    EXPECT_NO_THROW(api->send_http_request_v2("https://" + peer.host() + "/api/v2/login", "POST"));
    EXPECT_EQ(peer.handshakes(), 2);
}

} // namespace
} // namespace robo::brokerapi::test
