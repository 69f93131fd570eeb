/*
 * Tests how a session logs in, reconnects, switches balance mode, keeps balances, tells the time
 * and opens its order channel, all over a mocked facade. The fixture has already built a session
 * before a test body runs, and its facade pointer leads to the mock inside that session. Tests
 * script connect and check_connect, call the session, then compare the returned status, the stored
 * status and the lines of the error log. Time comes from the fixture's fake clock, so a pause
 * between reconnects is passed by calling sleep_for on it.
 */
#include "SessionFixture.h"

#include <latch>
#include <thread>

namespace robo::test {
namespace {

using ::testing::_;
using ::testing::Return;
using ::testing::Throw;

using SessionLoginTest = SessionFixture;

// The session must recognise this reason exactly: the near miss case below adds one space and gets
// the general message instead of the one about a wrong password.
const std::string kWrongPassword(BrokerSession::error_password);

TEST_F(SessionLoginTest, ConstructionHandsTheFacadeItsCredentialsAndSessionMaps)
{
    // The constructor already ran in the fixture; a second session shows the call.
    std::unique_ptr<BrokerSession> other;
    HeaderMap header;
    CookieMap cookie;
    auto factory = [&](const std::string&, const std::string&) {
        // StrictMock turns a call other than set_session into a failure, so the test also shows
        // that construction neither connects nor asks for a balance.
        auto made = std::make_unique<::testing::StrictMock<MockTradingFacade>>();
        // Set before the mock is handed over, because the session makes this call inside its
        // constructor.
        EXPECT_CALL(*made, set_session(_, _)).WillOnce([&](const HeaderMap& h, const CookieMap& c) {
            header = h;
            cookie = c;
        });
        return made;
    };
    other = std::make_unique<BrokerSession>("x@y.z", "pw", factory);

    EXPECT_EQ(header,
        (HeaderMap { { "User-Agent", "Mozilla/5.0 (X11; Linux x86_64; rv:70.0) Gecko/20100101 Firefox/70.0" } }));
    EXPECT_EQ(cookie, (CookieMap { { "corretora", "GOOD" } }));
    // These two were recorded by the fixture's own factory; the local one above ignores its
    // arguments.
    EXPECT_EQ(factoryEmail, "robo@example.com");
    EXPECT_EQ(factoryPassword, kPassword);
    EXPECT_EQ(BrokerSession::error_password.size(), 126u);
    EXPECT_FALSE(other->logged().logged);
    EXPECT_EQ(other->logged().logged_msg, "");
    // A new session holds a zero balance, not an empty one; empty appears once the facade has
    // answered without a balance.
    EXPECT_EQ(other->amount_balance(), std::optional<Number>(Number(0)));
}

TEST_F(SessionLoginTest, LoginTurnsTheConnectOutcomeIntoTheUserMessage)
{
    const FacadeStatus ok { true, std::nullopt };
    const struct
    {
        const char* name;
        std::vector<FacadeStatus> connects; // one or two connect answers
        // What check_connect answers after an accepted connect. False stands for a connection lost
        // straight after login, which makes the session connect a second time.
        bool connectedAfterFirst;
        LoginStatus expected;
    } cases[] = {
        { "connected", { ok }, true, { true, "" } },
        { "wrong password", { { false, kWrongPassword } }, true, { false, "Senha ou e-mail incorretos." } },
        { "near miss", { { false, kWrongPassword + " " } }, true,
            { false, "Ocorreu um erro durante o Login\nContacte o Suporte." } },
        { "two factor", { { false, "2FA" } }, true, { false, "Ocorreu um erro durante o Login\nContacte o Suporte." } },
        { "no reason", { { false, std::nullopt } }, true,
            { false, "Ocorreu um erro durante o Login\nContacte o Suporte." } },
        { "profile without a balance", { { false, "the broker named no balance after login" } }, true,
            { false, "Ocorreu um erro durante o Login\nContacte o Suporte." } },
        { "dropped, second connect ok", { ok, ok }, false, { true, "" } },
        { "dropped, second refused", { ok, { false, kWrongPassword } }, false,
            { false, "Senha ou e-mail incorretos." } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session per case means a new mock, and makeSession points facade at it. The
        // working folder stays the same, so the log collects the lines of the whole table for the
        // check at the end.
        session = makeSession();
        // The reference lets the loop below add one answer per connect; gMock hands them out in
        // the order they were added.
        auto& connect = EXPECT_CALL(*facade, connect()).Times(static_cast<int>(c.connects.size()));
        for (const FacadeStatus& answer : c.connects) {
            connect.WillOnce(Return(answer));
        }
        // The connection is looked at only after an accepted connect, and just once: in the
        // dropped cases the answer of the second connect is final.
        if (c.connects.front().check) {
            EXPECT_CALL(*facade, check_connect()).WillOnce(Return(c.connectedAfterFirst));
        } else {
            EXPECT_CALL(*facade, check_connect()).Times(0);
        }

        const LoginStatus status = session->login();
        EXPECT_EQ(status.logged, c.expected.logged);
        EXPECT_EQ(status.logged_msg, c.expected.logged_msg);
        EXPECT_EQ(session->logged().logged_msg, c.expected.logged_msg);
        ::testing::Mock::VerifyAndClearExpectations(facade);
    }
    // What support needs stays out of the window but goes to the error log;
    // a wrong password is the user's own to mend.
    EXPECT_EQ(logLines(),
        (std::vector<std::string> { "login refused: " + kWrongPassword + " ", "login refused: 2FA",
            "login refused: no reason given", "login refused: the broker named no balance after login" }));
}

TEST_F(SessionLoginTest, AnErrorWhileLoggingInIsLoggedWithoutThePassword)
{
    // The password is planted in the error text to show that the log masks it with *** and keeps
    // the rest of the line.
    EXPECT_CALL(*facade, connect())
        .WillOnce(Throw(FacadeError(std::string("unreachable host; body=password=") + kPassword)));

    const LoginStatus status = session->login();

    EXPECT_FALSE(status.logged);
    // A thrown error gives this one-line message, while a refusal with a reason other than the
    // wrong password adds the line about support.
    EXPECT_EQ(status.logged_msg, "Ocorreu um erro durante o Login");
    EXPECT_EQ(logLines(), std::vector<std::string> { "unreachable host; body=password=***" });
}

TEST_F(SessionLoginTest, ChecarLoginReturnsTheStoredPairWhileConnected)
{
    // Leaves a refused login as the stored status. Being connected and being logged in are
    // separate: with the connection up, checar_login repeats this stored refusal and does not try
    // again.
    EXPECT_CALL(*facade, connect()).WillOnce(Return(FacadeStatus { false, kWrongPassword }));
    session->login();

    EXPECT_CALL(*facade, check_connect()).WillOnce(Return(true));
    // gMock tries the newest matching expectation first, so this one takes over from the connect
    // already used by login and fails on a further call.
    EXPECT_CALL(*facade, connect()).Times(0);
    const LoginStatus status = session->checar_login();
    EXPECT_FALSE(status.logged);
    EXPECT_EQ(status.logged_msg, "Senha ou e-mail incorretos.");
}

TEST_F(SessionLoginTest, ChecarLoginReconnectsOnceAndPassesFacadeErrorsOn)
{
    EXPECT_CALL(*facade, check_connect()).WillRepeatedly(Return(false));
    // One answer for each of the three checar_login calls: accepted, refused, and an error that
    // must reach the caller.
    EXPECT_CALL(*facade, connect())
        .WillOnce(Return(FacadeStatus { true, std::nullopt }))
        .WillOnce(Return(FacadeStatus { false, "2FA" }))
        .WillOnce(Throw(FacadeError("no route")));

    EXPECT_TRUE(session->checar_login().logged);
    // Moves the clock past the pause; without this the next call would come too soon to be allowed
    // a new attempt.
    Clock::instance().sleep_for(BrokerSession::kReconnectPause);
    EXPECT_EQ(session->checar_login().logged_msg, "Ocorreu um erro durante o Login\nContacte o Suporte.");
    Clock::instance().sleep_for(BrokerSession::kReconnectPause);
    EXPECT_THROW(session->checar_login(), FacadeError);
    EXPECT_FALSE(session->logged().logged); // a failed reconnection keeps answering false
}

TEST_F(SessionLoginTest, ReconnectsAreTriedAtMostOnceAPauseAndAnOutageIsLoggedOnce)
{
    // Three workers look at the connection every 100 ms through 30 s of refused reconnects.
    int attempts = 0;
    EXPECT_CALL(*facade, check_connect()).WillRepeatedly(Return(false));
    // The return type is spelled out because a body that only throws would be deduced as void.
    EXPECT_CALL(*facade, connect()).WillRepeatedly([&]() -> FacadeStatus {
        ++attempts;
        throw FacadeError("connection refused");
    });
    int notLogged = 0;
    for (int pass = 0; pass < 300; ++pass) {
        for (int worker = 0; worker < 3; ++worker) {
            try {
                // A worker may meet the outage as a thrown error or as a status that is not
                // logged; both count, so 300 passes of 3 workers must give 900.
                notLogged += session->checar_login().logged ? 0 : 1;
            } catch (const FacadeError&) {
                ++notLogged;
            }
        }
        Clock::instance().sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(notLogged, 900);
    // With a pause of one second, attempts fall on passes 0, 10, 20 and so on up to 290. That
    // makes 30, whichever of the three workers asks first.
    EXPECT_EQ(attempts, 30) << "one attempt a second";
    EXPECT_EQ(logLines(), std::vector<std::string> { "connection refused" }) << "one line for the outage";
}

TEST_F(SessionLoginTest, TwoWorkersFindingTheConnectionDownCauseOneReconnection)
{
    std::atomic<bool> connected { false };
    std::atomic<int> checks { 0 };
    // Holds both threads inside their first look at the connection until the other has arrived,
    // which forces the race instead of leaving it to chance.
    std::latch bothChecked(2);
    EXPECT_CALL(*facade, check_connect()).WillRepeatedly([&] {
        // Just the first two looks use the latch, since it must not be counted below zero. A later
        // look, made after the other worker has reconnected, passes straight through and finds the
        // connection up.
        if (++checks <= 2) {
            bothChecked.arrive_and_wait(); // both workers see the connection down
        }
        return connected.load();
    });
    // WillOnce makes a second connect fail the test, and setting connected lets the other worker
    // see that the work is done.
    EXPECT_CALL(*facade, connect()).WillOnce([&] {
        connected = true;
        return FacadeStatus { true, std::nullopt };
    });

    LoginStatus first;
    LoginStatus second;
    std::thread a([&] { first = session->checar_login(); });
    std::thread b([&] { second = session->checar_login(); });
    a.join();
    b.join();

    EXPECT_TRUE(first.logged);
    EXPECT_TRUE(second.logged);
}

TEST_F(SessionLoginTest, TrocarModoSwitchesOnlyForTheExactModeNames)
{
    const struct
    {
        const char* modo;
        const char* balanceMode; // null: no switch
    } cases[]
        = { { "demo", "PRACTICE" }, { "real", "REAL" }, { "Demo", nullptr }, { "REAL", nullptr }, { "", nullptr } };
    // The names are matched with their case: even REAL, the facade's own name for the mode, is
    // refused as input and leaves the balance alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modo);
        if (c.balanceMode) {
            EXPECT_CALL(*facade, change_balance(std::string(c.balanceMode))).WillOnce(Return(std::nullopt));
        } else {
            EXPECT_CALL(*facade, change_balance(_)).Times(0);
        }
        EXPECT_EQ(session->trocar_modo(c.modo), c.balanceMode != nullptr);
        ::testing::Mock::VerifyAndClearExpectations(facade);
    }
    // Unlike login, the mode switch does not turn a facade error into a status; the caller has to
    // catch it.
    EXPECT_CALL(*facade, change_balance("REAL")).WillOnce(Throw(FacadeError("no real balance")));
    EXPECT_THROW(session->trocar_modo("real"), FacadeError);
}

TEST_F(SessionLoginTest, BalancesKeepWhatTheFacadeGives)
{
    EXPECT_CALL(*facade, get_balance())
        .WillOnce(Return(std::optional<Number>(Number(1000.5))))
        .WillOnce(Return(std::nullopt))
        .WillOnce(Throw(FacadeError("closed")));

    // Uses up the first balance answer and stores it as both the initial and the current amount.
    session->set_initial_config();
    EXPECT_EQ(session->initial_balance(), std::optional<Number>(Number(1000.5)));
    EXPECT_EQ(session->amount_balance(), std::optional<Number>(Number(1000.5)));

    session->set_amount_balance();
    // An empty answer replaces the old amount instead of leaving it in place, while the initial
    // balance stays as it was.
    EXPECT_EQ(session->amount_balance(), std::nullopt);
    EXPECT_EQ(session->initial_balance(), std::optional<Number>(Number(1000.5)));

    EXPECT_THROW(session->set_amount_balance(), FacadeError);
}

TEST_F(SessionLoginTest, GetTimeNowFormatsTheBrokerClockInLocalTime)
{
    EXPECT_CALL(*facade, get_server_timestamp()).WillRepeatedly(Return(1601906703.9)); // 14:05:03.9 UTC
    EXPECT_EQ(session->get_time_now(), "14:05");
    // The fraction is cut off, not rounded: 14:05:03.9 shows as 03.
    EXPECT_EQ(session->get_time_now("%H:%M:%S"), "14:05:03");

    EXPECT_CALL(*facade, get_server_timestamp()).WillOnce(Throw(FacadeError("never connected")));
    EXPECT_THROW(session->get_time_now(), FacadeError);
}

TEST_F(SessionLoginTest, SetOperacaoChannelOpensOnceAndKeepsFiledRecords)
{
    // The result tells whether the channel was already open, so false is the normal answer on the
    // first call.
    EXPECT_FALSE(session->set_operacao_channel("buy"));
    EXPECT_TRUE(session->set_operacao_channel("buy"));

    EXPECT_CALL(*facade, buy(_, _, _, _)).WillOnce(Return(BinaryBuyResult { true, 7, 1.1, 1601906760 }));
    const OperationRecordPtr record = session->enviar_ordem("EURUSD", "B", 1, 2.0, "call", 3, "buy");

    EXPECT_TRUE(session->set_operacao_channel("buy"));
    // The record is found under 3, the number given to enviar_ordem, and not under the broker's id
    // 7. Opening the channel again has not cleared it.
    EXPECT_EQ(session->operacao("buy", 3), record);
}

} // namespace
} // namespace robo::test
