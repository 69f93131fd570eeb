#include "ScriptedWssPeer.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/ws/objects/TimeSync.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace robo::brokerapi::test {
namespace {

using namespace std::chrono_literals;

// A client whose trust file is the scripted peer's CA and whose hosts all
// point at that peer.
class TransportEdgesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalValue::instance().reset_for_tests();
        ReplySlots::shared().reset_for_tests();
        {
            std::lock_guard lock(ReplySlots::shared().mutex());
            ReplySlots::shared().timesync().set_server_timestamp(std::nullopt); // unknown until a frame sets it
        }
        m_cwd.emplace(m_dir.path());
    }

    std::unique_ptr<BrokerAPI> client_of(const ScriptedWssPeer& peer, const robo::sim::TestAuthority& certificates)
    {
        robo::test::TempDir::write(m_dir / "cacert.pem", certificates.ca_pem());
        auto api = std::make_unique<BrokerAPI>(
            peer.host(), "ana@example.test", "senha", BrokerHosts { peer.host(), peer.host(), peer.host() });
        api->timeouts.open = 10s;
        api->timeouts.send = 10s;
        return api;
    }

    static std::optional<double> server_time()
    {
        std::lock_guard lock(ReplySlots::shared().mutex());
        return ReplySlots::shared().timesync().try_server_timestamp();
    }

    robo::test::TempDir m_dir;
    std::optional<robo::test::WorkingDirScope> m_cwd;
};

TEST_F(TransportEdgesTest, CertificateForAnotherHostFailsClosedOnBothTransports)
{
    struct Case
    {
        const char* names;
        bool accepted;
    };
    // The client connects by the address 127.0.0.1: only a certificate for that
    // address will do, however well it chains to the trusted CA.
    const Case cases[] = {
        { "IP:127.0.0.1", true },
        { "DNS:broker.invalid", false },
        { "DNS:localhost", false },
        { "DNS:127.0.0.1", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        const robo::sim::TestAuthority certificates({ c.names });
        ScriptedWssPeer peer(certificates, [](PeerSession&) {});
        auto api = client_of(peer, certificates);

        const auto opened = api->start_websocket();
        EXPECT_EQ(opened.ok, c.accepted) << opened.reason.value_or("");
        if (!c.accepted) {
            EXPECT_NE(opened.reason.value_or("").find("certificate verify failed"), std::string::npos)
                << opened.reason.value_or("");
            EXPECT_THROW(api->send_http_request_v2("https://" + peer.host() + "/api/v2/login", "POST"), TransportError);
        }
        api->close();
    }
}

// A certificate whose subject CN spells the host while its subjectAltNames
// name only an address is not one for that host, on either transport: the
// peer completes no TLS handshake, so neither the login (with the password)
// nor the WebSocket's "ssid" frame can reach it. The same authority's
// certificate that names the host among its subjectAltNames is taken.
TEST_F(TransportEdgesTest, AHostNamedOnlyInTheSubjectIsRefusedOnBothTransports)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> altNames;
        bool accepted;
    };
    const Case cases[] = {
        { "CN=localhost, only an IP subjectAltName", { "IP:127.0.0.1" }, false },
        { "CN=localhost, another DNS subjectAltName", { "DNS:broker.invalid" }, false },
        { "CN=localhost and DNS:localhost", { "DNS:localhost", "IP:127.0.0.1" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const robo::sim::TestAuthority certificates("localhost", c.altNames);
        std::promise<std::string> firstFrame;
        ScriptedWssPeer peer(certificates, [&](PeerSession& session) { firstFrame.set_value(session.receive_text()); });
        robo::test::TempDir::write(m_dir / "cacert.pem", certificates.ca_pem());
        const std::string host = "localhost:" + std::to_string(peer.port());
        auto api = std::make_unique<BrokerAPI>(host, "ana@example.test", "senha", BrokerHosts { host, host, host });
        api->timeouts.open = 10s;
        api->timeouts.send = 10s;

        const auto opened = api->start_websocket();
        EXPECT_EQ(opened.ok, c.accepted) << opened.reason.value_or("");
        if (c.accepted) {
            api->send_websocket_request("ssid", "not-a-real-session");
            auto frame = firstFrame.get_future();
            ASSERT_EQ(frame.wait_for(10s), std::future_status::ready);
            EXPECT_NE(frame.get().find("ssid"), std::string::npos);
            EXPECT_EQ(peer.handshakes(), 1);
        } else {
            EXPECT_NE(opened.reason.value_or("").find("certificate verify failed"), std::string::npos)
                << opened.reason.value_or("");
            EXPECT_THROW(api->send_http_request_v2("https://" + host + "/api/v2/login", "POST"), TransportError);
            EXPECT_EQ(peer.handshakes(), 0);
        }
        api->close();
    }
}

TEST_F(TransportEdgesTest, BinaryAndMalformedFramesAreDroppedWhileLaterFramesStillRun)
{
    const robo::sim::TestAuthority certificates({ "127.0.0.1" });
    std::promise<std::string> answer;
    ScriptedWssPeer peer(certificates, [&answer](PeerSession& session) {
        for (const char* text : { "{not json", "", "[1, 2]", "\"timeSync\"", "{\"name\": 7}", "{\"msg\": 1}",
                 "{\"name\":\"timeSync\",\"msg\":\"soon\"}", "{\"name\":\"timeSync\"}",
                 "{\"name\":\"no-such-frame\",\"msg\":{}}" })
            session.send_text(text);
        session.send_text(R"({"name":"timeSync","msg":1700000000000})");
        session.send_binary(R"({"name":"timeSync","msg":1000})");
        // Frames are handled in order: once the heartbeat is answered, the
        // binary frame before it has been seen (and must have changed nothing).
        session.send_text(R"({"name":"heartbeat","msg":1700000000500})");
        answer.set_value(session.receive_text());
    });
    auto api = client_of(peer, certificates);
    ASSERT_TRUE(api->start_websocket().ok);

    auto answered = answer.get_future();
    ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
    EXPECT_NE(answered.get().find("heartbeatTime"), std::string::npos);
    EXPECT_EQ(server_time(), 1700000000.0);
    EXPECT_EQ(GlobalValue::instance().check_websocket_if_connect(), 1);
    EXPECT_FALSE(GlobalValue::instance().check_websocket_if_error());
    api->close();
}

TEST_F(TransportEdgesTest, ServerClosingInTheMiddleOfAFrameIsAnErrorThenAClose)
{
    const robo::sim::TestAuthority certificates({ "127.0.0.1" });
    ScriptedWssPeer peer(certificates, [](PeerSession& session) {
        session.receive_text(); // the client's go-ahead: the connection is open on both sides
        // A text frame announcing 200 bytes, of which 25 arrive before the link goes.
        session.send_raw(std::string("\x81\x7e\x00\xc8", 4) + R"({"name":"timeSync","msg":)");
        session.cut();
    });
    auto api = client_of(peer, certificates);
    ASSERT_TRUE(api->start_websocket().ok);
    api->send_websocket_request("go", "");

    ASSERT_TRUE(robo::test::eventually([] { return GlobalValue::instance().check_websocket_if_connect() == 0; }));
    EXPECT_TRUE(GlobalValue::instance().check_websocket_if_error());
    EXPECT_NE(GlobalValue::instance().websocket_error_reason().value_or("").find("lost"), std::string::npos);
    EXPECT_FALSE(server_time().has_value()); // the broken frame was never handled
    EXPECT_FALSE(api->websocket_alive());

    // Nothing is left queued: a send fails at once.
    EXPECT_THROW(api->send_websocket_request("after", ""), std::runtime_error);
}

} // namespace
} // namespace robo::brokerapi::test
