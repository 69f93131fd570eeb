#pragma once

#include "brokerapi/Json.h"
#include "brokerapi/ws/objects/Base.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace robo::brokerapi {

// Raised when an option id has no entry; a win check counts it as "not yet".
class KeyNotFoundError : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

// Latest win value and game state per option id. Ids are kept as the broker
// sent them: the number 123 and the text "123" are different keys.
class ListInfoData final : public objects::Base
{
public:
    ListInfoData();

    // Stores a fresh {"win", "game_state"} map, so a map handed out earlier
    // keeps its pair of values.
    void set(const Json& win, const Json& game_state, const Json& id_number);
    Json get(const Json& id_number) const;
    void remove(const Json& id_number);

    std::map<Json, Json> listinfodata_dict() const;

    static constexpr std::size_t kEntryLimit = 5000;

private:
    mutable std::mutex m_mutex;
    std::map<Json, Json> m_entries;
};

} // namespace robo::brokerapi
