/*
 * Computes an order's expiry from the local clock and from the broker's, and throws instead of
 * returning when the two disagree; one-minute digital orders take the binary path in both.
 */
#include "brokerapi/facade/AgreedExpiry.h"

#include "brokerapi/facade/DigitalInstrument.h"
#include "brokerapi/facade/TradingFacade.h"
#include "util/Clock.h"

#include <cmath>
#include <string>

namespace robo {

namespace {

[[noreturn]] void refuse(int duration)
{
    throw ExpiryMismatchError("order not sent: the broker's clock gives another expiry than " + std::to_string(duration)
        + " minutes from now");
}

} // namespace

std::int64_t chosen_binary_expiry(int duration)
{
    return brokerapi::get_expiration_time(std::trunc(Clock::instance().epoch_seconds()), duration).expiration;
}

std::int64_t chosen_digital_expiry(int duration)
{
    // Keep this branch matched with agreed_digital_expiry, or one-minute orders would be compared
    // across two different expiry rules.
    if (duration == 1) {
        return chosen_binary_expiry(1);
    }
    return digital_spot_expiry(static_cast<std::int64_t>(Clock::instance().epoch_seconds()), duration);
}

brokerapi::ExpirationChoice agreed_binary_expiry(double serverSeconds, int duration)
{
    const auto agreed = brokerapi::agreed_expiration(serverSeconds, Clock::instance().epoch_seconds(), duration);
    if (!agreed) {
        refuse(duration);
    }
    // refuse throws, so the optional holds a value here.
    return *agreed;
}

std::int64_t agreed_digital_expiry(std::int64_t serverSeconds, int duration)
{
    if (duration == 1) {
        return agreed_binary_expiry(static_cast<double>(serverSeconds), 1).expiration;
    }
    // Integer division compares minutes: 1230 against 1200 gives 20 twice and passes, while 1260
    // gives 21 and is refused.
    const std::int64_t byBroker = digital_spot_expiry(serverSeconds, duration);
    // The instrument names the minute only; the seconds kept may differ.
    if (byBroker / 60 != chosen_digital_expiry(duration) / 60) {
        refuse(duration);
    }
    return byBroker;
}

} // namespace robo
