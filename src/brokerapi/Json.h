#pragma once

#include <nlohmann/json.hpp>

namespace robo::brokerapi {

// Frames keep the member order they were built or received in: the broker
// reads the order of envelope keys, and "candles-generated" is walked in order.
using Json = nlohmann::ordered_json;

// The JSON text the broker expects of a frame or a two-factor body: ", "
// between members, ": " after keys, every non-ASCII character as \uXXXX.
std::string py_json_dumps(const Json& value);

} // namespace robo::brokerapi
