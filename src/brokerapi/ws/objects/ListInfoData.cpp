/*
 * Keeps the latest result per option id in a sorted map of limited size, guarded by one mutex.
 * Readers get copies, so later updates do not change what they hold.
 */
#include "brokerapi/ws/objects/ListInfoData.h"

#include "brokerapi/ws/channels/PyConvert.h"

namespace robo::brokerapi {

ListInfoData::ListInfoData()
    : Base("listInfoData")
{
}

void ListInfoData::set(const Json& win, const Json& game_state, const Json& id_number)
{
    Json entry = Json::object();
    entry["win"] = win;
    entry["game_state"] = game_state;
    std::lock_guard lock(m_mutex);
    // Updating a known id does not grow the map. With 5000 entries, a new id makes 5001 and the
    // lowest is erased, which is the new one if it sorts first.
    m_entries.insert_or_assign(id_number, std::move(entry));
    // Pushed for every option of the account: the lowest ids, the oldest, go first.
    while (m_entries.size() > kEntryLimit)
        m_entries.erase(m_entries.begin());
}

Json ListInfoData::get(const Json& id_number) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(id_number);
    if (it == m_entries.end())
        throw KeyNotFoundError(py_str(id_number));
    return it->second;
}

void ListInfoData::remove(const Json& id_number)
{
    std::lock_guard lock(m_mutex);
    // erase returns the number of entries removed, so 0 means the id was unknown.
    if (m_entries.erase(id_number) == 0)
        throw KeyNotFoundError(py_str(id_number));
}

std::map<Json, Json> ListInfoData::listinfodata_dict() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

} // namespace robo::brokerapi
