#pragma once

#include "brokerapi/Json.h"

#include <string>

namespace robo::brokerapi {

// {"name": N, "msg": M, "request_id": R} exactly, in that order.
std::string broker_frame_text(const std::string& name, const Json& msg, const Json& request_id);

} // namespace robo::brokerapi
