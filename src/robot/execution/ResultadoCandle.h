#pragma once

#include "brokerapi/facade/TradingFacade.h"
#include "robot/execution/SignalJob.h"
#include "util/Number.h"

#include <optional>

namespace robo::execution {

// The result by candle rate: the profit read from the close of the first
// one-second candle that starts at the expiry less the result delay, and the
// close compared. No profit when none could be read by 2 seconds past the
// expiry; the caller then asks the broker.
struct CandleResult
{
    std::optional<Number> lucro;
    std::optional<double> txclose;
};

CandleResult resultado_candle(
    SignalJob& job, const Number& valorent, std::optional<double> taxa, const FacadeJson& id_number);

} // namespace robo::execution
