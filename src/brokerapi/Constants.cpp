/*
 * Keeps the asset table as an unchanging snapshot behind one shared pointer, with lookups in both
 * directions. Readers load the pointer atomically and scan what they got, while a refresh or reset
 * prepares another table and swaps it in, taking turns on a mutex so that no update is lost.
 */
#include "brokerapi/Constants.h"

#include "brokerapi/ConstantsData.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace robo::brokerapi {

namespace {

std::mutex g_refreshMutex; // refreshes one at a time; readers never lock

// Built from the built-in data on first use; the pointer must be touched only through the atomic
// functions.
std::shared_ptr<const ActivesTable>& current()
{
    static std::shared_ptr<const ActivesTable> table = std::make_shared<const ActivesTable>(data::kActives);
    return table;
}

} // namespace

std::shared_ptr<const ActivesTable> ACTIVES()
{
    return std::atomic_load(&current());
}

std::optional<std::int64_t> active_id(const std::string& name)
{
    // Holding the snapshot keeps it alive through the scan even if a refresh replaces it.
    auto table = ACTIVES();
    for (const auto& [key, id] : *table)
        if (key == name)
            return id;
    return std::nullopt;
}

std::optional<std::string> active_name(std::int64_t id)
{
    auto table = ACTIVES();
    for (const auto& [key, value] : *table)
        if (value == id)
            return key;
    return std::nullopt;
}

void refresh_actives(const ActivesTable& updates)
{
    std::lock_guard lock(g_refreshMutex);
    auto table = std::make_shared<ActivesTable>(*ACTIVES());
    // When a name occurs twice in the updates, the later id wins.
    for (const auto& update : updates) {
        auto found = std::find_if(
            table->begin(), table->end(), [&update](const auto& entry) { return entry.first == update.first; });
        if (found != table->end())
            found->second = update.second;
        else
            table->push_back(update);
    }
    std::stable_sort(table->begin(), table->end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::atomic_store(&current(), std::shared_ptr<const ActivesTable>(std::move(table)));
}

void reset_actives()
{
    std::lock_guard lock(g_refreshMutex);
    std::atomic_store(&current(), std::make_shared<const ActivesTable>(data::kActives));
}

const std::vector<std::string>& ACTIVE_DIGITAL_BINARY()
{
    return data::kActiveDigitalBinary;
}

const std::vector<std::string>& ACTIVES_MOEDA()
{
    return data::kActivesMoeda;
}

// Returns the very same list as ACTIVES_MOEDA().
const std::vector<std::string>& actives_select_2()
{
    return data::kActivesMoeda;
}

} // namespace robo::brokerapi
