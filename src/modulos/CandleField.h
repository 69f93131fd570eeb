#pragma once

#include "modulos/BrokerJson.h"

#include <string_view>

namespace robo {

// A numeric field of one candle record; a candle that is not a map, lacks the
// field or holds something else than a number makes it throw.
double candle_field(const BrokerJson& candle, std::string_view key);

// The candle list of an answer; anything but a list makes it throw.
const BrokerJson& candle_list(const BrokerJson& answer);

} // namespace robo
