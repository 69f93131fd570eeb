#pragma once

#include "brokerapi/Json.h"
#include "brokerapi/ws/objects/Base.h"

#include <mutex>
#include <optional>
#include <utility>

namespace robo::brokerapi {

// The latest bet-info answer. Flag and body are stored in one step, so a
// reader that sees the flag set reads the body of that same answer.
class Game_betinfo_data final : public objects::Base
{
public:
    Game_betinfo_data() = default;

    std::optional<Json> isSuccessful() const;
    void set_isSuccessful(std::optional<Json> flag);
    Json dict() const;
    void set_dict(Json body);

    void store_answer(Json flag, Json body);
    // Flag and body read together.
    std::pair<std::optional<Json>, Json> snapshot() const;

private:
    mutable std::mutex m_mutex;
    std::optional<Json> m_isSuccessful;
    Json m_dict = Json::object();
};

} // namespace robo::brokerapi
