/*
 * Builds the broker's facade from the login data and hands its ownership to the caller.
 */
#include "brokercon/BrokerFacadeFactory.h"

#include "brokerapi/facade/BrokerFacade.h"

namespace robo {

std::unique_ptr<TradingFacade> make_broker_facade(const std::string& email, const std::string& password)
{
    return std::make_unique<BrokerFacade>(email, password);
}

} // namespace robo
