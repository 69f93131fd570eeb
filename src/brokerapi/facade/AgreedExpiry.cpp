#include "brokerapi/facade/AgreedExpiry.h"

#include "brokerapi/facade/DigitalInstrument.h"
#include "brokerapi/facade/TradingFacade.h"
#include "util/Clock.h"

#include <string>

namespace robo {

namespace {

[[noreturn]] void refuse(int duration)
{
    throw ExpiryMismatchError("order not sent: the broker's clock gives another expiry than " + std::to_string(duration)
        + " minutes from now");
}

} // namespace

brokerapi::ExpirationChoice agreed_binary_expiry(double serverSeconds, int duration)
{
    const auto agreed = brokerapi::agreed_expiration(serverSeconds, Clock::instance().epoch_seconds(), duration);
    if (!agreed) {
        refuse(duration);
    }
    return *agreed;
}

std::int64_t agreed_digital_expiry(std::int64_t serverSeconds, int duration)
{
    if (duration == 1) {
        return agreed_binary_expiry(static_cast<double>(serverSeconds), 1).expiration;
    }
    const std::int64_t byBroker = digital_spot_expiry(serverSeconds, duration);
    const auto local = static_cast<std::int64_t>(Clock::instance().epoch_seconds());
    // The instrument names the minute only; the seconds kept may differ.
    if (byBroker / 60 != digital_spot_expiry(local, duration) / 60) {
        refuse(duration);
    }
    return byBroker;
}

} // namespace robo
