#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace robo::sim {

struct SimAsset
{
    std::int64_t id = 0;
    std::string name;
    int binary_payout = 80; // percent; the broker reports 100 - payout as "commission"
    int turbo_payout = 80;
    int digital_payout = 80;
    bool open = true;
};

// The tradable assets with their payouts and open state, seeded so that a run is repeatable.
class SimMarket
{
public:
    explicit SimMarket(std::uint64_t seed);

    std::vector<SimAsset> assets() const;
    bool set_payout(const std::string& name, int binary, int turbo, int digital);
    bool set_open(const std::string& name, bool open);

    // Answers of the initialisation requests; `nowSeconds` anchors the trading schedules.
    nlohmann::json init_all_result() const; // "api_option_init_all_result"
    nlohmann::json initialization_data() const; // "initialization-data"
    nlohmann::json underlying_list(double nowSeconds) const; // "underlying-list"

private:
    nlohmann::json option_tables() const;

    mutable std::mutex m_mutex;
    std::vector<SimAsset> m_assets;
};

} // namespace robo::sim
