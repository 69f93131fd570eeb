#pragma once

#include <stdexcept>
#include <string>

namespace robo {

// The entry of `key` in `map`. A missing key throws std::out_of_range whose
// text is the key in quotes ('EURUSD'), the way the error files have always
// named a missing asset or option type.
template <typename Map> const typename Map::mapped_type& named_entry(const Map& map, const std::string& key)
{
    const auto found = map.find(key);
    if (found == map.end()) {
        throw std::out_of_range("'" + key + "'");
    }
    return found->second;
}

} // namespace robo
