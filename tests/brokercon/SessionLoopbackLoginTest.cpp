/*
 * Tests login, reconnection, the mode switch and the broker's clock with a real session over
 * loopback TLS. The login tests run through tables: each case spoils one thing, such as the
 * password, a file in the folder, the certificate or the host, then logs in and compares the
 * user's message, the detail line and the error log. The remaining tests start from running() and
 * look at both sides, the session's answers and the connections or frames the broker counted.
 * Cases that share a broker restore or replace what the case before changed, so their order does
 * not matter.
 */
#include "SessionLoopback.h"

#include "brokersim/AccountBook.h"
#include "brokersim/ScaledClock.h"
#include "brokersim/TestAuthority.h"
#include "support/PlainPeer.h"

#include "util/DateTime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <regex>

namespace robo::test {
namespace {

// What stands between the robot and a plain login.
enum class Obstacle {
    None,
    WrongPassword,
    TwoFactorAccount,
    UnreachableHost,
    // Here the password is accepted but the broker turns down the session id that follows from it,
    // which reaches the user as a login error and not as a refusal.
    SessionIdRefused,
    UntrustedBroker,
};

struct LoginCase
{
    const char* name;
    Obstacle obstacle;
    bool logged;
    const char* message;
    // True when the attempt must leave exactly one entry in the error log; false means that the
    // log stays empty.
    bool errorLogged;
};

// Adds the table parameter to the loopback fixture, so each case gets its own broker and its own
// folder.
class SessionLoopbackLogin : public SessionLoopback, public ::testing::WithParamInterface<LoginCase>
{
};

TEST_P(SessionLoopbackLogin, GivesTheUsersMessageForEachOutcome)
{
    const LoginCase& c = GetParam();
    // Start from the account that SetUp registered; a case changes just what it needs.
    std::string email = kEmail;
    std::string password = kPassword;
    switch (c.obstacle) {
    case Obstacle::None:
        break;
    case Obstacle::WrongPassword:
        password = "not-the-password";
        break;
    case Obstacle::TwoFactorAccount:
        email = "dois@example.com";
        // The flag marks the account as one with a second login step. The password is right, so
        // what stops the login is that step alone.
        m_sim->add_account(email, password, true);
        break;
    case Obstacle::UnreachableHost:
        // Nothing listens on port 1: the connection is refused at once.
        writeServers("127.0.0.1:1");
        break;
    case Obstacle::SessionIdRefused:
        // The scenario is changed while the broker is already running, before the session is made.
        m_sim->scenario().refuse_ssid = true;
        break;
    case Obstacle::UntrustedBroker:
        // Without the broker's authority nothing may vouch for its certificate.
        std::filesystem::remove(m_dir / "cacert.pem");
        break;
    }

    const LoginStatus status = session(email, password).login();
    EXPECT_EQ(status.logged, c.logged);
    EXPECT_EQ(status.logged_msg, c.message);
    // The stored status must match the returned one, because the rest of the robot reads it later
    // through logged().
    const LoginStatus stored = m_session->logged();
    EXPECT_EQ(stored.logged, c.logged);
    EXPECT_EQ(stored.logged_msg, c.message);
    EXPECT_EQ(logEntries().size(), c.errorLogged ? 1u : 0u);
    if (c.obstacle == Obstacle::UntrustedBroker) {
        // The robot must have given up during the TLS handshake and left no connection behind on
        // the broker's side.
        EXPECT_EQ(m_sim->open_connections(), 0u);
    }
}

// Used when the broker answered and said no; kLoginError below is for an attempt that ended in an
// error.
constexpr const char* kRefused = "Ocorreu um erro durante o Login\nContacte o Suporte.";
constexpr const char* kLoginError = "Ocorreu um erro durante o Login";

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores; that is why they have no spaces, unlike those in the tables below.
INSTANTIATE_TEST_SUITE_P(Outcomes, SessionLoopbackLogin,
    ::testing::Values(LoginCase { "Connected", Obstacle::None, true, "", false },
        LoginCase { "WrongPassword", Obstacle::WrongPassword, false, "Senha ou e-mail incorretos.", false },
        LoginCase { "TwoFactor", Obstacle::TwoFactorAccount, false, kRefused, true },
        LoginCase { "UnreachableHost", Obstacle::UnreachableHost, false, kLoginError, true },
        LoginCase { "SessionIdRefused", Obstacle::SessionIdRefused, false, kLoginError, true },
        LoginCase { "UntrustedBroker", Obstacle::UntrustedBroker, false, kLoginError, true }),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// What the folder holds wrong, and the line the window's log gets beside
// "Ocorreu um erro durante o Login": the file, its key, in Portuguese.
TEST_F(SessionLoopback, ALoginThatFailsByTheFolderSaysWhatToMendAndWhere)
{
    const std::string folder = std::filesystem::current_path().string();
    const std::string host = m_sim->host();
    struct Case
    {
        const char* name;
        // Run after the folder has been put in order, so it has to make just one thing wrong.
        std::function<void()> spoil;
        std::string detail; // empty: logged in
    };
    const Case cases[] = {
        { "no Servidores.ini", [&] { std::filesystem::remove(m_dir / "Servidores.ini"); },
            "Arquivo Servidores.ini não encontrado na pasta " + folder
                + "; nele a chave corretora da seção [SERVIDORES] indica a corretora." },
        { "no broker key",
            [&] { TempDir::write(m_dir / "Servidores.ini", "[SERVIDORES]\nautenticacao=" + host + "\n"); },
            "Servidores.ini: chave corretora da seção [SERVIDORES] não configurada." },
        { "plain http", [&] { writeServers("http://" + host); },
            "Servidores.ini, chave corretora: endereço sem TLS recusado; a corretora só é acessada por https." },
        { "port that is no number", [&] { writeServers("127.0.0.1:44x"); },
            "Servidores.ini, chave corretora: porta inválida '44x'; use um número de 1 a 65535." },
        { "garbage trust file", [&] { TempDir::write(m_dir / "cacert.pem", "garbage"); },
            "Arquivo cacert.pem inválido: nenhum certificado legível; sem ele o robô não se conecta à corretora." },
        { "no trust file", [&] { std::filesystem::remove(m_dir / "cacert.pem"); },
            "Arquivo cacert.pem não encontrado na pasta " + folder + "; sem ele o robô não se conecta à corretora." },
        { "nothing listens", [&] { writeServers("127.0.0.1:1"); },
            "Falha na conexão com a corretora: não foi possível conectar a 127.0.0.1: conexão recusada" },
        // Written as other INI readers take it: the robot logs in.
        { "comments and a lower-case section",
            [&] {
                // Spaces around the equals sign, a comment after the value with either sign, and a
                // section name in small letters must still give the plain host.
                TempDir::write(m_dir / "Servidores.ini",
                    "[servidores]\ncorretora = " + host + " ; produção\nautenticacao = " + host
                        + " # principal\neventos = " + host + "\n");
            },
            "" },
    };
    // Kept in memory because two of the cases overwrite or delete the file.
    const std::string ca = TempDir::read(m_dir / "cacert.pem");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are restored before spoil runs; in the other order the damage would be undone
        // before the login.
        writeServers(host);
        TempDir::write(m_dir / "cacert.pem", ca);
        c.spoil();
        const LoginStatus status = session().login();
        // An empty detail in the table means that the login is expected to work, so one table
        // serves both outcomes.
        EXPECT_EQ(status.logged, c.detail.empty()) << status.logged_msg;
        if (!c.detail.empty()) {
            EXPECT_EQ(status.logged_msg, "Ocorreu um erro durante o Login");
        }
        EXPECT_EQ(status.detail, c.detail);
        EXPECT_EQ(status.detail.find(kPassword), std::string::npos);
        // Ends the session before the next case rewrites the files it was started with.
        m_session.reset();
    }
}

// What stands wrong between the robot and the broker, met for real on
// loopback, and the line the window's log gets beside "Ocorreu um erro
// durante o Login": the kind of failure and the host, in Portuguese.
TEST_F(SessionLoopback, ALoginThatFailsOnTheWayToTheBrokerSaysWhy)
{
    const std::string ca = TempDir::read(m_dir / "cacert.pem");
    // A broker whose certificate names another host, under an authority the robot trusts.
    TempDir strangerDir;
    sim::SimOptions strangerOptions;
    strangerOptions.dir = strangerDir.path();
    strangerOptions.certificate_names = { "broker.invalid" };
    sim::SimBroker stranger(strangerOptions);
    stranger.start();
    // Just its authority certificate is used: placed in cacert.pem, it cannot vouch for the
    // simulated broker, whose certificate another authority signed.
    const sim::TestAuthority otherAuthority({ "127.0.0.1" });
    // Answers a TLS greeting with plain HTTP text, as a web server without TLS on that port would.
    const PlainPeer plainHttp(
        std::string("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    // Without a text to send, this peer accepts the connection and says nothing, so the login must
    // end by its own time limit.
    const PlainPeer silent(std::nullopt);

    struct Case
    {
        const char* name;
        std::string host; // in Servidores.ini
        // Given per case, because a certificate can be tested for its name only once its authority
        // is trusted.
        std::string trusted; // cacert.pem
        std::string detail;
    };
    const Case cases[] = {
        { "certificate from another authority", m_sim->host(), otherAuthority.ca_pem(),
            "Falha na conexão com a corretora: TLS com 127.0.0.1: certificado não confiável (não assinado por uma "
            "autoridade do cacert.pem)" },
        { "certificate for another host", stranger.host(), TempDir::read(stranger.ca_file()),
            "Falha na conexão com a corretora: TLS com 127.0.0.1: certificado de outro endereço" },
        { "plain http on the port", plainHttp.host(), ca,
            "Falha na conexão com a corretora: falha no TLS com 127.0.0.1: protocolo diferente (a porta não responde "
            "em TLS)" },
        { "a port that never answers", silent.host(), ca,
            "Falha na conexão com a corretora: tempo esgotado: a corretora não respondeu à conexão" },
        { "nothing listens", "127.0.0.1:1", ca,
            "Falha na conexão com a corretora: não foi possível conectar a 127.0.0.1: conexão recusada" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeServers(c.host);
        TempDir::write(m_dir / "cacert.pem", c.trusted);
        // The connection's 15 s wait for a silent port passes in a fraction of a second.
        const ScopedClockOverride fast(std::make_shared<sim::ScaledClock>(100.0, std::chrono::system_clock::now()));
        // At a hundredfold speed the 15 s limit is reached after about 0.15 s of real time.
        const LoginStatus status = session().login();
        EXPECT_FALSE(status.logged);
        EXPECT_EQ(status.logged_msg, "Ocorreu um erro durante o Login");
        EXPECT_EQ(status.detail, c.detail);
        // Done inside the loop body, while the fast clock is still in place, so the session does
        // not outlive the clock it ran on.
        m_session.reset();
    }
    stranger.stop();
}

// A refusal whose body breaks the line, forges an entry of the log and runs to a
// megabyte leaves one short line wherever it lands: the order and error log, and
// the message and detail the window shows (and the run log keeps).
TEST_F(SessionLoopback, ARefusalOfAMegabyteWithALineBreakLeavesOneShortLine)
{
    // Shaped like the start of a log entry, line break included. Written out raw, it would look
    // like a successful login of its own.
    const std::string forged = "\n[16:00:00 Dia: 27/12/26] - Logado Com Sucesso.\r\n";
    // Two to the power of 20 is 1048576 characters, far beyond the limits of 400 and 1000 checked
    // below.
    const std::string megabyte(std::size_t { 1 } << 20, 'x');
    struct Case
    {
        const char* name;
        int status;
        std::string body;
        const char* message;
        // Compared as a prefix, so an empty text accepts whatever detail there is; the length and
        // the line break are still checked.
        const char* detail; // how the window's detail line begins
    } cases[] = {
        { "an answer in JSON", 403, nlohmann::json { { "code", "blocked" }, { "message", forged + megabyte } }.dump(),
            "Ocorreu um erro durante o Login\nContacte o Suporte.", "" },
        // Begun with a library's words, but the broker's text all the same: the
        // window's detail names only the kind of failure, the error log holds the text.
        { "a page", 503, "Connection refused" + forged + megabyte, "Ocorreu um erro durante o Login",
            "Falha na conexão com a corretora; o motivo está no erro_log da pasta Logs." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case with no log, so the count of one entry below belongs to this login
        // alone.
        std::filesystem::remove_all(m_dir / "Logs");
        // Takes the place of the login answer, so the refusal comes from the HTTP step, before a
        // trading connection is opened.
        m_sim->add_http_route(
            "POST", "/api/v2/login", [&c](const sim::HttpRequest&) { return sim::make_reply(c.status, c.body); });

        const LoginStatus status = session().login();
        EXPECT_FALSE(status.logged);
        EXPECT_EQ(status.logged_msg, c.message);
        EXPECT_TRUE(status.detail.starts_with(c.detail)) << status.detail;
        EXPECT_EQ(status.detail.find('\n'), std::string::npos) << status.detail;
        EXPECT_LT(status.detail.size(), 400u);
        const std::vector<std::string> entries = logEntries();
        // Entries are split at line breaks, so a break that got through would give more than one.
        // The test has to stop here if the list is empty, as front() needs an element.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_LT(entries.front().size(), 400u) << entries.front().substr(0, 400);
        // The doubled backslashes look for the visible characters \n and \r\n: the text is kept,
        // but its breaks are written as escapes.
        EXPECT_NE(entries.front().find("\\n[16:00:00 Dia: 27/12/26] - Logado Com Sucesso.\\r\\n"), std::string::npos)
            << entries.front();
        for (const auto& [file, text] : robotFiles()) {
            std::cout << "[log] a refusal of " << c.body.size() << " bytes, " << c.name << ": " << file << " holds "
                      << text.size() << " bytes\n";
            EXPECT_LT(text.size(), 1000u) << file;
            // A real line break followed by a time prefix is what would pass for a separate entry.
            EXPECT_EQ(text.find("\n[16:00:00"), std::string::npos) << file;
        }
        m_session.reset();
    }
}

TEST_F(SessionLoopback, ChecarLoginReconnectsOnlyAfterTheBrokerDroppedTheConnection)
{
    BrokerSession& s = running();
    // Counts the ssid frames received since the broker started, one for each time a session was
    // opened. The number does not go back, so the test compares it with the value taken here at
    // the start.
    const auto sessionsOpened = [this] {
        const auto frames = m_sim->received_frames();
        return std::count_if(frames.begin(), frames.end(), [](const std::string& text) {
            return nlohmann::json::parse(text, nullptr, false).value("name", "") == "ssid";
        });
    };
    const auto opened = sessionsOpened();

    const LoginStatus up = s.checar_login();
    EXPECT_TRUE(up.logged);
    // With the connection up, checar_login answers from the stored status and sends no new session
    // id.
    EXPECT_EQ(sessionsOpened(), opened);

    for (const auto& connection : m_sim->connections()) {
        connection->drop();
    }
    // The drop takes a moment to reach the robot; asked too early, checar_login would still find
    // the connection up and not reconnect.
    ASSERT_TRUE(m_sim->wait_until([&] { return !s.corretora().check_connect(); }, std::chrono::seconds(10)));

    // A reconnection that fails with an error reaches the worker, which cancels its signal.
    writeServers("127.0.0.1:1");
    EXPECT_THROW(s.checar_login(), std::exception);
    // The connection was refused before a session id could be sent, so the count stands still.
    EXPECT_EQ(sessionsOpened(), opened);
    writeServers(m_sim->host());

    // The next attempt waits out the pause after the failed one.
    Clock::instance().sleep_for(BrokerSession::kReconnectPause);
    const LoginStatus again = s.checar_login();
    EXPECT_TRUE(again.logged) << again.logged_msg;
    EXPECT_EQ(again.logged_msg, "");
    // One more than at the start: the failed attempt did not count and the good one opened a
    // single session.
    EXPECT_EQ(sessionsOpened(), opened + 1);
    EXPECT_TRUE(s.corretora().check_connect());
    EXPECT_EQ(m_sim->open_connections(), 1u);
}

TEST_F(SessionLoopback, TheNextRunsSessionLeavesOneConnectionOpen)
{
    running();
    ASSERT_TRUE(m_sim->wait_until([&] { return m_sim->open_connections() == 1; }, std::chrono::seconds(10)));
    // The second call replaces the first session, whose destructor has to close its connection.
    running();
    // The broker may notice the closing a little later, hence a wait with a limit instead of a
    // direct comparison.
    EXPECT_TRUE(m_sim->wait_until([&] { return m_sim->open_connections() == 1; }, std::chrono::seconds(10)));
    // Makes sure that the connection left over is the new session's and not a remnant of the old
    // one.
    EXPECT_TRUE(m_session->corretora().check_connect());
}

TEST_F(SessionLoopback, ModeSwitchMovesOrdersAndBalanceBetweenDemoAndReal)
{
    BrokerSession& s = running();
    // The optional is dereferenced below, so an empty balance has to stop the test.
    ASSERT_TRUE(s.amount_balance());
    EXPECT_DOUBLE_EQ(s.amount_balance()->as_double(), amountOf(sim::kPracticeBalance));
    EXPECT_DOUBLE_EQ(s.initial_balance()->as_double(), amountOf(sim::kPracticeBalance));

    EXPECT_TRUE(s.trocar_modo("real"));
    EXPECT_EQ(facade().get_balance_mode(), "REAL");
    // The current amount is read again after the switch and now follows the real account, while
    // the initial balance keeps the demo figure from the start of the run.
    s.set_amount_balance();
    EXPECT_DOUBLE_EQ(s.amount_balance()->as_double(), amountOf(sim::kRealBalance));
    EXPECT_DOUBLE_EQ(s.initial_balance()->as_double(), amountOf(sim::kPracticeBalance));

    // The facade's own mode names are not accepted from the caller, and a refused name must leave
    // the mode where it was.
    for (const char* unknown : { "Demo", "REAL", "PRACTICE", "" }) {
        EXPECT_FALSE(s.trocar_modo(unknown)) << unknown;
        EXPECT_EQ(facade().get_balance_mode(), "REAL") << unknown;
    }
    EXPECT_TRUE(s.trocar_modo("demo"));
    EXPECT_EQ(facade().get_balance_mode(), "PRACTICE");
}

TEST_F(SessionLoopback, BrokerClockIsShownInLocalTime)
{
    // The broker runs two hours ahead of this machine: the session must show the broker's time.
    m_sim->scenario().clock_skew_ms = 2 * 3600 * 1000;
    BrokerSession& s = running();
    // Taken before and after the call, because a second may turn while the session answers.
    const std::int64_t before = m_market->now_seconds();
    const std::string shown = s.get_time_now("%H:%M:%S");
    const std::int64_t after = m_market->now_seconds();

    std::vector<std::string> possible;
    // One second is allowed on both sides, since the robot knows the broker's time from periodic
    // messages. If before and after are both 100, the seconds 99, 100 and 101 are accepted; the
    // machine's own time would be two hours off.
    for (std::int64_t t = before - 1; t <= after + 1; ++t) {
        // Comparing ready-made texts instead of numbers also works when the range crosses
        // midnight.
        possible.push_back(format_datetime(local_from_epoch(static_cast<double>(t)), "%H:%M:%S"));
    }
    EXPECT_NE(std::find(possible.begin(), possible.end(), shown), possible.end()) << shown;
    EXPECT_TRUE(std::regex_match(s.get_time_now(), std::regex("[0-2][0-9]:[0-5][0-9]")));
}

} // namespace
} // namespace robo::test
