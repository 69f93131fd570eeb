#pragma once

#include "modulos/BrokerJson.h"

#include <string>
#include <vector>

namespace robo {

// What the broker-indicator trend filter needs from the broker.
class TechnicalIndicatorSource
{
public:
    virtual ~TechnicalIndicatorSource() = default;

    // The broker's indicator items of one asset (maps with name, candle_size,
    // action, value, group), or {"code": "no_technical_indicator_available",
    // "message": ...} when it has none. Throws for an asset it cannot request.
    virtual BrokerJson get_technical_indicators(const std::string& active) = 0;

    // The assets a full indicator update walks, in the broker's order, without
    // those it cannot request (a full update would otherwise end at the first).
    virtual std::vector<std::string> full_update_assets() = 0;
};

} // namespace robo
