#pragma once

#include "brokerapi/Expiration.h"

#include <cstdint>

namespace robo {

// The broker's clock names the expiry an order is sent with; the local clock,
// which the signals keep, names the one the signal asks for. When a broker
// clock run off far enough parts the two, these throw ExpiryMismatchError
// (TradingFacade.h) and the order must not be sent.

// The expiry the local clock chooses for an order of `duration` minutes sent
// now: the mark agreed_binary_expiry asks the broker's clock to offer, and the
// spot digital expiry whose minute agreed_digital_expiry names. The robot holds
// an order back when this has moved past its signal's expiry (it is late).
std::int64_t chosen_binary_expiry(int duration);
std::int64_t chosen_digital_expiry(int duration);

// The binary (or turbo) mark of an order of `duration` minutes placed at broker
// time `serverSeconds`: the local clock's choice, which the broker's clock
// must offer (agreed_expiration).
brokerapi::ExpirationChoice agreed_binary_expiry(double serverSeconds, int duration);

// The spot digital expiry (digital_spot_expiry) at broker time `serverSeconds`:
// for one minute as agreed_binary_expiry, otherwise the minute both clocks name.
std::int64_t agreed_digital_expiry(std::int64_t serverSeconds, int duration);

} // namespace robo
