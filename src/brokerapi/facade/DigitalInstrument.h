#pragma once

#include <cstdint>
#include <string>

namespace robo {

// "do" + asset + expiry minute in UTC (YYYYMMDDHHMM) + "PT" + minutes + "M" + side + "SPT".
std::string digital_instrument_id(const std::string& active, std::int64_t expiry, int duration, char side);

// Expiry of a spot digital option placed at broker time `serverSeconds`: the broker's
// own mark for one minute; otherwise the first local minute divisible by `duration` at
// least 90 s ahead (seconds kept). Throws FacadeError for a duration below one.
std::int64_t digital_spot_expiry(std::int64_t serverSeconds, int duration);

} // namespace robo
