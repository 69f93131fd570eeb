/*
 * Drives a running broker through real secure WebSocket connections and checks both what a client
 * receives and what the broker records. A typical test sets scenario switches, opens a connection,
 * sends frames and picks the answers out by name, because timeSync frames arrive in between. The
 * broker works alongside the test, so its own state is mostly polled with wait_until under a time
 * limit instead of being read once. The lifecycle tests build their own brokers, since they are
 * about starting and stopping.
 */
#include "SimFixture.h"

namespace robo::sim::test {
namespace {

using namespace std::chrono_literals;

using SimSession = SimFixture;

// The JSON kind as it shows on the wire (the parser's signed/unsigned split is not visible there).
std::string wire_kind(const nlohmann::json& value)
{
    // type_name() says "number" for 7 and for 1.5 alike, so whole numbers have to be told apart
    // first.
    if (value.is_number_integer())
        return "integer";
    return value.type_name();
}

TEST_F(SimSession, SessionIdFromItsOwnLoginOpensTheProfile)
{
    auto ws = open_ws();
    ws->send_frame("ssid", login(), 7);
    const auto profile = ws->next_named("profile");
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ((*profile)["request_id"], 7);
    const auto& msg = (*profile)["msg"];
    ASSERT_TRUE(msg.is_object());
    ASSERT_EQ(msg["balances"].size(), 2u);
    EXPECT_EQ(msg["balances"][0]["type"], 1);
    EXPECT_EQ(msg["balances"][1]["type"], 4);
    EXPECT_NE(msg["balances"][0]["id"], msg["balances"][1]["id"]);
    // The account starts on its second balance, the one of type 4.
    EXPECT_EQ(msg["balance_id"], msg["balances"][1]["id"]);
    // Polled so that the check does not depend on whether the email is stored before or after the
    // profile is sent.
    EXPECT_TRUE(broker->wait_until(
        [&] {
            const auto conns = broker->connections();
            return conns.size() == 1 && conns.front()->account_email() == kEmail;
        },
        10s));
}

TEST_F(SimSession, RefusedSessionIdsGetMsgFalse)
{
    const std::string good = login();
    // A second login gives an id of its own to log out, so "good" stays valid and the "refuse
    // switch" row proves that the switch overrides a valid session.
    const std::string loggedOut = login();
    post_form("/api/v1.0/logout", "", loggedOut);
    struct Case
    {
        const char* what;
        nlohmann::json ssid;
        bool refuseSwitch;
    };
    const Case cases[] = {
        { "unknown", "0123456789abcdef", false },
        { "not a text", 12345, false },
        { "logged out", loggedOut, false },
        { "refuse switch", good, true },
        { "no msg at all", nullptr, false },
    };
    // One connection serves all the rows, so a refusal must also leave the link open for another
    // try.
    auto ws = open_ws();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written on every turn, so the one row that sets it does not affect the row after it.
        broker->scenario().refuse_ssid = c.refuseSwitch;
        // A null id stands for a frame with no "msg" member, which is written out by hand.
        if (c.ssid.is_null())
            ws->send(R"({"name": "ssid", "request_id": 1})");
        else
            ws->send_frame("ssid", c.ssid, 1);
        const auto profile = ws->next_named("profile");
        ASSERT_TRUE(profile.has_value());
        EXPECT_EQ((*profile)["msg"], false);
    }
}

TEST_F(SimSession, RequestIdIsEchoedWithItsJsonType)
{
    auto ws = open_ws();
    const std::string ssid = login();
    for (const nlohmann::json& rid :
        { nlohmann::json(7), nlohmann::json("7"), nlohmann::json(""), nlohmann::json(1.5), nlohmann::json(nullptr) }) {
        SCOPED_TRACE(rid.dump());
        ws->send_frame("ssid", ssid, rid);
        const auto profile = ws->next_named("profile");
        ASSERT_TRUE(profile.has_value());
        // The JSON library compares 7 and 7.0 as equal, so the value check alone would miss an
        // integer that came back as a decimal.
        EXPECT_EQ(wire_kind((*profile)["request_id"]), wire_kind(rid));
        EXPECT_EQ((*profile)["request_id"], rid);
    }
}

TEST_F(SimSession, TimeSyncComesAtOpenAndKeepsComing)
{
    auto ws = open_ws();
    // Takes the very next frame without filtering, which is what proves that the clock frame comes
    // first.
    const auto first = ws->next_text();
    ASSERT_TRUE(first.has_value());
    const auto frame = nlohmann::json::parse(*first);
    EXPECT_EQ(frame["name"], "timeSync");
    ASSERT_TRUE(frame["msg"].is_number_integer());
    const auto second = ws->next_named("timeSync");
    ASSERT_TRUE(second.has_value());
    // Equality is allowed because two clock frames may fall within the same millisecond.
    EXPECT_GE((*second)["msg"].get<std::int64_t>(), frame["msg"].get<std::int64_t>());
    const auto conns = broker->connections();
    ASSERT_EQ(conns.size(), 1u);
    ASSERT_TRUE(conns.front()->last_timesync_ms().has_value());
    // The broker may have sent further clock frames since the second was read, so its record can
    // be newer but not older.
    EXPECT_GE(*conns.front()->last_timesync_ms(), (*second)["msg"].get<std::int64_t>());
}

TEST_F(SimSession, WithheldTimeSyncStartsAgainWhenReleased)
{
    // Must be set before the connection opens, or the first clock frame would already be on its
    // way.
    broker->scenario().withhold_timesync = true;
    auto ws = open_ws();
    ws->send_frame("ssid", login(), 1);
    // Without the switch a clock frame is the first thing every connection receives.
    const auto first = ws->next_text();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(nlohmann::json::parse(*first)["name"], "profile");
    // The stream has to resume on the connection that is already open, not just on new ones.
    broker->scenario().withhold_timesync = false;
    EXPECT_TRUE(ws->next_named("timeSync").has_value());
}

TEST_F(SimSession, ClockSkewMovesTheReportedTime)
{
    // Read before the skew is set, so it cannot contain it. The reported time must then be at
    // least 3'600'000 ms later, plus whatever real time has passed.
    const std::int64_t before = broker->server_time_ms();
    broker->scenario().clock_skew_ms = 3'600'000;
    auto ws = open_ws();
    const auto sync = ws->next_named("timeSync");
    ASSERT_TRUE(sync.has_value());
    EXPECT_GE((*sync)["msg"].get<std::int64_t>(), before + 3'600'000);
}

using SimFrames = SimFixture;

TEST_F(SimFrames, EveryReceivedFrameIsRecordedAsRawText)
{
    auto ws = open_ws();
    // The uneven spacing is deliberate test material: a frame that was parsed and written out
    // again would not compare equal.
    const std::string heartbeat
        = R"({"name": "heartbeat", "msg": {"msg": {"heartbeatTime": 5, "userTime": 6}}, "request_id": 1})";
    ws->send(heartbeat);
    ws->send("not json at all");
    ASSERT_TRUE(broker->wait_until([&] { return broker->received_frames().size() == 2; }, 10s));
    EXPECT_EQ(broker->received_frames(), (std::vector<std::string> { heartbeat, "not json at all" }));
    // Frames that have already arrived count too: the heartbeat came before this call and nothing
    // follows it. The text that is not JSON must not upset the search.
    EXPECT_TRUE(broker->wait_for_frame([](const nlohmann::json& f) { return f["msg"]["msg"]["userTime"] == 6; }, 10s));
    broker->clear_received_frames();
    EXPECT_TRUE(broker->received_frames().empty());
}

TEST_F(SimFrames, InitialisationFramesAreAnswered)
{
    auto ws = open_ws();
    ws->send_frame("api_option_init_all", "", "");
    const auto all = ws->next_named("api_option_init_all_result");
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ((*all)["request_id"], "");
    EXPECT_EQ((*all)["msg"]["isSuccessful"], true);
    const auto& eurusd = (*all)["msg"]["result"]["turbo"]["actives"]["1"];
    EXPECT_EQ(eurusd["name"], "front.EURUSD");
    EXPECT_TRUE(eurusd["option"]["profit"]["commission"].is_number_integer());

    // The answer's name is not the request's: "get-initialization-data" comes back as
    // "initialization-data", and "get-underlying-list" below as "underlying-list".
    ws->send_frame("sendMessage",
        { { "name", "get-initialization-data" }, { "version", "3.0" }, { "body", nlohmann::json::object() } }, "");
    const auto init = ws->next_named("initialization-data");
    ASSERT_TRUE(init.has_value());
    EXPECT_TRUE((*init)["msg"]["binary"]["actives"].contains("76"));

    ws->send_frame("sendMessage",
        { { "name", "get-underlying-list" }, { "version", "2.0" }, { "body", { { "type", "digital-option" } } } }, "");
    const auto underlying = ws->next_named("underlying-list");
    ASSERT_TRUE(underlying.has_value());
    const auto& entry = (*underlying)["msg"]["underlying"][0];
    EXPECT_EQ(entry["underlying"], "EURUSD");
    EXPECT_LT(entry["schedule"][0]["open"], entry["schedule"][0]["close"]);
}

TEST_F(SimFrames, PracticeBalanceResetNeedsAnAuthenticatedConnection)
{
    const nlohmann::json reset = { { "name", "reset-training-balance" }, { "version", "2.0" } };
    // This connection never presents a session. It must still get an answer, one that reports
    // failure, rather than silence.
    auto anonymous = open_ws();
    anonymous->send_frame("sendMessage", reset, "");
    const auto refused = anonymous->next_named("training-balance-reset");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ((*refused)["msg"]["isSuccessful"], false);

    const auto practice = broker->accounts().find(kEmail)->balances.back();
    // Moves the amount away from the starting value; otherwise the last check would pass even if
    // the reset did nothing.
    broker->accounts().set_balance_amount(kEmail, practice.id, 12.5);
    auto ws = open_session();
    ws->send_frame("sendMessage", reset, "");
    const auto done = ws->next_named("training-balance-reset");
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ((*done)["msg"]["isSuccessful"], true);
    EXPECT_EQ(broker->accounts().find(kEmail)->balances.back().amount, kPracticeStartAmount);
}

TEST_F(SimFrames, SubscriptionsAreRememberedOnceAndForgotten)
{
    auto ws = open_ws();
    const nlohmann::json sub = { { "name", "portfolio.position-changed" }, { "version", "2.0" },
        { "params",
            { { "routingFilters", { { "instrument_type", "digital-option" }, { "user_balance_id", 42 } } } } } };
    ws->send_frame("subscribeMessage", sub, "");
    ws->send_frame("subscribeMessage", sub, "");
    // Both frames must be in before counting, because a single subscription would also be seen
    // after the first frame alone. The second wait is needed as well, since a frame can be
    // recorded before its handler has finished.
    ASSERT_TRUE(broker->wait_until([&] { return broker->received_frames().size() == 2; }, 10s));
    ASSERT_TRUE(broker->wait_until(
        [&] {
            const auto conns = broker->connections();
            return conns.size() == 1 && conns.front()->subscriptions().size() == 1;
        },
        10s));
    EXPECT_TRUE(broker->connections().front()->is_subscribed("portfolio.position-changed"));
    ws->send_frame("unsubscribeMessage", sub, "");
    EXPECT_TRUE(broker->wait_until(
        [&] { return !broker->connections().front()->is_subscribed("portfolio.position-changed"); }, 10s));
}

TEST_F(SimFrames, HandlersAreFoundByEnvelopeKeyThenFrameName)
{
    // The handlers run while the test thread polls, so both sides take the mutex before touching
    // the list.
    std::vector<std::string> hits;
    std::mutex mutex;
    auto record = [&](const std::string& tag) {
        // The tag is copied because the parameter it comes from is gone by the time the handler
        // runs.
        return [&, tag](SimConnection&, const nlohmann::json&) {
            std::lock_guard lock(mutex);
            hits.push_back(tag);
        };
    };
    broker->add_ws_handler("sendMessage/get-balances", record("specific"));
    broker->add_ws_handler("sendMessage", record("fallback"));
    auto ws = open_ws();
    // The first frame's key, "sendMessage/get-balances", has a handler of its own. The second has
    // no inner name, so its key is plain "sendMessage" and it reaches the fallback.
    ws->send_frame("sendMessage", { { "name", "get-balances" }, { "version", "1.0" } }, 1);
    ws->send_frame("sendMessage", { { "price", 1 }, { "act", 1 } }, 2);
    ASSERT_TRUE(broker->wait_until(
        [&] {
            std::lock_guard lock(mutex);
            return hits.size() == 2;
        },
        10s));
    EXPECT_EQ(hits, (std::vector<std::string> { "specific", "fallback" }));
}

TEST_F(SimFrames, AFailingHandlerDoesNotStopTheConnection)
{
    // at() throws for the missing key, so the exception leaves the handler; the next frame on the
    // same connection must still be answered.
    broker->add_ws_handler("boom", [](SimConnection&, const nlohmann::json& f) { (void)f.at("missing"); });
    auto ws = open_ws();
    ws->send_frame("boom", "", 1);
    ws->send_frame("api_option_init_all", "", "");
    EXPECT_TRUE(ws->next_named("api_option_init_all_result").has_value());
}

TEST_F(SimFrames, PushReachesEveryOpenConnection)
{
    auto a = open_ws();
    auto b = open_ws();
    // A push goes to the connections open at that moment, so both have to be registered first.
    ASSERT_TRUE(broker->wait_until([&] { return broker->open_connections() == 2; }, 10s));
    broker->push("balance-changed", { { "current_balance", { { "amount", 5 }, { "id", 1 }, { "type", 4 } } } });
    for (auto* ws : { a.get(), b.get() }) {
        const auto frame = ws->next_named("balance-changed");
        ASSERT_TRUE(frame.has_value());
        // A push answers no request, so it carries no id.
        EXPECT_FALSE(frame->contains("request_id"));
        EXPECT_EQ((*frame)["msg"]["current_balance"]["amount"], 5);
    }
}

using SimScenario = SimFixture;

TEST_F(SimScenario, SilentNamesAreNeitherHandledNorSent)
{
    auto ws = open_ws();
    // The two names cover both directions: "ssid" is a frame coming in, which is then not handled,
    // and "underlying-list" is an answer going out, which is then not sent.
    broker->scenario().silent_names.insert("ssid");
    broker->scenario().silent_names.insert("underlying-list");
    ws->send_frame("ssid", login(), 1);
    ws->send_frame("sendMessage",
        { { "name", "get-underlying-list" }, { "version", "2.0" }, { "body", { { "type", "digital-option" } } } }, "");
    ws->send_frame("api_option_init_all", "", "");
    // Answers leave in order, so anything the silenced frames caused would come first.
    const auto next = ws->next_matching([](const nlohmann::json& f) { return f["name"] != "timeSync"; });
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ((*next)["name"], "api_option_init_all_result");
}

TEST_F(SimScenario, MalformedNamesGoOutAsBrokenJson)
{
    broker->scenario().malformed_names.insert("profile");
    auto ws = open_ws();
    ws->send_frame("ssid", login(), 1);
    ws->send_frame("api_option_init_all", "", "");
    std::optional<std::string> broken;
    // Bounded: clock frames keep coming, so give up after a few hundred of them.
    for (int i = 0; i < 400 && !broken; ++i) {
        // Read as raw text, since a frame that cannot be parsed cannot be looked up by its name.
        const auto text = ws->next_text();
        if (!text)
            break;
        if (text->find("profile") != std::string::npos) {
            broken = text;
            break;
        }
    }
    ASSERT_TRUE(broken.has_value());
    // With exceptions switched off, the parser marks invalid text as discarded instead of
    // throwing.
    EXPECT_TRUE(nlohmann::json::parse(*broken, nullptr, false).is_discarded());
}

TEST_F(SimScenario, DropAfterFramesCutsTheLinkInsteadOfAnswering)
{
    // The second frame is the one that cuts the link: request 1 gets its profile, request 2 gets
    // none.
    broker->scenario().drop_after_frames = 2;
    auto ws = open_ws();
    const std::string ssid = login();
    ws->send_frame("ssid", ssid, 1);
    ASSERT_TRUE(ws->next_named("profile").has_value());
    ws->send_frame("ssid", ssid, 2);
    EXPECT_FALSE(ws->next_named("profile").has_value());
    EXPECT_TRUE(ws->wait_closed());
    EXPECT_TRUE(broker->wait_until([&] { return broker->open_connections() == 0; }, 10s));
    // The frame that caused the cut is still recorded.
    EXPECT_EQ(broker->received_frames().size(), 2u);
}

TEST_F(SimScenario, CloseBeforeOpenFailsTheHandshake)
{
    broker->scenario().close_before_open = true;
    TestWss ws;
    // connect() returns an empty text on success, so anything else means that the handshake
    // failed.
    EXPECT_NE(ws.connect(broker->port(), broker->ca_file()), "");
    EXPECT_EQ(broker->open_connections(), 0u);
}

TEST_F(SimScenario, CloseAfterOpenEndsAnOpenedConnection)
{
    // Here the handshake completes, so open_ws() succeeds, and the link ends only afterwards.
    broker->scenario().close_after_open = true;
    auto ws = open_ws();
    EXPECT_TRUE(ws->wait_closed());
    EXPECT_TRUE(broker->wait_until([&] { return broker->open_connections() == 0; }, 10s));
}

TEST_F(SimScenario, DelayedAnswersKeepTheirOrder)
{
    broker->scenario().answer_delay = 30ms;
    auto ws = open_ws();
    const std::string ssid = login();
    // The three requests go out without waiting for answers, so several delayed answers can be
    // pending together and could overtake each other.
    for (int rid = 1; rid <= 3; ++rid)
        ws->send_frame("ssid", ssid, rid);
    for (int rid = 1; rid <= 3; ++rid) {
        const auto profile = ws->next_named("profile");
        ASSERT_TRUE(profile.has_value());
        EXPECT_EQ((*profile)["request_id"], rid);
    }
}

TEST_F(SimScenario, ConnectionsCanBeClosedOrDroppedFromTheTest)
{
    auto closed = open_ws();
    auto dropped = open_ws();
    // Without this wait the list below could be too short for its two indexes. Which client sits
    // at which index does not matter, since both must see their link end.
    ASSERT_TRUE(broker->wait_until([&] { return broker->open_connections() == 2; }, 10s));
    const auto conns = broker->connections();
    conns[0]->close();
    conns[1]->drop();
    EXPECT_TRUE(closed->wait_closed());
    EXPECT_TRUE(dropped->wait_closed());
    EXPECT_TRUE(broker->wait_until([&] { return broker->open_connections() == 0; }, 10s));
}

TEST(SimLifecycle, StopClosesConnectionsAndIsIdempotent)
{
    robo::test::TempDir dir;
    SimOptions options;
    options.dir = dir.path();
    SimBroker never(options);
    never.stop(); // never started: nothing to do

    SimBroker broker(options);
    broker.start();
    TestWss ws;
    ASSERT_EQ(ws.connect(broker.port(), broker.ca_file()), "");
    ASSERT_TRUE(broker.wait_until([&] { return broker.open_connections() == 1; }, 10s));
    broker.stop();
    EXPECT_TRUE(ws.wait_closed());
    // Read once, without polling: the connections must be gone by the time stop() returns.
    EXPECT_EQ(broker.open_connections(), 0u);
    broker.stop();
}

TEST(SimLifecycle, APortAlreadyTakenFailsTheStartCleanly)
{
    robo::test::TempDir dir;
    SimOptions options;
    options.dir = dir.path();
    SimBroker first(options);
    first.start();
    // The first broker holds this port while it runs, so the second cannot bind it.
    options.port = first.port();
    SimBroker second(options);
    EXPECT_THROW(second.start(), std::exception);
    // Stopping after a failed start must do no harm, and the first broker must still take
    // connections afterwards.
    second.stop();
    TestWss ws;
    EXPECT_EQ(ws.connect(first.port(), first.ca_file()), "");
}

// The long-frame stream goes to the connections that presented a session,
// each frame of the size asked for under its name, and ends after its span.
TEST_F(SimSession, LongFramesGoOnlyToConnectionsWithASessionAndEndAfterTheirSpan)
{
    auto anonymous = open_ws();
    auto ws = open_ws();
    ws->send_frame("ssid", login(), 1);
    ASSERT_TRUE(ws->next_named("profile").has_value());

    LargeFrameStream stream;
    stream.name = "big";
    // The size is that of the whole frame as sent, name and JSON included, as the check on the
    // text's length shows.
    stream.bytes = 100000;
    stream.per_second = 200;
    // At 200 frames a second, 200 ms allows about 40 frames; the test asks for at least one, so a
    // slow machine does not fail it.
    stream.span = 200ms;
    broker->large_frames().start(stream);
    std::optional<std::string> text;
    // Skips clock frames by looking at the raw text, and stops as well when no further frame
    // arrives.
    do {
        text = ws->next_text();
    } while (text && text->find(R"("name":"big")") == std::string::npos);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), 100000u);
    EXPECT_EQ(nlohmann::json::parse(*text)["name"], "big");
    // Nothing stops the stream here, so it has to end by itself once its span is over.
    EXPECT_TRUE(broker->wait_until([&] { return !broker->large_frames().running(); }, 10s));
    const int sent = broker->large_frames().sent();
    EXPECT_GE(sent, 1);
    EXPECT_GE(broker->largest_frame_sent(), 100000u);

    // Nothing went to the connection without a session: a frame sent now is the next it reads.
    broker->push("after", nlohmann::json::object());
    const auto next = anonymous->next_matching([](const nlohmann::json& f) { return f["name"] != "timeSync"; });
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ((*next)["name"], "after");
}

} // namespace
} // namespace robo::sim::test
