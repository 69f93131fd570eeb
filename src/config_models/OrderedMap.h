#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace robo {

// A small map from text to V that keeps the order in which keys were first
// inserted. Sections and options of the configuration are listed to the user
// and written to "Config.ini" in that order, and there are only a few dozen of
// them, so a vector with linear lookup is the simplest fit.
template <typename V> class OrderedMap
{
public:
    using Entry = std::pair<std::string, V>;

    const V* find(std::string_view key) const
    {
        const auto it = locate(key);
        return it == m_entries.end() ? nullptr : &it->second;
    }

    V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }

    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // A new key goes to the end; an existing one keeps its place.
    V& operator[](std::string_view key)
    {
        if (V* existing = find(key)) {
            return *existing;
        }
        return m_entries.emplace_back(std::string(key), V {}).second;
    }

    void insert_or_assign(std::string_view key, V value) { (*this)[key] = std::move(value); }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    friend bool operator==(const OrderedMap&, const OrderedMap&) = default;

private:
    typename std::vector<Entry>::const_iterator locate(std::string_view key) const
    {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
    }

    std::vector<Entry> m_entries;
};

} // namespace robo
