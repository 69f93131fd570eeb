/*
 * Keeps the slots in a deque and their positions in a hash index, which lookups go through and a
 * new key extends.
 */
#include "globais/SignalSchedule.h"

namespace robo {

const SignalSchedule::Slot* SignalSchedule::find(std::string_view key) const
{
    const auto it = m_positions.find(key);
    return it == m_positions.end() ? nullptr : &m_slots[it->second].second;
}

SignalSchedule::Slot* SignalSchedule::find(std::string_view key)
{
    return const_cast<Slot*>(std::as_const(*this).find(key));
}

SignalSchedule::Slot& SignalSchedule::operator[](std::string_view key)
{
    if (Slot* existing = find(key)) {
        return *existing;
    }
    Entry& opened = m_slots.emplace_back(std::string(key), Slot {});
    // If indexing throws, the new slot is taken out again; otherwise a walk would meet a slot that
    // find cannot see.
    try {
        m_positions.emplace(opened.first, m_slots.size() - 1);
    } catch (...) {
        m_slots.pop_back();
        throw;
    }
    return opened.second;
}

} // namespace robo
