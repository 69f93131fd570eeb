/*
 * Holds a fixed list of assets whose payouts are drawn from a seed, and builds the JSON answers
 * that describe them. The setters change an asset under the mutex, and the answers are built
 * afresh from the list on each call, so a change shows in the next one.
 */
#include "brokersim/SimMarket.h"

#include <algorithm>
#include <random>
#include <string>
#include <utility>

namespace robo::sim {

namespace {

// Ids as the client's asset table knows them.
const std::pair<std::int64_t, const char*> kDefaultAssets[] = {
    { 1, "EURUSD" },
    { 2, "EURGBP" },
    { 3, "GBPJPY" },
    { 4, "EURJPY" },
    { 5, "GBPUSD" },
    { 6, "USDJPY" },
    { 7, "AUDCAD" },
    { 8, "NZDUSD" },
    { 72, "USDCHF" },
    { 76, "EURUSD-OTC" },
    { 77, "EURGBP-OTC" },
    { 78, "USDCHF-OTC" },
    { 79, "EURJPY-OTC" },
    { 80, "NZDUSD-OTC" },
    { 81, "GBPUSD-OTC" },
    { 84, "GBPJPY-OTC" },
    { 85, "USDJPY-OTC" },
    { 86, "AUDCAD-OTC" },
    { 99, "AUDUSD" },
    { 100, "USDCAD" },
};

// Seconds a trading interval reaches before and after the time asked for.
constexpr double kScheduleBefore = 3600.0;
constexpr double kScheduleAfter = 24.0 * 3600.0;

} // namespace

SimMarket::SimMarket(std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    // The remainder is 0 to 20, so payouts run from 70 to 90 percent.
    auto payout = [&] { return 70 + static_cast<int>(random() % 21); };
    // Each asset takes three draws in table order, so adding or moving an entry changes the
    // payouts of those after it for the same seed.
    for (const auto& [id, name] : kDefaultAssets) {
        SimAsset asset;
        asset.id = id;
        asset.name = name;
        asset.binary_payout = payout();
        asset.turbo_payout = payout();
        asset.digital_payout = payout();
        m_assets.push_back(std::move(asset));
    }
}

std::vector<SimAsset> SimMarket::assets() const
{
    std::lock_guard lock(m_mutex);
    return m_assets;
}

// Finds the asset by its exact name and stores the values unchecked; an unknown name changes
// nothing and returns false.
bool SimMarket::set_payout(const std::string& name, int binary, int turbo, int digital)
{
    std::lock_guard lock(m_mutex);
    for (auto& a : m_assets) {
        if (a.name == name) {
            a.binary_payout = binary;
            a.turbo_payout = turbo;
            a.digital_payout = digital;
            return true;
        }
    }
    return false;
}

bool SimMarket::set_open(const std::string& name, bool open)
{
    std::lock_guard lock(m_mutex);
    for (auto& a : m_assets) {
        if (a.name == name) {
            a.open = open;
            return true;
        }
    }
    return false;
}

nlohmann::json SimMarket::option_tables() const
{
    // The lambda reads m_assets, so it may only be called once the lock below is taken. A payout
    // of 85 is written as a commission of 15, and a closed asset stays enabled but is marked
    // suspended.
    auto table = [&](auto payoutOf) {
        nlohmann::json actives = nlohmann::json::object();
        for (const auto& a : m_assets) {
            actives[std::to_string(a.id)] = {
                { "id", a.id },
                { "name", "front." + a.name },
                { "enabled", true },
                { "is_suspended", !a.open },
                { "option", { { "profit", { { "commission", 100 - payoutOf(a) } } } } },
            };
        }
        return nlohmann::json { { "actives", actives } };
    };
    // One lock spans both tables, so they show the same state. Callers must not already hold the
    // mutex.
    std::lock_guard lock(m_mutex);
    return {
        { "binary", table([](const SimAsset& a) { return a.binary_payout; }) },
        { "turbo", table([](const SimAsset& a) { return a.turbo_payout; }) },
    };
}

nlohmann::json SimMarket::init_all_result() const
{
    return { { "isSuccessful", true }, { "result", option_tables() } };
}

nlohmann::json SimMarket::initialization_data() const
{
    return option_tables();
}

nlohmann::json SimMarket::underlying_list(double nowSeconds) const
{
    nlohmann::json list = nlohmann::json::array();
    std::lock_guard lock(m_mutex);
    for (const auto& a : m_assets) {
        // A closed asset shows only an interval that has already ended.
        const double open = a.open ? nowSeconds - kScheduleBefore : nowSeconds - 2 * kScheduleBefore;
        // With nowSeconds at 100000, an open asset gets 96400 to 186400 and a closed one 92800 to
        // 96400.
        const double close = a.open ? nowSeconds + kScheduleAfter : nowSeconds - kScheduleBefore;
        list.push_back({
            { "active_id", a.id },
            { "name", a.name },
            { "underlying", a.name },
            { "schedule",
                nlohmann::json::array({ { { "open", static_cast<std::int64_t>(open) },
                    { "close", static_cast<std::int64_t>(close) } } }) },
        });
    }
    // Digital payouts are not part of this answer; they are read through assets().
    return { { "type", "digital-option" }, { "underlying", list } };
}

} // namespace robo::sim
