/*
 * Logs in through one trading facade, reconnects when the connection drops, and keeps the balance,
 * the login status and the order map. Connection attempts run one at a time under m_reconnect,
 * while m_mutex covers only short reads and writes of shared state, so the getters need not wait
 * for a connect under way. Where both locks are needed, m_reconnect is taken first; the reverse
 * order could deadlock.
 */
#include "brokercon/BrokerSession.h"

#include "brokercon/DailyLog.h"
#include "brokercon/LoginFailure.h"
#include "util/DateTime.h"
#include "util/LogLine.h"

#include <stdexcept>

namespace robo {

namespace {

HeaderMap sessionHeader()
{
    return { { "User-Agent", "Mozilla/5.0 (X11; Linux x86_64; rv:70.0) Gecko/20100101 Firefox/70.0" } };
}

CookieMap sessionCookie()
{
    return { { "corretora", "GOOD" } };
}

const LoginStatus kConnected { true, "" };

} // namespace

BrokerSession::BrokerSession(std::string email, std::string password, const FacadeFactory& makeFacade)
    : m_password(password)
{
    m_corretora = makeFacade(email, m_password.reveal());
    // The other methods use the facade without testing it, so a null one must stop construction.
    if (!m_corretora) {
        throw std::invalid_argument("facade factory gave no facade");
    }
    m_corretora->set_session(sessionHeader(), sessionCookie());
}

BrokerSession::~BrokerSession() = default;

// Returns the caller's own status, not m_login read again, so each attempt answers with its own
// outcome even if another thread stores a newer one.
LoginStatus BrokerSession::storeLogin(LoginStatus status)
{
    const std::lock_guard lock(m_mutex);
    m_login = status;
    return status;
}

// Only an exact match with error_password counts as wrong credentials. A reason that is absent, or
// differs by a single space, gets the support message and a log entry.
LoginStatus BrokerSession::refusal(const FacadeStatus& status) const
{
    if (status.reason && *status.reason == error_password) {
        return { false, std::string(kMsgWrongPassword) };
    }
    // The window asks the user to call support: the error file says what to tell them.
    logError(std::runtime_error("login refused: " + status.reason.value_or("no reason given")));
    return { false, std::string(kMsgRefused) };
}

std::string BrokerSession::errorText(const std::exception& error) const
{
    // The password is taken out of the whole text, before a cut could split it.
    return one_line(m_password.redact(error.what()));
}

void BrokerSession::logError(const std::exception& error) const
{
    error_log(errorText(error));
}

// Holds m_reconnect throughout, so a worker in checar_login waits for the outcome instead of
// opening a connection of its own. When connect reports success but the connection is not live,
// one second connect decides, and its answer is taken without a further check.
LoginStatus BrokerSession::login()
{
    const std::lock_guard reconnect(m_reconnect);
    LoginStatus status;
    try {
        const FacadeStatus first = m_corretora->connect();
        if (!first.check) {
            status = refusal(first);
        } else if (m_corretora->check_connect()) {
            status = kConnected;
        } else {
            const FacadeStatus second = m_corretora->connect();
            status = second.check ? kConnected : refusal(second);
        }
    } catch (const std::exception& error) {
        // Unlike checar_login, this ends the error here: the last field marks it as unanswered,
        // which a refusal leaves false.
        logError(error);
        status = { false, std::string(kMsgLoginError), login_failure_line(errorText(error)), true };
    }
    return storeLogin(status);
}

LoginStatus BrokerSession::checar_login()
{
    if (m_corretora->check_connect()) {
        // A connection another worker's attempt has just opened is live before that
        // attempt has stored its status: the status is read once the attempt is done.
        const std::lock_guard reconnect(m_reconnect);
        return logged();
    }
    const std::lock_guard reconnect(m_reconnect);
    // Another worker may have reconnected while this one waited for the lock.
    if (m_corretora->check_connect()) {
        return logged();
    }
    Clock& clock = Clock::instance();
    // With the pause of 1 s, an attempt begun at 10.0 s turns away a call at 10.4 s, while one at
    // 11.0 s tries again.
    if (m_lastAttempt && clock.steady_now() - *m_lastAttempt < kReconnectPause) {
        // The stored status may still be the success from before the drop, which has no message.
        // Only this copy is turned into a failure; m_login stays as it was.
        LoginStatus down = logged();
        down.logged = false;
        if (down.logged_msg.empty()) {
            down.logged_msg = kMsgLoginError;
        }
        return down;
    }
    // Set before the connect, so the pause runs from the attempt's start and an attempt that
    // throws counts as well.
    m_lastAttempt = clock.steady_now();
    FacadeStatus status;
    try {
        status = m_corretora->connect();
    } catch (const std::exception& error) {
        // An outage may bring an error at every attempt; the flag lets only the first into the
        // log.
        if (!m_outageLogged) {
            logError(error);
            m_outageLogged = true;
        }
        // Stored before the rethrow, so that logged() and calls inside the pause report the
        // failure.
        storeLogin({ false, std::string(kMsgLoginError) });
        throw;
    }
    // Repeated refusals do not write this line again, though refusal() may still add its own
    // entry.
    if (status.check && m_outageLogged) {
        error_log("reconnected after a failed attempt");
    } else if (!status.check && !m_outageLogged) {
        error_log("reconnection refused by the broker");
    }
    // A refusal keeps the outage open; only a successful connect closes it, so the next drop is
    // logged anew.
    m_outageLogged = !status.check;
    return storeLogin(status.check ? kConnected : refusal(status));
}

// Modes are matched exactly, in lower case. Any other text returns false and leaves the balance
// choice alone.
bool BrokerSession::trocar_modo(const std::string& modo)
{
    if (modo == "demo") {
        m_corretora->change_balance("PRACTICE");
        return true;
    }
    if (modo == "real") {
        m_corretora->change_balance("REAL");
        return true;
    }
    return false;
}

void BrokerSession::set_initial_config()
{
    // Fetched before the lock, since a facade call may be slow. If it throws, both balances keep
    // their old values; otherwise both start from this one reading.
    const std::optional<Number> balance = m_corretora->get_balance();
    const std::lock_guard lock(m_mutex);
    m_initialBalance = balance;
    m_amountBalance = balance;
}

void BrokerSession::set_amount_balance()
{
    const std::optional<Number> balance = m_corretora->get_balance();
    const std::lock_guard lock(m_mutex);
    m_amountBalance = balance;
}

std::string BrokerSession::get_time_now(const std::string& formato)
{
    return format_datetime(local_from_epoch(m_corretora->get_server_timestamp()), formato);
}

// Opens a channel so that orders can be filed under it; enviar_ordem throws for one never opened.
// The answer is true when the channel existed before and false when this call added it. Records
// already filed are kept.
bool BrokerSession::set_operacao_channel(const std::string& channel)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_operacao.find(channel);
    if (found != m_operacao.end() && !found->second.empty()) {
        return true;
    }
    m_operacao[channel] = {};
    return found != m_operacao.end();
}

bool BrokerSession::error_log(std::initializer_list<LogValue> values)
{
    // Built on the first call and shared by all later ones; the language makes this initialization
    // happen once even when several threads arrive together.
    static const DailyLog log("erro_log_");
    for (const LogValue& value : values) {
        if (!log.append(value.str())) {
            return false;
        }
    }
    return true;
}

std::optional<Number> BrokerSession::amount_balance() const
{
    const std::lock_guard lock(m_mutex);
    return m_amountBalance;
}

std::optional<Number> BrokerSession::initial_balance() const
{
    const std::lock_guard lock(m_mutex);
    return m_initialBalance;
}

double BrokerSession::lucro() const
{
    const std::lock_guard lock(m_mutex);
    return m_lucro;
}

int BrokerSession::placar_win() const
{
    const std::lock_guard lock(m_mutex);
    return m_placarWin;
}

int BrokerSession::placar_loss() const
{
    const std::lock_guard lock(m_mutex);
    return m_placarLoss;
}

LoginStatus BrokerSession::logged() const
{
    const std::lock_guard lock(m_mutex);
    return m_login;
}

// Uses find, since operator[] would open a missing channel as a side effect. Number 7 is looked up
// as "7", the same text key enviar_ordem files under. The caller shares ownership of the record,
// so it stays alive even if file() puts another in its place.
OperationRecordPtr BrokerSession::operacao(const std::string& channel, int number) const
{
    const std::lock_guard lock(m_mutex);
    const auto inChannel = m_operacao.find(channel);
    if (inChannel == m_operacao.end()) {
        return nullptr;
    }
    const auto found = inChannel->second.find(std::to_string(number));
    return found == inChannel->second.end() ? nullptr : found->second;
}

} // namespace robo
