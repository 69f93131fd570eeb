/*
 * Keeps the entries in a list, oldest first, and a sorted map from each key to its list node, so
 * lookups need not walk the list. Both must always hold the same keys, so whatever adds or removes
 * an entry changes the two together. List iterators stay valid while other entries come and go,
 * which lets the map store them.
 */
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <utility>

namespace robo::brokerapi {

// A map that remembers the order of first insertion, so the oldest entry can
// be dropped; rewriting a key keeps its place.
template <typename Key, typename Value> class InsertionOrderedMap
{
public:
    std::size_t size() const { return m_order.size(); }
    bool empty() const { return m_order.empty(); }
    bool contains(const Key& key) const { return m_index.count(key) != 0; }

    void set(const Key& key, Value value)
    {
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            found->second->second = std::move(value);
            return;
        }
        // The node is made first because the index stores its iterator.
        m_order.emplace_back(key, std::move(value));
        m_index.emplace(key, std::prev(m_order.end()));
    }

    std::optional<Value> get(const Key& key) const
    {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return std::nullopt;
        return found->second->second;
    }

    bool erase(const Key& key)
    {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return false;
        m_order.erase(found->second);
        m_index.erase(found);
        return true;
    }

    void pop_oldest()
    {
        if (m_order.empty())
            return;
        // The index goes first: the key passed here lives in the front node, which pop_front
        // destroys.
        m_index.erase(m_order.front().first);
        m_order.pop_front();
    }

    const std::list<std::pair<Key, Value>>& entries() const { return m_order; }

private:
    using Entries = std::list<std::pair<Key, Value>>;
    Entries m_order;
    std::map<Key, typename Entries::iterator> m_index;
};

} // namespace robo::brokerapi
