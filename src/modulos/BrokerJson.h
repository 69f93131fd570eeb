#pragma once

#include <nlohmann/json.hpp>

namespace robo {

// Broker answers as the facade hands them on (key order kept).
using BrokerJson = nlohmann::ordered_json;

} // namespace robo
