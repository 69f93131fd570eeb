#pragma once

#include "modulos/BrokerJson.h"

#include <string>

namespace robo {

// The facade operation the broker-indicator trend filter needs.
class TechnicalIndicatorSource
{
public:
    virtual ~TechnicalIndicatorSource() = default;

    // The broker's indicator items of one asset (maps with name, candle_size,
    // action, value, group), or {"code": "no_technical_indicator_available",
    // "message": ...} when it has none. Throws for an asset it cannot request.
    virtual BrokerJson get_technical_indicators(const std::string& active) = 0;
};

} // namespace robo
