#pragma once

#include <nlohmann/ordered_map.hpp>

#include <string>

namespace robo {

// The instrument type of each margin-tradable asset. Every object holds its
// own copy of the fixed table, in table order.
class instruments
{
public:
    instruments();

    // Exact, case-sensitive lookup; throws std::out_of_range for a name the
    // table does not hold.
    const std::string& active_type(const std::string& active) const;

    nlohmann::ordered_map<std::string, std::string> instrument;
};

} // namespace robo
