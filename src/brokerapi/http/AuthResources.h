#pragma once

#include "brokerapi/Json.h"
#include "brokerapi/http/Resource.h"

#include <optional>

namespace robo::brokerapi::http {

// Requests to absolute addresses on the authentication and event hosts. No
// status test: every answer comes back as a response.

struct Login : Resource
{
    static constexpr const char* kUrl = "";
    explicit Login(BrokerAPI& api)
        : Resource(api, kUrl)
    {
    }
    HttpResponse operator()(const std::string& username, const std::string& password) const;
};
struct Loginv2 : Login
{
    static const std::string kUrl; // "/v2", never part of the address
    using Login::Login;
};
struct Login2FA : Resource
{
    explicit Login2FA(BrokerAPI& api)
        : Resource(api, "")
    {
    }
    HttpResponse operator()(
        const std::string& username, const std::string& password, const std::string& token_login) const;
};
struct Logout : Resource
{
    explicit Logout(BrokerAPI& api)
        : Resource(api, "")
    {
    }
    HttpResponse operator()() const;
};
struct SMS_Sender : Resource
{
    explicit SMS_Sender(BrokerAPI& api)
        : Resource(api, "")
    {
    }
    HttpResponse operator()(const Json& token_reason) const;
};
struct Verify : Resource
{
    explicit Verify(BrokerAPI& api)
        : Resource(api, "")
    {
    }
    // A number is sent as its decimal text; a text unchanged (leading zeros kept).
    HttpResponse operator()(const Json& sms_received, const Json& token_sms) const;
};
struct Events : Resource
{
    explicit Events(BrokerAPI& api)
        : Resource(api, "")
    {
    }
    HttpResponse operator()(const std::string& method, const HttpBody& data = {}, const HeaderList& headers = {}) const;
};

// The logout address on the authentication host.
std::string logout_address(const std::string& auth_host);

// The five headers of the two-factor requests, a fresh copy per request.
HeaderList two_factor_headers(const std::string& broker_host);

} // namespace robo::brokerapi::http
