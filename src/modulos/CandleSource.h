#pragma once

#include "modulos/BrokerJson.h"

#include <string>

namespace robo {

// The one facade operation the candle-based trend filters need. The broker
// facade implements it; tests give fixed candle series.
class CandleSource
{
public:
    virtual ~CandleSource() = default;

    // `count` candles of `interval` seconds ending at `endtime` (POSIX seconds),
    // oldest first: a list of maps with numbers under open, close, max, min and
    // volume. Blocks until the broker answered; fails by throwing.
    virtual BrokerJson get_candles(const std::string& active, int interval, int count, double endtime) = 0;
};

} // namespace robo
