#pragma once

#include "globais/SignalRecord.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace robo {

// Slot key ("%H:%M:%S %d/%m/%Y", seconds 00) -> the records due in that
// minute. Slots keep their creation order, records their filing order. Guarded
// by the robot state's lock, like the fields of the records it holds.
//
// An MT4 list can open a slot for every line and is merged again on each
// append, so a slot is found through a hash index, not by walking the slots.
// Slots are never removed, only the whole schedule is replaced, and they sit
// in a deque: a slot found stays where it is while later slots are opened.
class SignalSchedule
{
public:
    using Slot = std::vector<SignalRecordPtr>;
    using Entry = std::pair<std::string, Slot>;

    const Slot* find(std::string_view key) const;
    Slot* find(std::string_view key);

    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // A new key opens its slot at the end; an existing one keeps its place.
    Slot& operator[](std::string_view key);

    void insert_or_assign(std::string_view key, Slot records) { (*this)[key] = std::move(records); }

    std::size_t size() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }

    auto begin() const { return m_slots.begin(); }
    auto end() const { return m_slots.end(); }

private:
    struct KeyHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view> {}(key); }
    };

    std::deque<Entry> m_slots;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> m_positions;
};

} // namespace robo
