#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace robo {

// Host names and outside URLs are settings, kept apart from "Config.ini" in
// "Servidores.ini" in the working directory, section [SERVIDORES]:
//   corretora, autenticacao, eventos  broker hosts ("host", "host:port", or
//                                     an https:// URL whose host and port
//                                     are taken)
//   calendario                        URL of the economic-calendar page
//   listas                            full URL of the list server's endpoint;
//                                     plain http only when written as http://
//   nivel_lista                       the user's list level (whole number, 1
//                                     when missing)
// Nothing has a default: a missing key means the service is not configured.
inline constexpr std::string_view kServerSettingsFile = "Servidores.ini";

// The trimmed value of `key` as written (a value in double quotes without
// them, a comment after it left out), or nullopt when the file or the key is
// missing or the value is empty. The section's name is read without case.
std::optional<std::string> server_setting(std::string_view key, std::string_view file = kServerSettingsFile);

// Why the port of a setting written as "host:port" or as a URL with a port
// cannot be used, naming `key`; empty when there is no port or it is 1 to 65535.
std::string port_refusal(std::string_view key, std::string_view value);

} // namespace robo
