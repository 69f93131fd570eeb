#include "ScriptedWssPeer.h"
#include "SilentPeer.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/GlobalValue.h"
#include "brokerapi/HttpSession.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/WssConnection.h"
#include "brokersim/SimBroker.h"
#include "support/TempDir.h"
#include "util/Clock.h"
#include "util/MomentGate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace robo::brokerapi::test {
namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// The transport's bounds run on the real clock inside libcurl and Asio. Their
// values are read back from the session and the connection the broker client
// actually uses; their behaviour is shown with short bounds against loopback
// peers that answer, answer late, or stay silent.
class TransportWaitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalValue::instance().reset_for_tests();
        ReplySlots::shared().reset_for_tests();
        m_cwd.emplace(m_dir.path());
    }

    // A client of `peer` that trusts `certificates` (its "cacert.pem" in the working folder).
    std::unique_ptr<BrokerAPI> client_of(const ScriptedWssPeer& peer, const robo::sim::TestAuthority& certificates)
    {
        robo::test::TempDir::write(m_dir / "cacert.pem", certificates.ca_pem());
        auto api = std::make_unique<BrokerAPI>(
            peer.host(), "ana@example.test", "senha", BrokerHosts { peer.host(), peer.host(), peer.host() });
        api->timeouts.open = 10s;
        return api;
    }

    std::filesystem::path trust_file(const robo::sim::TestAuthority& certificates)
    {
        const auto file = m_dir / "silent-ca.pem";
        robo::test::TempDir::write(file, certificates.ca_pem());
        return file;
    }

    robo::test::TempDir m_dir;
    std::optional<robo::test::WorkingDirScope> m_cwd;
};

// How one opening ended, as the connection's callbacks told it.
struct Opening
{
    std::promise<bool> ended; // true: opened; false: an error, then the close
    std::string error;
    steady::time_point end;
};

struct Attempt
{
    std::shared_ptr<Opening> opening = std::make_shared<Opening>();
    std::unique_ptr<WssConnection> connection;
    steady::time_point start = steady::now();

    Attempt(const std::string& host, const std::filesystem::path& caFile, std::chrono::milliseconds bound)
    {
        WssCallbacks callbacks {
            [o = opening] {
                o->end = steady::now();
                o->ended.set_value(true);
            },
            {},
            [o = opening](const std::string& error) {
                o->end = steady::now();
                o->error = error;
                o->ended.set_value(false);
            },
            {},
        };
        connection = std::make_unique<WssConnection>("wss://" + host + "/echo/websocket", callbacks, caFile, bound);
        connection->start();
    }
    ~Attempt() { connection->close(); }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    // Whether it opened; nothing when neither came within `ceiling`, far
    // below the default bound, so a bound left unapplied fails the test.
    std::optional<bool> outcome(std::chrono::seconds ceiling = 10s)
    {
        auto ended = opening->ended.get_future();
        if (ended.wait_for(ceiling) != std::future_status::ready)
            return std::nullopt;
        return ended.get();
    }
    steady::duration took() const { return opening->end - start; }
};

TEST_F(TransportWaitsTest, TheClientWaitsFifteenSecondsToConnectOrHandshakeSixtyForAnHttpAnswerAndTenForAWrite)
{
    const robo::sim::TestAuthority certificates({ "127.0.0.1" });
    ScriptedWssPeer peer(certificates, [](PeerSession&) {});
    auto api = client_of(peer, certificates);
    EXPECT_EQ(api->session().timeouts().connect, 15s);
    EXPECT_EQ(api->session().timeouts().total, 60s);

    ASSERT_TRUE(api->start_websocket().ok);
    EXPECT_EQ(api->websocket()->handshake_timeout(), 15s);
    EXPECT_EQ(api->timeouts.send, 10s);
    api->close();
}

TEST_F(TransportWaitsTest, AnHttpRequestEndsAtTheConnectBoundBeforeItsAnswerAndAtTheTotalBoundAfter)
{
    robo::test::TempDir simDir;
    sim::SimOptions options;
    options.dir = simDir.path();
    sim::SimBroker broker(options);
    broker.start();
    broker.add_http_route("GET", "/api/ping", [](const sim::HttpRequest&) { return sim::make_reply(200, "pong"); });
    const HttpTimeouts bounds { 1000ms, 3000ms };
    HttpSession answering({ broker.host() }, broker.ca_file(), bounds);
    const std::string ping = "https://" + broker.host() + "/api/ping";

    EXPECT_EQ(answering.request("GET", ping).body, "pong");
    // Past the connect bound but within the total one: the connection was made in time.
    broker.scenario().answer_delay = 1500ms;
    EXPECT_EQ(answering.request("GET", ping).body, "pong");
    broker.scenario().answer_delay = 0ms;

    const robo::sim::TestAuthority certificates({ "127.0.0.1" });
    struct Case
    {
        const char* label;
        SilentPeer::Stage stage;
        std::chrono::milliseconds bound;
    };
    // Each ends at its bound and less than a second after it, so a bound set longer
    // where the request is made fails as one left unset does.
    const Case cases[] = {
        // The TCP and TLS handshakes are the connection: their silence ends at the connect bound.
        { "TCP never accepted", SilentPeer::Stage::listen, 1000ms },
        { "silent before TLS", SilentPeer::Stage::tcp, 1000ms },
        // Once connected, only the total bound ends the wait for the answer.
        { "silent after TLS", SilentPeer::Stage::tls, 3000ms },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SilentPeer silent(certificates, c.stage);
        HttpSession session({ silent.host() }, trust_file(certificates), bounds);
        const auto start = steady::now();
        EXPECT_THROW(session.request("GET", "https://" + silent.host() + "/api/ping"), TransportError);
        const auto took = steady::now() - start;
        EXPECT_GE(took, c.bound);
        EXPECT_LT(took, c.bound + 1000ms);
    }
}

TEST_F(TransportWaitsTest, EachOpeningHandshakeOfTheWebSocketEndsAtItsBound)
{
    const robo::sim::TestAuthority certificates({ "127.0.0.1" });
    const auto caFile = trust_file(certificates);
    const auto bound = 1000ms;
    {
        ScriptedWssPeer answering(certificates, [](PeerSession&) {});
        Attempt attempt(answering.host(), caFile, bound);
        EXPECT_EQ(attempt.outcome(), true) << attempt.opening->error;
    }
    struct Case
    {
        const char* label;
        SilentPeer::Stage stage;
        const char* failed;
    };
    // Each ends at the bound and less than a second after it, so a timer set longer
    // than the bound fails as one left unset does.
    const Case cases[] = {
        { "TCP never accepted", SilentPeer::Stage::listen, "cannot connect" },
        { "silent before TLS", SilentPeer::Stage::tcp, "TLS handshake" },
        { "silent after TLS", SilentPeer::Stage::tls, "WebSocket handshake" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SilentPeer silent(certificates, c.stage);
        Attempt attempt(silent.host(), caFile, bound);
        ASSERT_EQ(attempt.outcome(), false);
        EXPECT_NE(attempt.opening->error.find(c.failed), std::string::npos) << attempt.opening->error;
        EXPECT_GE(attempt.took(), bound);
        EXPECT_LT(attempt.took(), bound + 1000ms);
    }
}

// A sender waits for its own frame's write, up to the client's send bound;
// a frame still queued then is never written. A peer that stops reading
// holds a frame larger than what the sockets buffer.
TEST_F(TransportWaitsTest, ASenderGivesUpOnItsFrameAtTheSendBoundAndTheFrameIsNeverWritten)
{
    const robo::sim::TestAuthority certificates({ "127.0.0.1" });
    std::promise<void> readAgain;
    std::promise<std::string> afterTheLargeOne;
    ScriptedWssPeer peer(certificates, [&](PeerSession& session) {
        session.receive_text();
        if (readAgain.get_future().wait_for(10s) != std::future_status::ready)
            return;
        session.receive_text();
        afterTheLargeOne.set_value(session.receive_text());
    });
    auto api = client_of(peer, certificates);
    ASSERT_TRUE(api->start_websocket().ok);
    api->timeouts.send = 1000ms;

    EXPECT_NO_THROW(api->send_websocket_request("read", ""));
    // The frame past what the sockets buffer is cut short at the bound; building its
    // 12 MiB of text takes time of its own (seconds under the sanitizers), so only the
    // frames queued behind it are timed to within a second past the bound, on both
    // roads of a send: queued at once, or through an order moment's gate.
    const auto start = steady::now();
    EXPECT_THROW(api->send_websocket_request("large", std::string(12u << 20, 'x')), std::runtime_error);
    EXPECT_GE(steady::now() - start, 1000ms);
    const auto givesUpAtTheBound = [&](const char* name) {
        SCOPED_TRACE(name);
        const auto queued = steady::now();
        EXPECT_THROW(api->send_websocket_request(name, ""), std::runtime_error);
        const auto took = steady::now() - queued;
        EXPECT_GE(took, 1000ms);
        EXPECT_LT(took, 2000ms);
    };
    givesUpAtTheBound("dropped");
    {
        MomentGate gate(Clock::instance().now());
        MomentGate::Scope through(&gate);
        givesUpAtTheBound("gated");
    }

    readAgain.set_value();
    api->timeouts.send = 10s;
    EXPECT_NO_THROW(api->send_websocket_request("kept", ""));
    auto next = afterTheLargeOne.get_future();
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready);
    EXPECT_NE(next.get().find("kept"), std::string::npos);
    api->close();
}

} // namespace
} // namespace robo::brokerapi::test
