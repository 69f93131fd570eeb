#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The broker's country ids, by the code the leader board speaks of.
namespace robo::brokerapi::Country {

using CountryTable = std::vector<std::pair<std::string, std::int64_t>>;

// "Worldwide" and the two-letter codes, in table order (ids ascending).
const CountryTable& ID();
// Exact code; nullopt when absent (there is no default id).
std::optional<std::int64_t> id_of(const std::string& code);

} // namespace robo::brokerapi::Country
