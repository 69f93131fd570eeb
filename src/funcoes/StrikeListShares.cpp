/*
 * Counts the holders of each facade and asset pair and remembers which periods were subscribed for
 * it. acquire subscribes a missing period, raises the count and returns a Lease; releasing or
 * destroying the Lease lowers the count, and the last one unsubscribes the remembered periods.
 */
#include "funcoes/StrikeListShares.h"

#include <exception>

namespace robo {

StrikeListShares& StrikeListShares::instance()
{
    static StrikeListShares shares;
    return shares;
}

StrikeListShares::Lease::Lease(StrikeListShares& owner, TradingFacade& facade, std::string asset)
    : m_owner(&owner)
    , m_facade(&facade)
    , m_asset(std::move(asset))
{
}

// Clearing the source's owner leaves one lease responsible for the hold, so the count drops once.
StrikeListShares::Lease::Lease(Lease&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_facade(other.m_facade)
    , m_asset(std::move(other.m_asset))
{
}

StrikeListShares::Lease::~Lease()
{
    try {
        release();
    } catch (...) {
        // Released on an error path already being reported.
    }
}

void StrikeListShares::Lease::release()
{
    // The owner is cleared before the call, so a later release or the destructor does nothing,
    // even if this one throws.
    if (StrikeListShares* owner = std::exchange(m_owner, nullptr)) {
        owner->release(*m_facade, m_asset);
    }
}

StrikeListShares::Lease StrikeListShares::acquire(TradingFacade& facade, const std::string& asset, int period)
{
    const std::lock_guard lock(m_mutex);
    Entry& entry = m_entries[Key { &facade, asset }];
    if (!entry.periods.contains(period)) {
        try {
            facade.subscribe_strike_list(asset, period);
        } catch (...) {
            // The lookup above may have just created this entry; it is removed only when no other
            // query holds the asset.
            if (entry.holders == 0) {
                m_entries.erase(Key { &facade, asset });
            }
            throw;
        }
        entry.periods.insert(period);
    }
    ++entry.holders;
    return Lease(*this, facade, asset);
}

void StrikeListShares::release(TradingFacade& facade, const std::string& asset)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(Key { &facade, asset });
    // The count drops inside the condition: with two holders it becomes 1 and the subscriptions
    // stay.
    if (found == m_entries.end() || --found->second.holders > 0) {
        return;
    }
    // The entry goes before the unsubscriptions, so even if one fails the next acquire subscribes
    // afresh.
    const std::set<int> periods = std::move(found->second.periods);
    m_entries.erase(found);
    std::exception_ptr firstError;
    for (const int period : periods) {
        try {
            facade.unsubscribe_strike_list(asset, period);
        } catch (...) {
            // A failure does not stop the remaining periods from being unsubscribed; the first one
            // is rethrown at the end.
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

int StrikeListShares::holders(const TradingFacade& facade, const std::string& asset) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(Key { &facade, asset });
    return found == m_entries.end() ? 0 : found->second.holders;
}

} // namespace robo
