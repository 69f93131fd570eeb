/*
 * Reduces each of the three broker host settings to a bare host or host:port, or to a reason for
 * refusing it. BrokerHosts::from_settings() passes every value through read_host_setting(), which
 * turns down plain http and ws, and joins the refusals into one text.
 */
#include "brokerapi/BrokerHosts.h"

#include "util/ServerSettings.h"
#include "util/Text.h"

namespace robo::brokerapi {

namespace {

constexpr std::string_view kSchemeEnd = "://";

} // namespace

HostSetting read_host_setting(std::string_view key, std::string_view value)
{
    const auto schemeEnd = value.find(kSchemeEnd);
    if (schemeEnd == std::string_view::npos) {
        // A port that is no number would reach the resolver as a service name.
        if (std::string bad = port_refusal(key, value); !bad.empty()) {
            return { {}, std::move(bad) };
        }
        return { std::string(value), {} };
    }
    const std::string where = "Servidores.ini, chave " + std::string(key) + ": ";
    // Lowercased so that a scheme written in capitals is recognised as well.
    const std::string scheme = to_lower(value.substr(0, schemeEnd));
    if (scheme == "http" || scheme == "ws") {
        return { {}, where + "endereço sem TLS recusado; a corretora só é acessada por https." };
    }
    // The authority: what lies between the scheme and the path, less any user part.
    std::string_view authority = value.substr(schemeEnd + kSchemeEnd.size());
    // For example, user@host:8443/api is cut to user@host:8443 here and to host:8443 below;
    // without a path the whole rest stays.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    // A leading colon means a port with no host before it.
    if ((scheme != "https" && scheme != "wss") || authority.empty() || authority.front() == ':') {
        return { {}, where + "endereço inválido; use host, host:porta ou https://host." };
    }
    if (std::string bad = port_refusal(key, authority); !bad.empty()) {
        return { {}, std::move(bad) };
    }
    return { std::string(authority), {} };
}

BrokerHosts BrokerHosts::from_settings()
{
    BrokerHosts hosts;
    const std::pair<const char*, std::string*> settings[]
        = { { "corretora", &hosts.broker }, { "autenticacao", &hosts.auth }, { "eventos", &hosts.event } };
    for (const auto& [key, host] : settings) {
        // A missing setting is read as an empty value, not as an error of its own.
        HostSetting read = read_host_setting(key, server_setting(key).value_or(""));
        *host = std::move(read.host);
        if (!read.refused.empty()) {
            hosts.refused += (hosts.refused.empty() ? "" : " ") + read.refused;
        }
    }
    return hosts;
}

} // namespace robo::brokerapi
