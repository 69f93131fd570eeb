#pragma once

#include "config_models/ConfigValue.h"
#include "config_models/OrderedMap.h"

namespace robo {

// Option name -> value, in insertion order.
using ConfigSection = OrderedMap<ConfigValue>;

// Section name (lower case, as "gerenciamento") -> its options, in insertion order.
using ConfigRecord = OrderedMap<ConfigSection>;

} // namespace robo
