#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace robo::brokerapi {

// Asset name -> broker's active id, in table order (ids ascending).
using ActivesTable = std::vector<std::pair<std::string, std::int64_t>>;

// The current ACTIVES table. A refresh publishes a new table in one step, so
// a reader holding this snapshot never sees a half-changed table.
std::shared_ptr<const ActivesTable> ACTIVES();
// Exact, case-sensitive; nullopt when absent (there is no default id).
std::optional<std::int64_t> active_id(const std::string& name);
// The first name in table order that carries `id`; nullopt when none does.
std::optional<std::string> active_name(std::int64_t id);
// Inserts or overwrites entries, then orders the table by id (stable: equal
// ids keep their relative order) and publishes it.
void refresh_actives(const ActivesTable& updates);
// Back to the built-in table (tests).
void reset_actives();

const std::vector<std::string>& ACTIVE_DIGITAL_BINARY();
const std::vector<std::string>& ACTIVES_MOEDA();
const std::vector<std::string>& actives_select_2();

} // namespace robo::brokerapi
