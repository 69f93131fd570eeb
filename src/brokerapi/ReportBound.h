#pragma once

#include "brokerapi/InsertionOrderedMap.h"
#include "brokerapi/Json.h"

#include <cstddef>
#include <vector>

namespace robo::brokerapi {

// The keys one store of pushed reports holds, in two tiers with a bound each:
// reports on the orders this process placed, and the others (another device's
// orders, or a broker's noise). A tier is bounded both in keys and in the bytes
// the store holds under them, since the broker chooses how long a report is.
// Each tier lets its oldest key go first, so a stream of reports on unknown
// orders never pushes out one on a placed order.
class ReportBound
{
public:
    struct Limits
    {
        std::size_t keys;
        std::size_t bytes;
    };
    ReportBound(Limits placed, Limits stray)
        : m_placed(placed)
        , m_stray(stray)
    {
    }

    // `key` was just filed, and the store now holds `bytes` under it (see
    // json_bytes); `placed` says whether it names an order of this process.
    // Answers the keys whose reports the store must now let go: the key just
    // filed alone when it passes its tier's bytes by itself.
    std::vector<Json> filed(const Json& key, bool placed, std::size_t bytes)
    {
        std::vector<Json> out;
        if (placed)
            m_stray.erase(key);
        Tier& tier = placed || m_placed.keys.contains(key) ? m_placed : m_stray;
        tier.set(key, bytes);
        tier.evict(key, out);
        return out;
    }

    // `key` turned out to name an order of this process: what the store holds
    // of it moves to that tier (trimmed at the next filing).
    void promote(const Json& key)
    {
        if (const auto bytes = m_stray.keys.get(key)) {
            m_stray.erase(key);
            m_placed.set(key, *bytes);
        }
    }

    // The store let `key` go by itself (a reader took its report).
    void forget(const Json& key)
    {
        m_placed.erase(key);
        m_stray.erase(key);
    }

    std::size_t size() const { return m_placed.keys.size() + m_stray.keys.size(); }
    std::size_t bytes() const { return m_placed.bytes + m_stray.bytes; }

    void clear()
    {
        m_placed = Tier(m_placed.limits);
        m_stray = Tier(m_stray.limits);
    }

private:
    struct Tier
    {
        explicit Tier(Limits bound)
            : limits(bound)
        {
        }
        Limits limits;
        InsertionOrderedMap<Json, std::size_t> keys; // key -> bytes held under it
        std::size_t bytes = 0;

        void set(const Json& key, std::size_t held) // a key filed again keeps its place
        {
            if (const auto before = keys.get(key))
                bytes -= *before;
            keys.set(key, held);
            bytes += held;
        }
        void erase(const Json& key)
        {
            if (const auto held = keys.get(key)) {
                bytes -= *held;
                keys.erase(key);
            }
        }
        // A report longer than the tier holds goes alone; else the oldest go
        // until the tier is within its bounds.
        void evict(const Json& filed, std::vector<Json>& out)
        {
            if (const auto held = keys.get(filed); held && *held > limits.bytes) {
                out.push_back(filed);
                erase(filed);
                return;
            }
            while (!keys.empty() && (keys.size() > limits.keys || bytes > limits.bytes)) {
                const auto& [oldest, held] = keys.entries().front();
                out.push_back(oldest);
                bytes -= held;
                keys.pop_oldest();
            }
        }
    };

    Tier m_placed;
    Tier m_stray;
};

} // namespace robo::brokerapi
