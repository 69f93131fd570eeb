#pragma once

#include "brokerapi/facade/TradingFacade.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace robo {

// Shares the digital quote subscriptions of concurrent payout queries: the
// first query of an asset subscribes, and only the last one to leave
// unsubscribes (every period it used), so the broker sees one subscription
// per asset and period however many queries read it. The facade counts the
// users of each stream too and drops an asset's kept quotes only when no
// stream of that asset is left.
class StrikeListShares
{
public:
    static StrikeListShares& instance();

    // One query's hold on an asset's quotes.
    class Lease
    {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease();

        // Gives the hold back; throws when the final unsubscription failed.
        void release();

    private:
        friend class StrikeListShares;
        Lease(StrikeListShares& owner, TradingFacade& facade, std::string asset);

        StrikeListShares* m_owner;
        TradingFacade* m_facade;
        std::string m_asset;
    };

    // Subscribes unless the asset's quotes of this period are already
    // subscribed; throws (holding nothing) when the subscription fails.
    Lease acquire(TradingFacade& facade, const std::string& asset, int period);

    // Queries currently holding the asset, for tests.
    int holders(const TradingFacade& facade, const std::string& asset) const;

private:
    struct Entry
    {
        int holders = 0;
        std::set<int> periods;
    };
    using Key = std::pair<const TradingFacade*, std::string>;

    void release(TradingFacade& facade, const std::string& asset);

    // Held across subscribe/unsubscribe (they only send), so a new first
    // subscription never races with the last unsubscription of the asset.
    mutable std::mutex m_mutex;
    std::map<Key, Entry> m_entries;
};

} // namespace robo
