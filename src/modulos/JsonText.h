#pragma once

#include "modulos/BrokerJson.h"

#include <string>

namespace robo {

// A broker value as the program writes it as text: integers in plain digits
// (60), floating-point numbers in their shortest form (60.0, 1e-05), texts
// unchanged, True/False, None for null.
std::string json_text(const BrokerJson& value);

} // namespace robo
