// The search for an order whose answer was lost. Such an order may stand at
// the broker, so it is never sent again: it is looked for in the broker's
// books, and its answer is still taken should it come late, until the latest
// moment its result could be read.
#include "brokercon/BrokerSession.h"

#include "brokerapi/facade/DigitalInstrument.h"
#include "util/Clock.h"

#include <algorithm>
#include <utility>

namespace robo {

namespace {

double seconds(std::chrono::duration<double> d)
{
    return d.count();
}

} // namespace

double BrokerSession::brokerOffset()
{
    // Learnt only while connected: the clock of a connection that has ended stands
    // still at its last reading.
    if (m_corretora->check_connect()) {
        try {
            const double server = m_corretora->get_server_timestamp();
            const double offset = server - Clock::instance().epoch_seconds();
            const std::lock_guard lock(m_mutex);
            m_brokerOffset = offset;
        } catch (const std::exception&) {
            // The last offset stands.
        }
    }
    const std::lock_guard lock(m_mutex);
    return m_brokerOffset;
}

double BrokerSession::sentAt(Clock::SteadyTime start, std::optional<double> read)
{
    Clock& clock = Clock::instance();
    const double waited = std::chrono::duration<double>(clock.steady_now() - start).count();
    if (read) {
        // Read on the broker's clock as the order left, so it holds even when the
        // connection ended with the order, before any offset could be learnt.
        const std::lock_guard lock(m_mutex);
        m_brokerOffset = *read - (clock.epoch_seconds() - waited);
        return *read;
    }
    // The broker's time now, less the wait.
    return clock.epoch_seconds() + brokerOffset() - waited;
}

bool BrokerSession::tryConnected()
{
    try {
        checar_login();
    } catch (const std::exception&) {
        // Logged once per outage by the reconnection itself.
    }
    return m_corretora->check_connect();
}

bool BrokerSession::reconnectWithin(std::chrono::seconds limit)
{
    // A connection that dropped with the order may take a while to come back.
    Clock& clock = Clock::instance();
    const auto deadline = clock.steady_now() + limit;
    for (;;) {
        if (tryConnected()) {
            return true;
        }
        if (clock.steady_now() >= deadline) {
            return false;
        }
        clock.sleep_for(std::min<Clock::Duration>(kReconnectPause, deadline - clock.steady_now()));
    }
}

std::set<std::int64_t> BrokerSession::takenIdsLocked() const
{
    std::set<std::int64_t> taken;
    for (const auto& [channel, records] : m_operacao) {
        for (const auto& [key, record] : records) {
            if (record->check && record->id_number.is_number_integer()) {
                taken.insert(record->id_number.get<std::int64_t>());
            }
        }
    }
    return taken;
}

void BrokerSession::setSearchBound(UnansweredOrder& order)
{
    const double expiry
        = order.expiry ? static_cast<double>(*order.expiry) : digitalExpiryBound(order.sent_at, order.duration);
    order.latest_expiry = expiry;
    const double longest = seconds(kLongestExpiry) + seconds(kResultMargin);
    const double left = std::clamp(
        expiry + seconds(kResultMargin) - (Clock::instance().epoch_seconds() + brokerOffset()), 0.0, longest);
    Clock& clock = Clock::instance();
    order.until = clock.steady_now() + std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(left));
    order.until_epoch = clock.epoch_seconds() + left;
}

void BrokerSession::readDigitalPositionLogged(OperationRecord& record)
{
    // The order is found either way: a position that cannot be read only leaves its strike unknown.
    try {
        readDigitalPosition(record);
    } catch (const std::exception& error) {
        logError(error);
    }
}

bool BrokerSession::takeLateAnswer(OperationRecord& record, const UnansweredOrder& order)
{
    if (order.answer_key.empty()) {
        return false;
    }
    std::optional<BinaryBuyResult> late;
    try {
        late = m_corretora->late_order_answer(order.kind, order.answer_key);
    } catch (const std::exception& error) {
        logError(error);
    }
    if (!late) {
        return false;
    }
    error_log("order without answer: its answer came late");
    {
        const std::lock_guard lock(m_mutex);
        record.no_answer = false;
        record.check = late->check;
        record.id_number = late->id;
        if (late->check) {
            record.result = "open";
            if (late->rate) {
                record.taxa = Number(*late->rate);
            }
            // The asked expiry stays when the answer names another.
            if (late->expiry && (!order.expiry || *late->expiry == *order.expiry)) {
                record.exp_time = Number(*late->expiry);
            }
        }
    }
    if (late->check && order.expiry && (late->other_expiry || late->expiry != order.expiry)) {
        const FacadeJson named = late->other_expiry ? *late->other_expiry : FacadeJson(*late->expiry);
        error_log("order answer with another expiry, the asked one kept: " + brokerText(named));
    }
    if (late->check && order.kind == 'D') {
        {
            const std::lock_guard lock(m_mutex);
            record.expected_expiry = order.latest_expiry;
        }
        readDigitalPositionLogged(record);
    }
    return true;
}

UnansweredMatch BrokerSession::claim(
    OperationRecord& record, const std::vector<BrokerOption>& options, const UnansweredOrder& order, bool inBooks)
{
    // Matched and filed in one step under the session lock: two searches never file one option.
    const std::lock_guard lock(m_mutex);
    UnansweredMatch match = find_unanswered(options, order, takenIdsLocked());
    if (match.found) {
        record.check = true;
        record.no_answer = false;
        record.found_in_books = inBooks;
        record.result = "open";
        record.id_number = match.found->id;
        record.exp_time = Number(match.found->expiry);
    }
    return match;
}

std::vector<BrokerOption> BrokerSession::pushedOptions(char kind)
{
    try {
        return m_corretora->pushed_options(kind, kPushedSettle);
    } catch (const std::exception& error) {
        logError(error);
        return {};
    }
}

bool BrokerSession::takePushed(OperationRecord& record, const UnansweredOrder& order)
{
    const std::vector<BrokerOption> pushed = pushedOptions(order.kind);
    if (pushed.empty() || !claim(record, pushed, order, false).found) {
        return false;
    }
    error_log("order without answer: found in what the broker pushed");
    if (order.kind == 'D') {
        readDigitalPositionLogged(record);
    }
    return true;
}

bool BrokerSession::takeBrokersWord(OperationRecord& record, const UnansweredOrder& order)
{
    return takeLateAnswer(record, order) || takePushed(record, order);
}

std::optional<std::vector<BrokerOption>> BrokerSession::readBooks(UnansweredOrder& order)
{
    Clock& clock = Clock::instance();
    BooksReading& books = m_books[order.kind == 'D' ? 1 : 0];
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Strictly later: a query sent at the very moment the search began may have gone before it.
        if (books.listedAt && *books.listedAt > order.books_from) {
            order.books_from = *books.listedAt;
            return books.listing;
        }
        if (!books.asked) {
            break;
        }
        // Another search's query is out: its answer serves this look when it was sent since
        // this search's last look, else the query after it does. Either ends within its bound.
        const Clock::SteadyTime out = *books.asked;
        if (!clock.wait_until(lock, m_booksRead, order.until, [&] { return books.asked != out; })) {
            return std::nullopt;
        }
    }
    const Clock::SteadyTime sent = clock.steady_now();
    books.asked = sent;
    lock.unlock();
    // A query the broker is slow to answer stays awaited until the search's bound: its
    // answer, come late, is read by a later look.
    std::optional<std::vector<BrokerOption>> listing;
    try {
        listing = m_corretora->placed_options(
            order.kind, std::max<Clock::Duration>(order.until - clock.steady_now(), Clock::Duration::zero()));
    } catch (const std::exception& error) {
        logError(error);
    }
    lock.lock();
    books.asked.reset();
    if (!books.listedAt || *books.listedAt < sent) {
        books.listedAt = sent;
        books.listing = listing;
    }
    order.books_from = sent;
    lock.unlock();
    m_booksRead.notify_all();
    return listing;
}

bool BrokerSession::searchOnce(OperationRecord& record, UnansweredOrder& order, std::chrono::seconds connectWithin)
{
    if (takeBrokersWord(record, order)) {
        return true;
    }
    if (!reconnectWithin(connectWithin)) {
        return false;
    }
    {
        // An order answered meanwhile is filed before its option is told apart from this one.
        std::unique_lock lock(m_mutex);
        Clock::instance().wait_until(
            lock, m_placed, Clock::instance().steady_now() + kInFlightWait, [&] { return m_placing == 0; });
    }
    // The wait for the orders in flight may have reached the bound: no books query begins there.
    if (Clock::instance().steady_now() >= order.until) {
        return takeBrokersWord(record, order);
    }
    const std::optional<std::vector<BrokerOption>> options = readBooks(order);
    if (!options) {
        error_log("order without answer: the broker's books could not be read");
        return takeBrokersWord(record, order);
    }
    // What the broker pushed lists options as the books do; an open time either tells is kept.
    std::vector<BrokerOption> listed = *options;
    for (const BrokerOption& pushed : pushedOptions(order.kind)) {
        const auto same = std::find_if(
            listed.begin(), listed.end(), [&](const BrokerOption& option) { return option.id == pushed.id; });
        if (same == listed.end()) {
            listed.push_back(pushed);
        } else if (same->opened_at <= 0) {
            same->opened_at = pushed.opened_at;
        }
    }
    const UnansweredMatch match = claim(record, listed, order, true);
    if (match.tied > 0 && match.tied != std::exchange(order.tied, match.tied)) {
        error_log("order without answer: " + std::to_string(match.tied)
            + " options in the broker's books fit it equally well, none taken");
    }
    if (!match.found) {
        return takeBrokersWord(record, order);
    }
    if (order.kind == 'D') {
        readDigitalPositionLogged(record);
    }
    return true;
}

void BrokerSession::findUnanswered(OperationRecord& record, UnansweredOrder order)
{
    setSearchBound(order);
    // Any books answer to a query sent from now on lists the order, if the broker took it.
    order.books_from = Clock::instance().steady_now();
    {
        const std::lock_guard lock(m_mutex);
        record.no_answer = true;
        record.sought = order;
    }
    const bool found = searchOnce(record, order, kInFlightWait);
    {
        const std::lock_guard lock(m_mutex);
        if (record.sought) {
            record.sought->books_from = order.books_from;
            record.sought->tied = order.tied;
        }
    }
    if (found) {
        endSearch(record);
    }
}

void BrokerSession::endSearch(OperationRecord& record)
{
    std::optional<UnansweredOrder> order;
    {
        const std::lock_guard lock(m_mutex);
        order.swap(record.sought);
    }
    if (order && !order->answer_key.empty()) {
        try {
            m_corretora->forget_order_answer(order->kind, order->answer_key);
        } catch (const std::exception& error) {
            logError(error);
        }
    }
}

std::optional<double> BrokerSession::search_bound(const OperationRecord& record) const
{
    const std::lock_guard lock(m_mutex);
    return record.sought ? std::optional<double>(record.sought->until_epoch) : std::nullopt;
}

void BrokerSession::search_unanswered(OperationRecord& record)
{
    std::optional<UnansweredOrder> sought;
    {
        const std::lock_guard lock(m_mutex);
        sought = record.sought;
    }
    if (!sought) {
        return;
    }
    UnansweredOrder& order = *sought;
    Clock& clock = Clock::instance();
    auto nextAsk = clock.steady_now();
    bool wasConnected = true;
    for (;;) {
        // No look begins at the bound or after it, since one lasts up to its queries'
        // reply bounds; an answer come late is still taken then.
        if (clock.steady_now() >= order.until) {
            takeBrokersWord(record, order);
            break;
        }
        const bool connected = tryConnected();
        const auto now = clock.steady_now();
        // Asked on every reconnect and now and again while connected, until the bound.
        if (connected && now < order.until && (now >= nextAsk || !wasConnected)) {
            if (searchOnce(record, order, std::chrono::seconds(0))) {
                break;
            }
            nextAsk = clock.steady_now() + kSearchPause;
        } else if (takeBrokersWord(record, order)) {
            break;
        }
        wasConnected = connected;
        clock.sleep_for(
            std::clamp<Clock::Duration>(order.until - clock.steady_now(), Clock::Duration::zero(), kReconnectPause));
    }
    endSearch(record);
}

} // namespace robo
