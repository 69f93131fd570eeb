#pragma once

#include <cstdint>

namespace robo::brokerapi {

// Request ids that a channel makes for itself. Drawn from one process-wide
// counter rather than from the clock, so two requests never share an id and a
// kept reply slot never hands one caller another caller's answer.
std::int64_t next_request_id();

} // namespace robo::brokerapi
