#pragma once

#include "util/NestedDict.h"

#include <map>
#include <string>

namespace robo {

// Option type ("digital", "turbo", "binary") -> asset -> payout ratio.
using PayoutCache = std::map<std::string, std::map<std::string, double>>;
// Asset -> "turbo"/"binary" -> payout ratio, as the facade's all-profits query gives it.
using ProfitCache = nested_dict<double, std::string, std::string>;
// Option type -> asset -> "open" -> flag, as the facade's open-time query gives it.
using OpenTimeCache = nested_dict<bool, std::string, std::string, std::string>;

} // namespace robo
