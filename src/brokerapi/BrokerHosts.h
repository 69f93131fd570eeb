#pragma once

#include <string>
#include <string_view>

namespace robo::brokerapi {

// The three broker hosts ("host" or "host:port"), each a setting of
// "Servidores.ini": corretora, autenticacao, eventos. No default points
// anywhere; an empty host is reported when it is first needed.
struct BrokerHosts
{
    std::string broker;
    std::string auth;
    std::string event;
    // Why a setting could not be used, naming its key; its host stays empty.
    // Empty when every setting was usable or missing.
    std::string refused = {};

    static BrokerHosts from_settings();

    // Why a needed host is empty: the refusal when there was one, otherwise
    // `unset`.
    std::string why_empty(std::string unset) const { return refused.empty() ? unset : refused; }
};

// One host setting read as "host" or "host:port": a value without a scheme is
// taken as it is written; of an https:// or wss:// URL, its host and port.
struct HostSetting
{
    std::string host;
    std::string refused; // set, and `host` empty, for a URL the broker cannot be reached by
};

// `key` names the setting in the refusal.
HostSetting read_host_setting(std::string_view key, std::string_view value);

} // namespace robo::brokerapi
