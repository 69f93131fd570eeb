#pragma once

#include "brokerapi/facade/TradingFacade.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace robo {

class BrokerSession;

// What a signal worker asks of the broker beyond the session's own calls:
// the live one-second candles of the result by rate, a digital order's
// position, and the broker's smallest order amount.
class BrokerExtras
{
public:
    virtual ~BrokerExtras() = default;

    // Live candles of `size` seconds, at most `buffer` kept. Streams are shared
    // between workers: each start must be matched by one stop, and only the
    // last stop of an asset ends its stream.
    virtual void start_candles_stream(const std::string& par, int size, int buffer) = 0;
    virtual void stop_candles_stream(const std::string& par, int size) = 0;
    // A consistent copy of the live candles: start second -> candle record.
    virtual std::map<std::int64_t, FacadeJson> get_realtime_candles(const std::string& par, int size) = 0;
    virtual FacadeJson get_digital_position(std::int64_t id_number) = 0;
    virtual int minimum_amount() = 0;
};

// The extras of the session's own trading facade, whichever it is.
std::shared_ptr<BrokerExtras> extras_of(std::shared_ptr<BrokerSession> session);

} // namespace robo
