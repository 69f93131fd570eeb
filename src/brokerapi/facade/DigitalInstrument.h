#pragma once

#include "brokerapi/facade/TradingFacade.h"

#include <cstdint>
#include <optional>
#include <string>

namespace robo {

// "do" + asset + expiry minute in UTC (YYYYMMDDHHMM) + "PT" + minutes + "M" + side + "SPT".
std::string digital_instrument_id(const std::string& active, std::int64_t expiry, int duration, char side);

// Expiry of a spot digital option placed at broker time `serverSeconds`: the broker's
// own mark for one minute; otherwise the first local minute divisible by `duration` at
// least 90 s ahead (seconds kept). Throws FacadeError for a duration below one.
std::int64_t digital_spot_expiry(std::int64_t serverSeconds, int duration);

// What a digital position report says: still open, or closed with its net profit
// (by its close reason). Throws FacadeError when a closed report lacks its money.
DigitalWinResult digital_result_of(const FacadeJson& position);

// The parts of a digital instrument id; empty when `id` is not one.
struct DigitalInstrument
{
    std::string active;
    std::int64_t expiry = 0; // seconds since the epoch
    int duration = 0; // minutes
    char side = 0; // 'C' or 'P'
};
std::optional<DigitalInstrument> parse_digital_instrument(const std::string& id);

} // namespace robo
