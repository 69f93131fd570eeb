#include "brokercon/BrokerSession.h"

#include "util/Clock.h"
#include "util/Numbers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace robo {

namespace {

Number rounded(const Number& profit)
{
    return profit.is_int() ? profit : Number(round2(profit.as_double()));
}

Number numberFrom(const FacadeJson& value)
{
    if (value.is_number_integer()) {
        return Number(value.get<std::int64_t>());
    }
    return Number(value.get<double>());
}

// A settlement is believed from its order's expiry less this: the clocks may differ.
constexpr double kSettledEarly = 2.0;
// An honest gain stays within this multiple of the payout the order was placed at,
// which may move a little between the robot's reading and the placement.
constexpr double kPayoutMargin = 1.25;
constexpr double kCent = 0.01;

std::chrono::nanoseconds seconds(double value)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

// A sale counts as done when the broker answered and did not answer with a
// failure status; no answer at all is no sale.
bool saleConfirmed(const FacadeJson& reply)
{
    return reply.is_object() && (!reply.contains("status") || reply["status"] == 2000);
}

} // namespace

void BrokerSession::classify(OperationRecord& record, const Number& profit, bool unorderedIsLoss)
{
    const double value = profit.as_double();
    const std::lock_guard lock(m_mutex);
    if (value > 0) {
        m_lucro += value;
        ++m_placarWin;
        record.result = "win";
    } else if (value == 0) {
        record.result = "equal";
    } else if (value < 0 || unorderedIsLoss) {
        m_lucro += value;
        ++m_placarLoss;
        record.result = "loss";
    }
    record.profit = rounded(profit);
}

bool BrokerSession::keepConnected()
{
    // A failed try is made again on the next pass, until the wait's bound.
    return !m_corretora->check_connect() && tryConnected();
}

std::optional<BrokerOption> BrokerSession::askBooks(char kind, std::int64_t id, std::chrono::duration<double> keep)
{
    const std::optional<std::vector<BrokerOption>> options = m_corretora->placed_options(kind, keep);
    if (!options) {
        return std::nullopt;
    }
    for (const BrokerOption& option : *options) {
        if (option.id == id && option.closed) {
            return option;
        }
    }
    return std::nullopt;
}

std::string BrokerSession::brokerText(const FacadeJson& value)
{
    // JSON text has no line break; a long value is cut.
    constexpr std::size_t kLongest = 64;
    const std::string text = value.dump(-1, ' ', true, FacadeJson::error_handler_t::replace);
    return text.size() <= kLongest ? text : text.substr(0, kLongest) + "...";
}

std::optional<std::string> BrokerSession::implausible(
    const HonestRange& range, const std::optional<std::string>& word, double profit, std::optional<double> at)
{
    if (!std::isfinite(profit)) {
        return "profit not a finite number";
    }
    if (word && !(*word == "win" ? profit > 0 : *word == "loose" ? profit < 0 : *word == "equal" && profit == 0)) {
        return "word " + brokerText(FacadeJson(*word)) + " with a profit of " + py_repr(profit);
    }
    // The stake is whole cents; what the broker reports of it may be a cent off.
    if (profit < -(range.stake + kCent)) {
        return "a loss of " + py_repr(-profit) + " on a stake of " + py_repr(range.stake);
    }
    const double payout = range.payout && *range.payout > 0 ? *range.payout : 100.0;
    if (profit > range.stake * payout / 100.0 * kPayoutMargin + kCent) {
        return "a gain of " + py_repr(profit) + " on a stake of " + py_repr(range.stake) + " at a payout of "
            + py_repr(payout);
    }
    if (at && range.expiry && *at < *range.expiry - kSettledEarly) {
        return "settled at " + py_repr(*at) + ", before its expiry " + py_repr(*range.expiry);
    }
    return std::nullopt;
}

Number BrokerSession::awaitProfit(OperationRecord& record, char kind, std::int64_t id, double sleep_time)
{
    std::optional<Number> expiry;
    bool booksFirst = false;
    HonestRange range;
    {
        const std::lock_guard lock(m_mutex);
        expiry = record.exp_time;
        if (!expiry && record.expected_expiry) {
            expiry = Number(*record.expected_expiry);
        }
        booksFirst = record.found_in_books;
        range.stake = record.stake;
        range.payout = record.payout;
    }
    // The bound is read once on the broker's clock, as the robot's own clock plus the
    // broker's offset last seen while connected, and kept on the steady one: the
    // broker's clock stops when its connection does, and a wait bounded by it would
    // never end while the broker is gone.
    Clock& clock = Clock::instance();
    const double offset = brokerOffset();
    const double start = clock.epoch_seconds() + offset;
    const double longest = std::chrono::duration<double>(kLongestExpiry + kResultMargin).count();
    const double untilBound = std::clamp(
        (expiry ? expiry->as_double() - start : longest) + std::chrono::duration<double>(kResultMargin).count(), 0.0,
        longest);
    const auto bound = clock.steady_now() + seconds(untilBound);
    if (expiry) {
        range.expiry = expiry->as_double();
    }
    // The books are asked from a pause after the expiry on (an unknown expiry counts as
    // the longest), at most one question begun a pause: an honest broker pushes the
    // settlement at the expiry, and a books query the broker is slow to answer would
    // hold back its reading. A question left unanswered lasts its whole reply bound, so
    // the next one follows at once and is still waiting when the late answer lands
    // (the binary history has a single slot); a digital one stays awaited until the
    // bound by itself.
    auto nextAsk = bound - kResultMargin + kSearchPause;
    // A settlement no honest broker could send is said once and never booked: from
    // then on only the books may settle the order.
    bool pushRefused = false;
    const auto refuse = [&](const std::string& reason) {
        if (!std::exchange(pushRefused, true)) {
            error_log("settlement of order " + std::to_string(id) + " not taken: " + reason);
            nextAsk = clock.steady_now();
        }
    };
    // The settlement the broker pushed for the order, filed by its id, waited for up to
    // `limit`; none when none came, it ended with the connection, or cannot be believed.
    const auto pushed = [&](std::chrono::duration<double> limit) -> std::optional<Number> {
        try {
            if (kind == 'B') {
                const BinaryWinResult outcome = m_corretora->await_binary_settlement(id, sleep_time, limit);
                if (!outcome.profit) {
                    return std::nullopt;
                }
                const std::optional<double> at
                    = outcome.received_at ? std::optional<double>(*outcome.received_at + offset) : std::nullopt;
                const auto reason = implausible(range, outcome.word.value_or(""), outcome.profit->as_double(), at);
                if (!reason) {
                    const std::lock_guard lock(m_mutex);
                    record.result = outcome.word.value_or("");
                    return outcome.profit;
                }
                refuse(*reason);
                return std::nullopt;
            }
            const DigitalWinResult look = m_corretora->await_digital_settlement(id, limit);
            if (!look.closed) {
                return std::nullopt;
            }
            const auto reason = implausible(range, std::nullopt, look.profit.as_double(), std::nullopt);
            if (!reason) {
                return look.profit;
            }
            refuse(*reason);
        } catch (const std::exception& error) {
            // A report that cannot be read (no word, a number that is none) settles nothing.
            refuse(error.what());
        }
        return std::nullopt;
    };
    bool booksRefused = false;
    bool askedBooks = false;
    const auto fromBooks = [&]() -> std::optional<Number> {
        const std::optional<BrokerOption> option
            = askBooks(kind, id, std::max<Clock::Duration>(bound - clock.steady_now(), Clock::Duration::zero()));
        if (!option) {
            return std::nullopt;
        }
        const auto reason
            = implausible(range, option->word, option->profit.as_double(), clock.epoch_seconds() + offset);
        if (reason) {
            if (!std::exchange(booksRefused, true)) {
                error_log("settlement of order " + std::to_string(id) + " in the books not taken: " + *reason);
            }
            return std::nullopt;
        }
        if (kind == 'B') {
            const std::lock_guard lock(m_mutex);
            record.result = option->word;
        }
        return option->profit;
    };
    for (;;) {
        const bool reconnected = keepConnected();
        // What is already filed comes first, before the books are asked and again after
        // every answer of theirs: a settlement pushed at the expiry, or while they were asked.
        if (!pushRefused) {
            if (const auto profit = pushed(Clock::Duration::zero())) {
                return *profit;
            }
        }
        const auto now = clock.steady_now();
        // No question begins at the bound or past it, but for the one a reading owes an
        // order whose reading began there (its worker held up, the broker's clock ahead):
        // it is not given up unasked while the broker can be asked.
        if (now >= bound && (askedBooks || !m_corretora->check_connect())) {
            break;
        }
        if (!m_corretora->check_connect()) {
            // Tried again on the next pass, at most once a reconnect pause.
            clock.sleep_for(std::min<Clock::Duration>(kReconnectPause, bound - now));
            continue;
        }
        // A settlement pushed while the connection was down was lost, and an order found
        // in the books may have settled before it was found: the books still have it.
        if (reconnected || std::exchange(booksFirst, false) || now >= nextAsk) {
            nextAsk = now + kSearchPause;
            askedBooks = true;
            if (const auto profit = fromBooks()) {
                return *profit;
            }
            continue;
        }
        const auto limit = std::min(bound, nextAsk) - now;
        if (pushRefused) {
            clock.sleep_for(limit);
            continue;
        }
        if (const auto profit = pushed(limit)) {
            return *profit;
        }
        // The wait ended early because the connection did: a pause before the next try,
        // so an outage is not hammered.
        const auto pause = std::min<Clock::Duration>(limit, kReconnectPause);
        if (!pushRefused && clock.steady_now() - now < pause) {
            clock.sleep_for(pause);
        }
    }
    throw FacadeError("no result for order " + std::to_string(id) + " by its expiry plus the margin");
}

OperationRecordPtr BrokerSession::checar_win(int number, const std::string& channel, double sleep_time)
{
    OperationRecordPtr record;
    std::string tipo;
    bool accepted = false;
    FacadeJson id;
    {
        const std::lock_guard lock(m_mutex);
        record = m_operacao.at(channel).at(std::to_string(number));
        tipo = record->tipo;
        accepted = record->check;
        id = record->id_number;
    }
    if (accepted && tipo == "B") {
        classify(*record, awaitProfit(*record, 'B', id.get<std::int64_t>(), sleep_time), false);
    } else if (accepted && tipo == "D") {
        classify(*record, awaitProfit(*record, 'D', id.get<std::int64_t>(), sleep_time), true);
    }
    set_amount_balance();
    return record;
}

OperationRecordPtr BrokerSession::vender_ordem(int number, const std::string& channel)
{
    return vender_ordem(number, channel, m_operacao);
}

OperationRecordPtr BrokerSession::vender_ordem(int number, const std::string& channel, OperationMap& operacoes)
{
    OperationRecordPtr record;
    {
        const std::lock_guard lock(m_mutex);
        record = operacoes.at(channel).at(std::to_string(number));
    }
    sell(*record);
    set_amount_balance();
    return record;
}

void BrokerSession::sell(OperationRecord& record)
{
    std::string tipo;
    FacadeJson id;
    {
        const std::lock_guard lock(m_mutex);
        tipo = record.tipo;
        id = record.id_number;
    }
    const auto setResult = [&](const char* result) {
        const std::lock_guard lock(m_mutex);
        record.result = result;
    };
    const auto failed = [&](const char* result, const std::exception& error, bool zeroProfit) {
        {
            const std::lock_guard lock(m_mutex);
            record.result = result;
            if (zeroProfit) {
                record.profit = Number(0);
            }
        }
        logError(error);
    };

    if (tipo == "B" || tipo == "b" || tipo == "D" || tipo == "d") {
        if (id == 0) {
            return;
        }
        try {
            const bool binary = tipo == "B" || tipo == "b";
            const bool confirmed = binary ? saleConfirmed(m_corretora->sell_option({ id.get<std::int64_t>() }))
                                          : m_corretora->close_digital_option(id.get<std::int64_t>()).value_or(false);
            setResult(confirmed ? "sell" : "erro_sell");
        } catch (const std::exception& error) {
            failed("erro_sell", error, false);
        }
    } else if (tipo == "F" || tipo == "f") {
        bool closed = false;
        try {
            closed = m_corretora->close_position(id.get<std::int64_t>());
        } catch (const std::exception& error) {
            failed("erro_sell", error, true);
            return;
        }
        if (!closed) {
            const std::lock_guard lock(m_mutex);
            record.result = "erro_sell";
            record.profit = Number(0);
            return;
        }
        try {
            const FlaggedReply position = m_corretora->get_position(id.get<std::int64_t>());
            classify(record, numberFrom(position.value.at("position").at("pnl_realized_enrolled")), false);
        } catch (const std::exception& error) {
            failed("erro", error, false);
        }
    }
}

} // namespace robo
