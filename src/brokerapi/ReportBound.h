#pragma once

#include "brokerapi/InsertionOrderedMap.h"
#include "brokerapi/Json.h"

#include <cstddef>
#include <vector>

namespace robo::brokerapi {

// The keys one store of pushed reports holds, in two tiers with a bound each:
// reports on the orders this process placed, and the others (another device's
// orders, or a broker's noise). Each tier lets its oldest key go first, so a
// stream of reports on unknown orders never pushes out one on a placed order.
class ReportBound
{
public:
    ReportBound(std::size_t placedLimit, std::size_t strayLimit)
        : m_placedLimit(placedLimit)
        , m_strayLimit(strayLimit)
    {
    }

    // `key` was just filed; `placed` says whether it names an order of this
    // process. Answers the keys whose reports the store must now let go.
    std::vector<Json> filed(const Json& key, bool placed)
    {
        std::vector<Json> out;
        if (placed) {
            m_stray.erase(key);
            m_placed.set(key, true);
            evict(m_placed, m_placedLimit, out);
        } else if (!m_placed.contains(key)) {
            m_stray.set(key, true);
            evict(m_stray, m_strayLimit, out);
        }
        return out;
    }

    // `key` turned out to name an order of this process: what the store holds
    // of it moves to that tier (trimmed at the next filing).
    void promote(const Json& key)
    {
        if (m_stray.erase(key))
            m_placed.set(key, true);
    }

    // The store let `key` go by itself (a reader took its report).
    void forget(const Json& key)
    {
        m_placed.erase(key);
        m_stray.erase(key);
    }

    std::size_t size() const { return m_placed.size() + m_stray.size(); }

    void clear()
    {
        m_placed = {};
        m_stray = {};
    }

private:
    static void evict(InsertionOrderedMap<Json, bool>& tier, std::size_t limit, std::vector<Json>& out)
    {
        while (tier.size() > limit) {
            out.push_back(tier.entries().front().first);
            tier.pop_oldest();
        }
    }

    std::size_t m_placedLimit;
    std::size_t m_strayLimit;
    InsertionOrderedMap<Json, bool> m_placed;
    InsertionOrderedMap<Json, bool> m_stray;
};

} // namespace robo::brokerapi
