#pragma once

#include "brokerapi/facade/TradingFacade.h"
#include "brokercon/LogValue.h"
#include "brokercon/OperationRecord.h"
#include "brokercon/UnansweredOrder.h"
#include "brokercon/instruments.h"
#include "util/Clock.h"
#include "util/Number.h"
#include "util/SecretText.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace robo {

// Outcome of the last login or reconnection and the message the user sees.
struct LoginStatus
{
    bool logged = false;
    std::string logged_msg;
    // A line in Portuguese for the log that says what failed and where to
    // mend it; empty when the message says all the robot knows.
    std::string detail = {};
    // The attempt ended without the broker's word (the connection failed or was
    // lost before the login was through), so another may succeed.
    bool unanswered = false;
};

// The robot's session with the broker: one trading facade, the login and its
// user messages, the demo/real switch, the balance, and the map of placed
// orders. One object serves a whole run and is called from the run thread
// and every signal worker at once.
class BrokerSession
{
public:
    using FacadeFactory
        = std::function<std::unique_ptr<TradingFacade>(const std::string& email, const std::string& password)>;

    // The broker's reply body to a wrong e-mail or password, byte for byte.
    static constexpr std::string_view error_password
        = R"({"code":"invalid_credentials","message":"You entered the wrong credentials. Please check that the login/password is correct."})";

    static constexpr std::string_view kMsgWrongPassword = "Senha ou e-mail incorretos.";
    static constexpr std::string_view kMsgRefused = "Ocorreu um erro durante o Login\nContacte o Suporte.";
    static constexpr std::string_view kMsgLoginError = "Ocorreu um erro durante o Login";

    // Sends nothing to the broker. `password` is overwritten after use.
    BrokerSession(std::string email, std::string password, const FacadeFactory& makeFacade);
    BrokerSession(const BrokerSession&) = delete;
    BrokerSession& operator=(const BrokerSession&) = delete;
    ~BrokerSession();

    LoginStatus login();
    // Reconnects when the connection is down, one attempt at a time and at most
    // one a pause (kReconnectPause): a call inside the pause answers not logged
    // without trying. Facade errors reach the caller; the first of an outage is
    // logged.
    LoginStatus checar_login();
    bool trocar_modo(const std::string& modo);
    void set_initial_config();
    void set_amount_balance();
    std::string get_time_now(const std::string& formato = "%H:%M");
    bool set_operacao_channel(const std::string& channel);

    // Places one order: tipo "B" binary or turbo, "D" digital, anything else
    // margin. Throws std::out_of_range, before any broker traffic, when the
    // channel was never opened; every other failure ends in the record.
    // `payout` (percent) bounds what a settlement of the option may gain.
    OperationRecordPtr enviar_ordem(const std::string& ativo, const std::string& tipo, int time_frame, double amount,
        const std::string& action, int number, const std::string& channel, bool calculate_5min_vela_b = true,
        const std::string& forex_tipo = "forex", std::optional<double> payout = std::nullopt);

    // The expiry (seconds since the epoch) an order enviar_ordem would send now
    // with these arguments would get, by the rule the facade applies as it sends
    // (the local clock's mark, AgreedExpiry.h): tipo "B" or "D"; empty for another.
    // Throws as the send would for a time or duration it cannot place.
    std::optional<double> expiry_if_sent_now(
        const std::string& tipo, int time_frame, bool calculate_5min_vela_b = true);

    // An order placed without an answer (its record `no_answer`, `sought` set) is
    // looked for until its bound: its late answer taken, the broker's books asked
    // on every reconnect and now and again. On return the record is the accepted
    // order, the broker's refusal, or still unanswered at the bound.
    void search_unanswered(OperationRecord& record);
    // The wall-clock moment that search gives up, while it may still run.
    std::optional<double> search_bound(const OperationRecord& record) const;

    // Waits for the order's result and files it in the record it returns.
    OperationRecordPtr checar_win(int number, const std::string& channel, double sleep_time = 0.5);

    // Closes an order before its expiry.
    OperationRecordPtr vender_ordem(int number, const std::string& channel);
    OperationRecordPtr vender_ordem(int number, const std::string& channel, OperationMap& operacoes);

    // Appends one entry per value to the day's order and error log. Never
    // throws; false when an entry could not be written (the rest of the call
    // is then skipped).
    static bool error_log(std::initializer_list<LogValue> values);
    template <typename... Values>
    requires(sizeof...(Values) > 0) static bool error_log(const Values&... values)
    {
        return error_log({ LogValue(values)... });
    }

    std::optional<Number> amount_balance() const;
    std::optional<Number> initial_balance() const;
    double lucro() const;
    int placar_win() const;
    int placar_loss() const;
    LoginStatus logged() const;
    // The record filed under the channel and number, or null.
    OperationRecordPtr operacao(const std::string& channel, int number) const;
    const robo::instruments& instrument_types() const { return m_instruments; }
    TradingFacade& corretora() { return *m_corretora; }

    // How long after its expiry an order's result is awaited, asking the
    // broker's books included, before the call gives up.
    static constexpr std::chrono::seconds kResultMargin { 60 };
    // When an order's expiry is unknown: the longest signal lasts an hour.
    static constexpr std::chrono::minutes kLongestExpiry { 60 };
    // How long a search for an unanswered order waits for a connection, and
    // then for the other orders in flight to be answered, so that it never
    // takes one of theirs.
    static constexpr std::chrono::seconds kInFlightWait { 20 };
    // The least time between two connection attempts, whoever asks for them.
    static constexpr std::chrono::seconds kReconnectPause { 1 };
    // How often a search asks the books while the connection stays up.
    static constexpr std::chrono::seconds kSearchPause { 5 };
    // A report the broker pushed is read by a search once it is this old, so that the
    // reports of one moment (the settlements of one expiry) are read together.
    static constexpr std::chrono::seconds kPushedSettle { 1 };

private:
    LoginStatus storeLogin(LoginStatus status);
    LoginStatus refusal(const FacadeStatus& status) const;
    // An error's text as the log and the window may show it: the password
    // redacted, the broker's words kept to one short line.
    std::string errorText(const std::exception& error) const;
    void logError(const std::exception& error) const;

    OperationRecordPtr file(const std::string& channel, const std::string& key, OperationRecord record);
    void requireChannel(const std::string& channel) const;
    // The minutes a binary order of `time_frame` is sent with (a 5-minute one may run to the next mark).
    int binaryDuration(int time_frame, bool calculate_5min_vela_b);
    OperationRecordPtr placeBinary(const std::string& ativo, const std::string& tipo, int time_frame, double amount,
        const std::string& action, const std::string& channel, const std::string& key, bool calculate_5min_vela_b);
    OperationRecordPtr placeDigital(const std::string& ativo, const std::string& tipo, int time_frame, double amount,
        const std::string& action, const std::string& channel, const std::string& key);
    OperationRecordPtr placeMargin(const std::string& ativo, const std::string& tipo, int time_frame, double amount,
        const std::string& action, const std::string& channel, const std::string& key, const std::string& forex_tipo);
    void readDigitalPosition(OperationRecord& record);
    void readDigitalPositionLogged(OperationRecord& record); // a failure is logged, never thrown
    // The expiry a digital spot order sent at `sentAt` (broker seconds) asked for, kept for its
    // bounds: `asked` when the placement told it, else the one a send then would ask for.
    void expectDigitalExpiry(
        OperationRecord& record, double sentAt, int duration, std::optional<std::int64_t> asked = std::nullopt);
    // That expiry for a send read at `sentAt` on the broker's clock; never throws.
    static double digitalExpiryBound(double sentAt, int duration);
    // set_amount_balance with its failure logged, never thrown.
    void refreshBalance();
    // After a branch failed: an order the broker took keeps its record (so no
    // worker places it again); otherwise the branch's error record is filed.
    OperationRecordPtr afterBranchError(const std::exception& error, OperationRecordPtr record,
        const std::string& channel, const std::string& key, OperationRecord::Shape errorShape);

    // After an order got no answer: reconnects, waits for the orders still in
    // flight, and looks for it in the broker's books. Found: the record becomes
    // the accepted order. Otherwise it stays marked unanswered, its search's
    // bound set, for search_unanswered to go on with.
    void findUnanswered(OperationRecord& record, UnansweredOrder order);
    void setSearchBound(UnansweredOrder& order);
    // Files the order's late answer, if one came: true when it did.
    bool takeLateAnswer(OperationRecord& record, const UnansweredOrder& order);
    // One look: the late answer, a connection within `connectWithin`, the books.
    // True once the record holds the broker's word or the order it found.
    bool searchOnce(OperationRecord& record, UnansweredOrder& order, std::chrono::seconds connectWithin);
    // The books of the order's kind for its look: an answer to a query sent since its last
    // look (`books_from`), another search's included, else a query of its own. Searches side
    // by side share one query at a time. Empty when the books could not be read.
    std::optional<std::vector<BrokerOption>> readBooks(UnansweredOrder& order);
    // The answer is no longer awaited.
    void endSearch(OperationRecord& record);
    // Runs one placement call, counted as in flight while it lasts.
    template <typename Call> auto placing(Call&& call)
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_placing;
        }
        struct Done
        {
            BrokerSession& session;
            ~Done()
            {
                {
                    const std::lock_guard lock(session.m_mutex);
                    --session.m_placing;
                }
                session.m_placed.notify_all();
            }
        } done { *this };
        return call();
    }
    // The ids other signals hold; under m_mutex.
    std::set<std::int64_t> takenIdsLocked() const;
    // Matches `options` against the order and, when one is it, files it in the record.
    UnansweredMatch claim(
        OperationRecord& record, const std::vector<BrokerOption>& options, const UnansweredOrder& order, bool inBooks);
    // What the broker pushed on options no order of this process names; a failure is logged.
    std::vector<BrokerOption> pushedOptions(char kind);
    // Files the order found among them: true when it was.
    bool takePushed(OperationRecord& record, const UnansweredOrder& order);
    // The late answer, else what the broker pushed: true once the record holds the order.
    bool takeBrokersWord(OperationRecord& record, const UnansweredOrder& order);
    // One try to have a live connection (a failed login is logged): true when
    // the connection is live afterwards.
    bool tryConnected();
    // Tries to have a connection, once a pause, for at most `limit`.
    bool reconnectWithin(std::chrono::seconds limit);
    // The broker's time when a placement call that began at `start` was sent: the
    // placement's own reading of the broker's clock when it made one (`read`),
    // which also teaches the offset; otherwise the robot's clock and the offset.
    double sentAt(Clock::SteadyTime start, std::optional<double> read);

    // Waits for the settlement of an accepted order until its expiry plus the
    // margin, reconnecting as often as needed: what is filed first, then the
    // broker's books after each reconnect and from its expiry on, what is filed
    // again after each of their answers. Throws when no result was had.
    Number awaitProfit(OperationRecord& record, char kind, std::int64_t id, double sleep_time);
    // The order as the books list it settled, if they answered so; a question left
    // unanswered stays awaited for `keep` more (see placed_options).
    std::optional<BrokerOption> askBooks(char kind, std::int64_t id, std::chrono::duration<double> keep);
    // What a settlement of an order may say: its stake, the payout percent it was
    // placed at, its expiry (broker seconds), when known.
    struct HonestRange
    {
        double stake = 0;
        std::optional<double> payout;
        std::optional<double> expiry;
    };
    // Why a settlement (its word, if it has one, its profit, and when it came on the
    // broker's clock, if known) cannot be an honest one of the order; nullopt when it can.
    static std::optional<std::string> implausible(
        const HonestRange& range, const std::optional<std::string>& word, double profit, std::optional<double> at);
    // A value the broker sent, as one short line for the log.
    static std::string brokerText(const FacadeJson& value);
    // True when the connection was down and is live again after one try.
    bool keepConnected();
    // The broker's clock less the robot's, as last seen while connected.
    double brokerOffset();
    void classify(OperationRecord& record, const Number& profit, bool unorderedIsLoss);
    void sell(OperationRecord& record);

    mutable std::mutex m_mutex; // session lock: never held across a facade call
    std::mutex m_reconnect; // one connection attempt at a time
    // Under m_reconnect: when the last attempt began, and whether this outage was logged.
    std::optional<Clock::SteadyTime> m_lastAttempt;
    bool m_outageLogged = false;
    // The books of one kind as the searches last read them, under m_mutex: the query out
    // now (sent then), and the last one answered or failed, sent then, with its answer.
    struct BooksReading
    {
        std::optional<Clock::SteadyTime> asked;
        std::optional<Clock::SteadyTime> listedAt;
        std::optional<std::vector<BrokerOption>> listing;
    };
    BooksReading m_books[2]; // binary, digital
    std::condition_variable m_booksRead; // rung when a query of the books ends
    std::condition_variable m_placed; // rung when an order's placement call returns
    int m_placing = 0; // placement calls in flight, under m_mutex
    double m_brokerOffset = 0; // under m_mutex

    SecretText m_password;
    std::optional<Number> m_initialBalance { Number(0) };
    std::optional<Number> m_amountBalance { Number(0) };
    double m_lucro = 0;
    int m_placarWin = 0;
    int m_placarLoss = 0;
    OperationMap m_operacao;
    robo::instruments m_instruments;
    std::unique_ptr<TradingFacade> m_corretora;
    LoginStatus m_login;
};

} // namespace robo
