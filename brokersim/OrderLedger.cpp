/*
 * Books orders and options under one mutex and calls the listener after releasing it, so the
 * listener may read the ledger. An order's number leads to its tally key, and an option's id to
 * its place in m_opened, which only grows, so stored places stay valid.
 */
#include "brokersim/OrderLedger.h"

namespace robo::sim {

namespace {

// Gives the start of the minute in seconds, rounding down below zero too: 125000 ms gives 120, and
// -1 ms gives second -1, then -60.
std::int64_t minute_of(std::int64_t ms)
{
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    return seconds - ((seconds % 60) + 60) % 60;
}

} // namespace

void OrderLedger::on_change(std::function<void()> listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

void OrderLedger::changed() const
{
    std::function<void()> listener;
    {
        std::lock_guard lock(m_mutex);
        // The listener is copied so that it can run unlocked even if on_change replaces it
        // meanwhile.
        listener = m_listener;
    }
    if (listener)
        listener();
}

int OrderLedger::order_received(const std::string& asset, std::int64_t arrival_ms)
{
    int number = 0;
    {
        std::lock_guard lock(m_mutex);
        number = ++m_received;
        const auto key = std::make_pair(asset, minute_of(arrival_ms));
        // The key is stored under the order's number, so an option opened a minute later still
        // counts in the minute its order arrived.
        m_orderKeys[number] = key;
        ++m_tally[key].frames;
    }
    changed();
    return number;
}

void OrderLedger::option_opened(int order, OpenedOption option)
{
    {
        std::lock_guard lock(m_mutex);
        // Numbers start at 1, so order 0 is not found here and its option is listed without a
        // tally or an order number.
        if (const auto key = m_orderKeys.find(order); key != m_orderKeys.end()) {
            ++m_tally[key->second].options;
            m_orderOf[option.id] = order;
        }
        // Must come before the push: the size is then the new option's place, and its id is read
        // before the move.
        m_index[option.id] = m_opened.size();
        m_opened.push_back(std::move(option));
    }
    changed();
}

void OrderLedger::option_settled(std::int64_t id, const std::string& result, double profit)
{
    {
        std::lock_guard lock(m_mutex);
        const auto at = m_index.find(id);
        if (at == m_index.end())
            return;
        OpenedOption& option = m_opened[at->second];
        option.settled = true;
        option.result = result;
        option.profit = profit;
    }
    changed();
}

std::optional<int> OrderLedger::order_of(std::int64_t id) const
{
    std::lock_guard lock(m_mutex);
    const auto at = m_orderOf.find(id);
    return at == m_orderOf.end() ? std::nullopt : std::optional<int>(at->second);
}

void OrderLedger::order_answered()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_answered;
    }
    changed();
}

OrderLedger::Tally OrderLedger::tally() const
{
    std::lock_guard lock(m_mutex);
    return m_tally;
}

std::vector<OpenedOption> OrderLedger::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

int OrderLedger::answered() const
{
    std::lock_guard lock(m_mutex);
    return m_answered;
}

} // namespace robo::sim
