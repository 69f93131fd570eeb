// The search for an order whose answer was lost. Such an order may stand at
// the broker, so it is never sent again: it is looked for in the broker's
// books, and its answer is still taken should it come late, until the latest
// moment its result could be read.
#include "brokercon/BrokerSession.h"

#include "brokerapi/facade/DigitalInstrument.h"
#include "util/Clock.h"

#include <algorithm>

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

std::set<std::int64_t> BrokerSession::takenIds() const
{
    std::set<std::int64_t> taken;
    const std::lock_guard lock(m_mutex);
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

bool BrokerSession::searchOnce(
    OperationRecord& record, const UnansweredOrder& order, std::chrono::seconds connectWithin)
{
    const std::lock_guard search(m_search);
    if (takeLateAnswer(record, order)) {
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
        return takeLateAnswer(record, order);
    }
    // A query of the books the broker is slow to answer stays awaited until the search's
    // bound: its answer, come late, is read by a later look.
    const std::optional<std::vector<BrokerOption>> options = m_corretora->placed_options(
        order.kind, std::max<Clock::Duration>(order.until - Clock::instance().steady_now(), Clock::Duration::zero()));
    if (!options) {
        error_log("order without answer: the broker's books could not be read");
        return takeLateAnswer(record, order);
    }
    const std::optional<BrokerOption> found = find_unanswered(*options, order, takenIds());
    if (!found) {
        return takeLateAnswer(record, order);
    }
    {
        const std::lock_guard lock(m_mutex);
        record.check = true;
        record.no_answer = false;
        record.found_in_books = true;
        record.result = "open";
        record.id_number = found->id;
        record.exp_time = Number(found->expiry);
    }
    if (order.kind == 'D') {
        readDigitalPositionLogged(record);
    }
    return true;
}

void BrokerSession::findUnanswered(OperationRecord& record, UnansweredOrder order)
{
    setSearchBound(order);
    {
        const std::lock_guard lock(m_mutex);
        record.no_answer = true;
        record.sought = order;
    }
    if (searchOnce(record, order, kInFlightWait)) {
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
    const UnansweredOrder& order = *sought;
    Clock& clock = Clock::instance();
    auto nextAsk = clock.steady_now();
    bool wasConnected = true;
    for (;;) {
        // No look begins at the bound or after it, since one lasts up to its queries'
        // reply bounds; an answer come late is still taken then.
        if (clock.steady_now() >= order.until) {
            takeLateAnswer(record, order);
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
        } else if (takeLateAnswer(record, order)) {
            break;
        }
        wasConnected = connected;
        clock.sleep_for(
            std::clamp<Clock::Duration>(order.until - clock.steady_now(), Clock::Duration::zero(), kReconnectPause));
    }
    endSearch(record);
}

} // namespace robo
