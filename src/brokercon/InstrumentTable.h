#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace robo {

// Margin-tradable asset name -> instrument type ("forex", "cfd", "crypto"),
// in table order. Generated from tools/instrument_types.
const std::vector<std::pair<std::string_view, std::string_view>>& instrument_table();

} // namespace robo
