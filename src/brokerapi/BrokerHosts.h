#pragma once

#include <optional>
#include <string>

namespace robo::brokerapi {

// The three broker hosts ("host" or "host:port"), each a setting of
// "Servidores.ini": corretora, autenticacao, eventos. No default points
// anywhere; an empty host is reported when it is first needed.
struct BrokerHosts
{
    std::string broker;
    std::string auth;
    std::string event;

    static BrokerHosts from_settings();
};

} // namespace robo::brokerapi
