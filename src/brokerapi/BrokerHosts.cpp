#include "brokerapi/BrokerHosts.h"

#include "util/ServerSettings.h"

namespace robo::brokerapi {

BrokerHosts BrokerHosts::from_settings()
{
    return {server_setting("corretora").value_or(""), server_setting("autenticacao").value_or(""),
            server_setting("eventos").value_or("")};
}

} // namespace robo::brokerapi
