/*
 * Guards one flag and one body with a mutex and returns copies. Separate reads of the two may
 * straddle a new answer, so use snapshot when they must match.
 */
#include "brokerapi/ws/objects/Game_betinfo_data.h"

namespace robo::brokerapi {

std::optional<Json> Game_betinfo_data::isSuccessful() const
{
    std::lock_guard lock(m_mutex);
    return m_isSuccessful;
}

// Leaves the body as it was; passing nullopt clears only the flag.
void Game_betinfo_data::set_isSuccessful(std::optional<Json> flag)
{
    std::lock_guard lock(m_mutex);
    m_isSuccessful = std::move(flag);
}

Json Game_betinfo_data::dict() const
{
    std::lock_guard lock(m_mutex);
    return m_dict;
}

void Game_betinfo_data::set_dict(Json body)
{
    std::lock_guard lock(m_mutex);
    m_dict = std::move(body);
}

void Game_betinfo_data::store_answer(Json flag, Json body)
{
    std::lock_guard lock(m_mutex);
    m_isSuccessful = std::move(flag);
    m_dict = std::move(body);
}

std::pair<std::optional<Json>, Json> Game_betinfo_data::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return { m_isSuccessful, m_dict };
}

} // namespace robo::brokerapi
