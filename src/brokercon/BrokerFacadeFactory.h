#pragma once

#include "brokerapi/facade/TradingFacade.h"

#include <memory>
#include <string>

namespace robo {

// The facade a run's session trades through: the broker named in
// "Servidores.ini", reached over verified TLS. Matches
// BrokerSession::FacadeFactory; sends nothing until the session logs in.
std::unique_ptr<TradingFacade> make_broker_facade(const std::string& email, const std::string& password);

} // namespace robo
