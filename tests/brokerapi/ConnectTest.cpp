/*
 * Drives the broker client's connect sequence against a simulated broker and checks three sides of
 * the outcome: the ok/reason pair, the process-wide values in GlobalValue, and what the simulator
 * counted or received. A typical test first bends one input (a scenario flag, the hosts file, the
 * trust file or a stored session id), then builds a client and connects. Session ids and
 * connection flags live outside the client, so a second client picks up what the first one left.
 * Later tests use an open connection to check sending, closing, link loss, heartbeats and exit
 * logouts. Two tests run without the fixture: the host setting table and the close from the
 * receive thread.
 */
#include "BrokerSimFixture.h"

#include "brokerapi/GlobalValue.h"
#include "brokerapi/WssConnection.h"
#include "brokerapi/ws/objects/TimeSync.h"
#include "util/Clock.h"

#include <future>
#include <set>
#include <thread>

namespace robo::brokerapi::test {
namespace {

using namespace std::chrono_literals;

class ConnectTest : public BrokerSimFixture
{
protected:
    // Waits instead of reading the count once, because the simulator sees a close on its own side,
    // possibly after connect() has returned. A connection that stays open makes this false after
    // 10 s, so callers must check the result.
    bool no_connection_left()
    {
        return m_sim->wait_until([&] { return m_sim->open_connections() == 0; }, 10s);
    }
};

TEST_F(ConnectTest, FirstLoginAuthenticatesAndWaitsForTheClock)
{
    // The list of exit logouts belongs to the process and may still hold entries from earlier
    // tests, so only the difference is checked.
    const auto logoutsBefore = BrokerAPI::exit_logout_count();
    auto api = make_client();
    auto result = api->connect();
    ASSERT_TRUE(result.ok) << result.reason.value_or("");
    EXPECT_EQ(result.reason, std::nullopt);
    EXPECT_EQ(m_sim->login_count(), 1);
    EXPECT_EQ(frames_named("ssid").size(), 1u);
    EXPECT_EQ(BrokerAPI::exit_logout_count(), logoutsBefore + 1);
    // The id is stored under the account's email and must equal the cookie in the client's own
    // session, since HTTP requests and the WebSocket have to speak for the same login.
    auto ssid = GlobalValue::instance().SSID(kEmail);
    ASSERT_TRUE(ssid);
    EXPECT_EQ(api->session().cookie("ssid"), ssid);
    EXPECT_EQ(GlobalValue::instance().check_websocket_if_connect(), 1);
    EXPECT_TRUE(api->websocket_alive());
    EXPECT_TRUE(api->timesync().try_server_timestamp().has_value());
    EXPECT_TRUE(GlobalValue::instance().balance_id().has_value()); // from the first profile
}

TEST_F(ConnectTest, StoredSessionIdAcceptedNeedsNoLogin)
{
    // This client is a temporary, gone at the end of the statement. The second one can only find
    // the session id in GlobalValue.
    ASSERT_TRUE(make_client()->connect().ok);
    const auto logouts = BrokerAPI::exit_logout_count();
    auto second = make_client();
    auto result = second->connect();
    ASSERT_TRUE(result.ok) << result.reason.value_or("");
    EXPECT_EQ(m_sim->login_count(), 1);
    // Each connection presents the id in its own "ssid" frame, so two frames with a single login
    // show that the stored id was used again.
    EXPECT_EQ(frames_named("ssid").size(), 2u);
    // An exit logout is added by a login, not by a connect: reusing the id must not register a
    // second one for the same session.
    EXPECT_EQ(BrokerAPI::exit_logout_count(), logouts);
}

TEST_F(ConnectTest, StoredSessionIdRefusedLogsInAgainOnANewConnection)
{
    // Planting an id the broker does not know forces the path where the stored session is tried
    // first and refused.
    GlobalValue::instance().set_SSID(kEmail, "expired-session");
    auto api = make_client();
    auto result = api->connect();
    ASSERT_TRUE(result.ok) << result.reason.value_or("");
    EXPECT_EQ(m_sim->login_count(), 1);
    EXPECT_NE(GlobalValue::instance().SSID(kEmail), "expired-session");
    auto ssids = frames_named("ssid");
    // The first frame carries the planted id, the second the one from the new login. The size is
    // asserted because the next line indexes into the vector.
    ASSERT_EQ(ssids.size(), 2u);
    EXPECT_NE(ssids[0].find("expired-session"), std::string::npos);
    EXPECT_TRUE(m_sim->wait_until([&] { return m_sim->open_connections() == 1; }, 10s)); // the first one was closed
}

TEST_F(ConnectTest, SessionIdRefusedAfterAFreshLoginIsAFailedConnect)
{
    // With this flag even an id the broker has just issued is refused. The single login counted
    // below shows that connect() gives up then and does not keep logging in.
    m_sim->scenario().refuse_ssid = true;
    auto api = make_client();
    auto result = api->connect();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(m_sim->login_count(), 1);
    EXPECT_TRUE(no_connection_left());
}

TEST_F(ConnectTest, SessionIdsAreKeptPerAccount)
{
    // The second account needs its own password, and by the time it connects the first client is
    // gone while its id is still stored. A store not keyed by email would offer that id here and
    // leave the login count at 1.
    m_sim->add_account("bia@example.test", "outra");
    ASSERT_TRUE(make_client()->connect().ok);
    auto other = make_client("bia@example.test", "outra");
    ASSERT_TRUE(other->connect().ok);
    EXPECT_EQ(m_sim->login_count(), 2); // Ana's session id was not offered for Bia
    EXPECT_NE(GlobalValue::instance().SSID(kEmail), GlobalValue::instance().SSID("bia@example.test"));
}

TEST_F(ConnectTest, WrongPasswordGivesTheBrokersBodyAndClosesTheConnection)
{
    auto api = make_client(kEmail, "errada");
    auto result = api->connect();
    EXPECT_FALSE(result.ok);
    // The reason is the HTTP body unchanged, not a rewritten message. Callers rely on that: the
    // two-factor test parses it as JSON to find the code and token.
    EXPECT_EQ(result.reason,
        R"({"code":"invalid_credentials","message":"You entered the wrong credentials. Please check that the login/password is correct."})");
    EXPECT_TRUE(no_connection_left());
    // A refused login must leave no id behind, or the next connect would start by offering a
    // useless one.
    EXPECT_FALSE(GlobalValue::instance().SSID(kEmail));
}

TEST_F(ConnectTest, RefusedSessionIdThenRefusedLoginLeavesNothingOpen)
{
    // Makes both ways in fail in one call: the stored id is refused first, then the login with the
    // wrong password. Cleanup has to cover whatever was opened along the way, not just the last
    // step.
    GlobalValue::instance().set_SSID(kEmail, "expired-session");
    auto api = make_client(kEmail, "errada");
    auto result = api->connect();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.value_or("").find("invalid_credentials"), std::string::npos);
    EXPECT_TRUE(no_connection_left());
}

TEST_F(ConnectTest, UnreachableHostsAreFailurePairsWithTheirReason)
{
    // Port 1 on loopback: nothing listens there.
    write_hosts("127.0.0.1:1");
    auto api = make_client();
    auto result = api->connect();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason, "Websocket connection closed."); // the error text wins over the close
    EXPECT_NE(result.reason.value_or("").find("cannot connect"), std::string::npos);

    // WebSocket reachable, login host not.
    robo::test::TempDir::write(
        m_dir / "Servidores.ini", "[SERVIDORES]\ncorretora=" + m_sim->host() + "\nautenticacao=127.0.0.1:1\n");
    auto partly = make_client();
    // The WebSocket host now answers, so the failure comes from the login request, at a point
    // where an open connection still has to be closed.
    result = partly->connect();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.value_or("").find("The login request got no answer"), std::string::npos);
    EXPECT_TRUE(no_connection_left());
}

TEST_F(ConnectTest, ConnectionEndingEarlyFailsWithItsReasonWithoutWaitingOutTheBounds)
{
    struct Case
    {
        const char* label;
        // A pointer to member lets each row name the scenario flag to raise, so one loop body can
        // set and clear either of them.
        std::atomic<bool> sim::Scenario::*misbehaviour;
        std::string reasonPart;
    };
    const Case cases[] = {
        { "upgrade left unanswered", &sim::Scenario::close_before_open, "WebSocket handshake" },
        // Whether the client saw the opening or not, the reason is the plain close.
        { "closed right after opening", &sim::Scenario::close_after_open, "Websocket connection closed." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        (m_sim->scenario().*c.misbehaviour) = true;
        auto api = make_client();
        // Bounds far beyond the test's own patience: only the early end can finish in time.
        api->timeouts.ssid = 5min;
        api->timeouts.clock = 5min;
        // connect() runs on its own thread so that the wait can be bounded. 60 s is far below the
        // 5 min bounds, so a connect that sat one out would fail the next line. The future's
        // destructor blocks until connect() returns, and being declared after the client it goes
        // first, so the client outlives the call.
        auto connecting = std::async(std::launch::async, [&] { return api->connect(); });
        ASSERT_EQ(connecting.wait_for(60s), std::future_status::ready);
        const auto result = connecting.get();
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.reason.value_or("").find(c.reasonPart), std::string::npos) << result.reason.value_or("");
        (m_sim->scenario().*c.misbehaviour) = false;
    }
    // Every row clears its flag at the end, so the same broker must now accept an ordinary client:
    // an early end leaves nothing behind that spoils the next connect.
    EXPECT_TRUE(make_client()->connect().ok);
}

TEST_F(ConnectTest, FailedOpeningIsReportedClosedRightAfterItsError)
{
    m_sim->scenario().close_before_open = true;
    auto api = make_client();
    // Only the opening is run here, without login or clock wait, so the error and the close that
    // follows can be observed separately.
    const auto opened = api->start_websocket();
    EXPECT_FALSE(opened.ok);
    EXPECT_NE(opened.reason.value_or("").find("WebSocket handshake"), std::string::npos) << opened.reason.value_or("");
    // Until the close arrives the facade counts the connection as alive; a
    // bound well below the handshake timer's 30 s shows it is not held back.
    EXPECT_TRUE(m_sim->wait_until([] { return GlobalValue::instance().check_websocket_if_connect() == 0; }, 15s));
    EXPECT_FALSE(api->websocket_alive());
}

TEST_F(ConnectTest, MissingHostSettingsAreNamed)
{
    // Only one of the keys is present, so the reason has to name the one that is missing.
    robo::test::TempDir::write(m_dir / "Servidores.ini", "[SERVIDORES]\ncorretora=" + m_sim->host() + "\n");
    auto result = make_client()->connect();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.value_or("").find("autenticacao"), std::string::npos);

    // With nothing set at all, the reason must name the WebSocket host's key.
    robo::test::TempDir::write(m_dir / "Servidores.ini", "");
    result = make_client()->connect();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.value_or("").find("corretora"), std::string::npos);
}

TEST_F(ConnectTest, HostsWrittenAsUrlsAreTakenByHostAndPortButPlainHttpIsRefused)
{
    // The scheme and the trailing slash must be dropped before the value is used as host and port.
    write_hosts("https://" + m_sim->host() + "/");
    EXPECT_TRUE(make_client()->connect().ok);

    write_hosts("http://" + m_sim->host());
    const auto result = make_client()->connect();
    EXPECT_FALSE(result.ok);
    const std::string reason = result.reason.value_or("");
    // The reason has to give the settings key as well as the cause, so that a user knows which
    // entry to correct.
    EXPECT_NE(reason.find("chave corretora"), std::string::npos) << reason;
    EXPECT_NE(reason.find("sem TLS recusado"), std::string::npos) << reason;
    EXPECT_TRUE(no_connection_left());
}

TEST(BrokerHostSetting, AHostAsWrittenOrTheHostAndPortOfATlsUrl)
{
    struct Case
    {
        const char* value;
        const char* host; // empty: refused
        const char* refusal; // a part of the refusal
    };
    // The port rows cover text, nothing, a trailing letter, 0 and 70000, which is above the
    // highest port, 65535. The scheme is matched without regard to case.
    const Case cases[] = {
        { "corretora.example", "corretora.example", "" },
        { "127.0.0.1:4443", "127.0.0.1:4443", "" },
        { "https://corretora.example", "corretora.example", "" },
        { "https://corretora.example/", "corretora.example", "" },
        { "HTTPS://127.0.0.1:4443/api?x=1", "127.0.0.1:4443", "" },
        { "wss://conta@corretora.example:443/echo", "corretora.example:443", "" },
        { "https://[::1]:4443/", "[::1]:4443", "" },
        { "http://corretora.example", "", "sem TLS recusado" },
        { "ws://corretora.example:80/", "", "sem TLS recusado" },
        { "ftp://corretora.example", "", "endereço inválido" },
        { "https:///api", "", "endereço inválido" },
        { "https://:443", "", "endereço inválido" },
        { "127.0.0.1:abc", "", "porta inválida 'abc'" },
        { "127.0.0.1:", "", "porta inválida ''" },
        { "corretora.example:70000", "", "porta inválida '70000'" },
        { "https://corretora.example:44x/api", "", "porta inválida '44x'" },
        { "https://[::1]:0/", "", "porta inválida '0'" },
    };
    for (const Case& c : cases) {
        const HostSetting read = read_host_setting("eventos", c.value);
        // Checked for accepted and refused rows alike: a refused value must leave the host empty,
        // so that it cannot be used by mistake.
        EXPECT_EQ(read.host, c.host) << c.value;
        if (*c.refusal == '\0') {
            EXPECT_EQ(read.refused, "") << c.value;
        } else {
            EXPECT_NE(read.refused.find(c.refusal), std::string::npos) << c.value << ": " << read.refused;
            EXPECT_NE(read.refused.find("Servidores.ini, chave eventos"), std::string::npos) << read.refused;
        }
    }
}

TEST_F(ConnectTest, TrustFileProblemsFailClosed)
{
    const auto ca = m_dir / "cacert.pem";
    // The file exists but holds no certificate. The connect must fail and name the file, not carry
    // on without verification.
    robo::test::TempDir::write(ca, "garbage");
    auto result = make_client()->connect();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.value_or("").find("cacert.pem"), std::string::npos);

    // A CA that did not sign the broker's certificate.
    robo::test::TempDir otherDir;
    // This second broker only supplies its CA file; clients still connect to the fixture's broker.
    // The trust file can now be read, so the failure moves on to the TLS handshake.
    sim::SimOptions options;
    options.dir = otherDir.path();
    sim::SimBroker other(options);
    other.start();
    robo::test::TempDir::write(ca, robo::test::TempDir::read(other.ca_file()));
    result = make_client()->connect();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.value_or("").find("TLS handshake"), std::string::npos);
    // Neither attempt may reach the login, so no password was sent over a connection whose
    // certificate had not been verified.
    EXPECT_EQ(m_sim->login_count(), 0);
}

TEST_F(ConnectTest, TwoFactorLogin)
{
    const std::string email = "duplo@example.test";
    m_sim->add_account(email, kPassword, true);
    auto first = make_client(email);
    auto result = first->connect();
    ASSERT_FALSE(result.ok);
    // For such an account the first connect fails with a JSON body whose code is "verify". Its
    // token is what the SMS request needs next.
    Json reason = Json::parse(result.reason.value_or("{}"));
    ASSERT_EQ(reason.value("code", ""), "verify");

    // send_sms_code() returns a callable that takes the token. Its reply carries another token,
    // which setTokenSMS() hands to whichever client completes the second step.
    HttpResponse sms = first->send_sms_code()(reason["token"]);
    ASSERT_EQ(sms.json().value("code", ""), "success");
    auto code = m_sim->last_sms_code(email);
    ASSERT_TRUE(code);

    // A separate client tries a wrong code, and the same SMS reply must still work for the right
    // code afterwards.
    auto refused = make_client(email);
    refused->setTokenSMS(sms);
    auto wrong = refused->connect2fa("99999x");
    EXPECT_FALSE(wrong.ok);
    EXPECT_TRUE(wrong.reason.has_value());

    auto second = make_client(email);
    second->setTokenSMS(sms);
    auto verified = second->connect2fa(*code);
    ASSERT_TRUE(verified.ok) << verified.reason.value_or("");
    result = second->connect();
    ASSERT_TRUE(result.ok) << result.reason.value_or("");
    // Two logins: the first connect, which was answered with "verify", and the one after the code
    // was accepted. Checking a code does not count as a login.
    EXPECT_EQ(m_sim->login_count(), 2);
}

TEST_F(ConnectTest, SecondFactorReplyShapes)
{
    struct Case
    {
        const char* body;
        // When this is set the loop stops after the throw check, so the row's remaining fields are
        // not looked at.
        bool throws;
        bool ok;
        std::optional<std::string> reason;
        std::optional<std::string> token;
    };
    // A success without a token is an ordinary failure with no reason, while a refusal without a
    // message throws, as do a body that is not JSON and one that is not an object.
    const Case cases[] = {
        { R"({"code":"success","token":"t3"})", false, true, std::nullopt, "t3" },
        { R"({"code":"invalid_code","message":"C\u00f3digo inv\u00e1lido"})", false, false, "Código inválido",
            std::nullopt },
        { R"({"code":"success"})", false, false, std::nullopt, std::nullopt }, // success without a token
        { R"({"code":"invalid_code"})", true, false, std::nullopt, std::nullopt },
        { "not json", true, false, std::nullopt, std::nullopt },
        { "[1]", true, false, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string body = c.body;
        // The route is registered again for each row, so the newest reply has to win. The body is
        // captured by value because the handler stays in the simulator after this iteration's
        // string is gone.
        m_sim->add_http_route(
            "POST", "/api/v2/verify/2fa", [body](const sim::HttpRequest&) { return sim::make_reply(200, body); });
        auto api = make_client();
        // Sets the token directly, so the SMS request can be skipped.
        api->token_sms = "t2";
        if (c.throws) {
            EXPECT_ANY_THROW(api->connect2fa("123456"));
            continue;
        }
        const auto result = api->connect2fa("123456");
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(api->token_login2fa, c.token);
    }
}

TEST_F(ConnectTest, SmsReplyMustCarryItsToken)
{
    auto api = make_client();
    api->setTokenSMS(HttpResponse { 200, {}, {}, R"({"code":"success","message":"sent","token":"t2"})" });
    EXPECT_EQ(api->token_sms, "t2");
    // A null token is accepted and clears the "t2" stored just before, whereas a reply with no
    // token key at all throws, as the loop below shows.
    api->setTokenSMS(HttpResponse { 200, {}, {}, R"({"token":null})" });
    EXPECT_EQ(api->token_sms, std::nullopt);
    for (const char* body : { R"({"code":"success","message":"sent"})", "nope", "[]" }) {
        SCOPED_TRACE(body);
        EXPECT_ANY_THROW(api->setTokenSMS(HttpResponse { 200, {}, {}, body }));
    }
}

TEST_F(ConnectTest, OnlyATimeSyncAfterTheResetEndsTheClockWait)
{
    auto api = make_client();
    ASSERT_TRUE(api->timesync().try_server_timestamp().has_value()); // a time is known before connecting
    m_sim->scenario().withhold_timesync = true;
    // No timeSync will come, so connect() runs into this bound; a short one keeps the test quick.
    // If the time known beforehand counted, connect() would succeed instead.
    api->timeouts.clock = 300ms;
    auto result = api->connect();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.value_or("").find("timeSync"), std::string::npos);
    EXPECT_TRUE(no_connection_left());

    m_sim->scenario().withhold_timesync = false;
    auto again = make_client();
    EXPECT_TRUE(again->connect().ok);
}

TEST_F(ConnectTest, ConnectionSequencesNeverOverlap)
{
    auto a = make_client();
    auto b = make_client();
    // If the two sequences overlapped, both could find no stored id and both log in, giving a
    // count of 2. Which of them runs first does not matter.
    auto first = std::async(std::launch::async, [&] { return a->connect(); });
    auto second = std::async(std::launch::async, [&] { return b->connect(); });
    EXPECT_TRUE(first.get().ok);
    EXPECT_TRUE(second.get().ok);
    // The later sequence found the session id of the earlier one.
    EXPECT_EQ(m_sim->login_count(), 1);
}

TEST_F(ConnectTest, ConcurrentSendsArriveWholeAndUnmixed)
{
    auto api = make_client();
    ASSERT_TRUE(api->connect().ok);
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    // Every fifth frame is longer than the WebSocket layer writes at once, so
    // frames sent in one batch are also sent in parts.
    const auto pad = [](int i) { return std::string(i % 5 == 0 ? 9000 : 2000, 'x'); };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                api->send_websocket_request("probe", Json { { "t", t }, { "i", i }, { "pad", pad(i) } },
                    std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& thread : threads)
        thread.join();
    // 8 threads with 40 frames each make 320. In each thread the 8 frames whose index is a
    // multiple of 5 carry the long padding, 64 in all.
    ASSERT_TRUE(m_sim->wait_until([&] { return frames_named("probe").size() == kThreads * kEach; }, 10s));
    std::set<std::string> received;
    for (const auto& text : frames_named("probe"))
        received.insert(text);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            std::string rid = std::to_string(t) + "-" + std::to_string(i);
            // The raw text is compared byte for byte, including key order and the spaces after
            // colons and commas, so one byte from another sender's frame would break the match.
            // Changing how requests are serialized means changing this string too.
            std::string expected = R"({"name": "probe", "msg": {"t": )" + std::to_string(t) + R"(, "i": )"
                + std::to_string(i) + R"(, "pad": ")" + pad(i) + R"("}, "request_id": ")" + rid + R"("})";
            EXPECT_TRUE(received.count(expected)) << rid;
        }
    // One writer takes the frames in the order they were handed in: each
    // sender's frames arrive in its own order.
    std::vector<int> next(kThreads, 0);
    // Each sender has its own counter, so frames of different senders may interleave freely, but a
    // sender's frame 7 must come right after its frame 6.
    for (const auto& text : frames_named("probe")) {
        const Json frame = Json::parse(text);
        const int t = frame["msg"]["t"].get<int>();
        EXPECT_EQ(frame["msg"]["i"].get<int>(), next[static_cast<std::size_t>(t)]++) << "sender " << t;
    }
}

TEST_F(ConnectTest, FramesQueuedAsTheConnectionClosesAreWrittenOrFailedAndEveryWrittenOneArrives)
{
    auto api = make_client();
    ASSERT_TRUE(api->connect().ok);
    WssConnection& connection = *api->websocket();
    constexpr int kFrames = 300;
    std::vector<WssConnection::QueuedFrame> frames;
    for (int i = 0; i < kFrames; ++i) {
        // Queueing hands back a future instead of waiting for the write. Frames 151 to 299 are
        // queued after close() has been called, and for them the failure must arrive through the
        // future, not as an exception from this call.
        frames.push_back(connection.queue_text(R"({"name":"probe","msg":)" + std::to_string(i) + "}"));
        if (i == kFrames / 2) {
            // The writer is busy with a batch when the close comes.
            frames.front().written.wait_for(10s);
            api->close();
        }
    }
    std::set<int> written;
    for (int i = 0; i < kFrames; ++i) {
        // No future may stay pending: whoever waits on a frame must learn its fate even when the
        // connection closes first.
        ASSERT_EQ(frames[static_cast<std::size_t>(i)].written.wait_for(10s), std::future_status::ready) << i;
        try {
            frames[static_cast<std::size_t>(i)].written.get();
            written.insert(i);
        } catch (const std::runtime_error&) {
            // Failed by the close: it may or may not have gone out with it.
        }
    }
    // At least as many, not exactly as many, because a frame reported as failed may still have
    // reached the broker. The check below therefore runs one way only, from written to arrived.
    ASSERT_TRUE(m_sim->wait_until([&] { return frames_named("probe").size() >= written.size(); }, 10s));
    std::set<int> arrived;
    for (const auto& text : frames_named("probe"))
        arrived.insert(Json::parse(text)["msg"].get<int>());
    for (const int i : written)
        EXPECT_TRUE(arrived.count(i)) << "frame " << i << " was reported written";
}

// Around a burst's moment the io thread polls instead of sleeping: frames
// still go out whole and in order, and a close that comes meanwhile ends the
// connection as it would otherwise.
TEST_F(ConnectTest, AConnectionAwakeForABurstWritesReadsAndClosesAsUsual)
{
    auto api = make_client();
    ASSERT_TRUE(api->connect().ok);
    WssConnection& connection = *api->websocket();
    constexpr int kFrames = 200;
    // Announces a moment 3 ms ahead so that the sends below fall around it, while the io thread is
    // polling.
    connection.expect_frames_at(Clock::instance().now() + 3ms);
    for (int i = 0; i < kFrames; ++i)
        api->send_websocket_request("probe", Json { { "i", i } }, std::to_string(i));
    ASSERT_TRUE(m_sim->wait_until([&] { return frames_named("probe").size() == kFrames; }, 10s));
    int next = 0;
    for (const auto& text : frames_named("probe"))
        EXPECT_EQ(Json::parse(text)["msg"]["i"].get<int>(), next++);

    // The close is called before the announced moment has passed, so it has to end a thread that
    // is awake, not one asleep waiting for work.
    connection.expect_frames_at(Clock::instance().now() + 2ms);
    api->close();
    EXPECT_FALSE(api->websocket_alive());
    // Called from outside the receive thread, close() returns only once the connection has stopped
    // running.
    EXPECT_FALSE(connection.running());
}

TEST_F(ConnectTest, SendingWithoutAnOpenConnectionFailsAtOnce)
{
    auto api = make_client();
    // The exception type tells the two cases apart: logic_error when no connection was ever
    // opened, runtime_error once an opened one has been closed.
    EXPECT_THROW(api->send_websocket_request("x", ""), std::logic_error); // never opened
    EXPECT_THROW(api->close(), std::logic_error);
    ASSERT_TRUE(api->connect().ok);
    api->close();
    EXPECT_EQ(GlobalValue::instance().check_websocket_if_connect(), 0);
    EXPECT_FALSE(api->websocket_alive());
    // Sent twice because the closed state has to last: the first failure must not use it up and
    // let the second call hang or pass.
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(api->send_websocket_request("x", ""), std::runtime_error);
}

TEST_F(ConnectTest, ServerDroppingTheLinkIsReportedAsAnErrorThenAClose)
{
    auto api = make_client();
    ASSERT_TRUE(api->connect().ok);
    m_sim->scenario().drop_after_frames = 1; // the next frame received cuts the link
    try {
        api->send_websocket_request("probe", "");
    } catch (const std::exception&) {
        // The write may or may not have made it before the link went.
    }
    ASSERT_TRUE(m_sim->wait_until([] { return GlobalValue::instance().check_websocket_if_connect() == 0; }, 10s));
    // Read after the close has been seen, so the error flag and its reason must survive it;
    // otherwise a dropped link would look like an ordinary close.
    EXPECT_TRUE(GlobalValue::instance().check_websocket_if_error());
    EXPECT_TRUE(GlobalValue::instance().websocket_error_reason().has_value());
}

TEST_F(ConnectTest, HeartbeatIsAnsweredFromTheReceiveThread)
{
    auto api = make_client();
    ASSERT_TRUE(api->connect().ok);
    // The reply must echo this value as heartbeatTime, nested under two levels of "msg".
    m_sim->push("heartbeat", 1234567);
    EXPECT_TRUE(m_sim->wait_for_frame(
        [](const nlohmann::json& frame) {
            return frame.value("name", "") == "heartbeat" && frame["msg"]["msg"]["heartbeatTime"] == 1234567;
        },
        10s));
    // The receive thread is free again: an ordinary request still goes out.
    api->setOptions(1, true);
    EXPECT_TRUE(
        m_sim->wait_for_frame([](const nlohmann::json& f) { return f.value("name", "") == "setOptions"; }, 10s));
}

TEST_F(ConnectTest, ExitLogoutsRunLastFirstWithTheirSessionCookie)
{
    BrokerAPI::run_exit_logouts(); // whatever earlier tests left
    std::mutex mutex;
    std::vector<std::string> cookies;
    // The handler refers to locals of this test, so the logouts that reach it have to run before
    // the test ends; run_exit_logouts() below empties the list.
    m_sim->add_http_route("POST", "/api/v1.0/logout", [&](const sim::HttpRequest& request) {
        std::lock_guard lock(mutex);
        cookies.push_back(request.cookie("ssid"));
        return sim::make_reply(200, "{}");
    });
    m_sim->add_account("bia@example.test", "outra");
    auto ana = make_client();
    ASSERT_TRUE(ana->connect().ok);
    auto bia = make_client("bia@example.test", "outra");
    ASSERT_TRUE(bia->connect().ok);
    const auto anaSsid = *GlobalValue::instance().SSID(kEmail);
    const auto biaSsid = *GlobalValue::instance().SSID("bia@example.test");
    ana.reset(); // the logout outlives its client object
    // One entry for each of the two logins, still there although the first client has been
    // destroyed.
    EXPECT_EQ(BrokerAPI::exit_logout_count(), 2u);
    BrokerAPI::run_exit_logouts();
    // Bia logged in last, so her logout goes first, and each request must carry the cookie of its
    // own session.
    EXPECT_EQ(cookies, (std::vector<std::string> { biaSsid, anaSsid }));
    EXPECT_EQ(BrokerAPI::exit_logout_count(), 0u);
}

TEST(WssConnection, CloseFromTheReceiveThreadDoesNotHang)
{
    robo::test::TempDir dir;
    sim::SimOptions options;
    options.dir = dir.path();
    // Frequent time messages make the receive callback run soon after the opening, with no need to
    // send anything.
    options.timesync_interval = 20ms;
    sim::SimBroker broker(options);
    broker.start();

    std::promise<void> closedInside;
    // Messages may keep coming after the first, and setting the promise a second time would throw,
    // so only the first one closes.
    std::atomic<bool> once { false };
    std::unique_ptr<WssConnection> connection;
    WssCallbacks callbacks;
    callbacks.on_message = [&](const std::string&) {
        if (!once.exchange(true)) {
            connection->close(); // on the receive thread: must only start the close
            closedInside.set_value();
        }
    };
    std::promise<void> closed;
    // Also checks that the close is reported just once, since a second set_value() would throw.
    callbacks.on_close = [&] { closed.set_value(); };
    // The callback uses this pointer, so it must be assigned before start() lets the first message
    // in.
    connection
        = std::make_unique<WssConnection>("wss://" + broker.host() + "/echo/websocket", callbacks, broker.ca_file());
    connection->start();
    ASSERT_EQ(closedInside.get_future().wait_for(10s), std::future_status::ready);
    ASSERT_EQ(closed.get_future().wait_for(10s), std::future_status::ready);
    // Closing again from the test thread must be harmless, and it completes what the call inside
    // the callback could only begin.
    connection->close();
    EXPECT_FALSE(connection->running());
}

} // namespace
} // namespace robo::brokerapi::test
