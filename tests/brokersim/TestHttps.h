#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace robo::sim::test {

struct HttpsAnswer
{
    bool transported = false; // false: no answer (TLS refused, connection failed)
    std::string error; // libcurl's reason when not transported
    long status = 0;
    std::string body;
    std::vector<std::string> set_cookies; // raw Set-Cookie values of this reply
};

// One libcurl request with peer and host verification on, trusting only `caFile`.
HttpsAnswer https_request(const std::string& method, const std::string& url, const std::filesystem::path& caFile,
    const std::string& body = {}, const std::vector<std::string>& headers = {});

// "ssid=abc; Path=/" -> "abc" for the named cookie, or "" when absent.
std::string cookie_value(const HttpsAnswer& answer, const std::string& name);

} // namespace robo::sim::test
