/*
 * Reads single candles by position and keeps candle histories by request id. A requester marks its
 * id as pending, the answer replaces the mark, and the requester polls with get. One mutex guards
 * the map, and readers get copies, so they can work on them without the lock.
 */
#include "brokerapi/ws/objects/Candles.h"

#include <stdexcept>

namespace robo::brokerapi {

const Json& Candle::element(std::size_t position) const
{
    // The library's own range error is not a std::out_of_range, so callers
    // that treat a short candle as a lookup failure would miss it.
    if (!m_data.is_array() || position >= m_data.size())
        throw std::out_of_range("candle has no value at position " + std::to_string(position));
    // Refers into this candle's own data, so it is valid only while the candle lives.
    return m_data[position];
}

std::optional<std::string> Candle::candle_type() const
{
    // The positions are read before the types are checked, so a candle that is too short raises
    // std::out_of_range, not std::invalid_argument.
    const Json& open = candle_open();
    const Json& close = candle_close();
    if (!open.is_number() || !close.is_number())
        throw std::invalid_argument("candle open and close must be numbers");
    const double o = open.get<double>();
    const double c = close.get<double>();
    if (o < c)
        return "green";
    if (o > c)
        return "red";
    return std::nullopt;
}

Candles::Candles()
    : Base("candles")
{
}

// Call this before the request is sent: it overwrites whatever the id holds, and store_awaited
// drops an answer that finds no entry.
void Candles::mark_pending(const std::string& request_id)
{
    std::lock_guard lock(m_mutex);
    m_data[request_id] = nullptr;
}

void Candles::store(const std::string& request_id, Json candles)
{
    std::lock_guard lock(m_mutex);
    m_data[request_id] = std::move(candles);
}

// Lookup and write share one lock, so the entry cannot vanish in between. The entry stays
// afterwards, so a second answer under the same id replaces the first.
bool Candles::store_awaited(const std::string& request_id, Json candles)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_data.find(request_id);
    if (it == m_data.end())
        return false;
    it->second = std::move(candles);
    return true;
}

std::optional<Json> Candles::get(const std::string& request_id) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_data.find(request_id);
    if (it == m_data.end())
        return std::nullopt;
    return it->second;
}

std::map<std::string, Json> Candles::candles_data() const
{
    std::lock_guard lock(m_mutex);
    return m_data;
}

// Replaces pending marks as well: an id absent from the new map is no longer awaited.
void Candles::set_candles_data(std::map<std::string, Json> data)
{
    std::lock_guard lock(m_mutex);
    m_data = std::move(data);
}

} // namespace robo::brokerapi
