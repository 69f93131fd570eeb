/*
 * Declares one callable type per account request, each tying a BrokerAPI to a path under its REST
 * base. A caller constructs the type with the client and then calls the object, which sends the
 * request at once and returns the HttpResponse. The client is held by reference, so it must
 * outlive the object.
 */
#pragma once

#include "brokerapi/Json.h"
#include "brokerapi/http/Resource.h"

namespace robo::brokerapi::http {

// Url holders: only the source of other urls, nothing to call.
struct Auth : Resource
{
    static constexpr const char* kUrl = "auth";
    explicit Auth(BrokerAPI& api)
        : Resource(api, kUrl)
    {
    }
};
struct Billing : Resource
{
    static constexpr const char* kUrl = "billing";
    explicit Billing(BrokerAPI& api)
        : Resource(api, kUrl)
    {
    }
};
struct Profile : Resource
{
    static constexpr const char* kUrl = "profile";
    explicit Profile(BrokerAPI& api)
        : Resource(api, kUrl)
    {
    }
};

struct Appinit : Resource
{
    static constexpr const char* kUrl = "appinit";
    explicit Appinit(BrokerAPI& api)
        : Resource(api, kUrl)
    {
    }
    HttpResponse operator()() const;
};
struct Getprofile : Resource
{
    static constexpr const char* kUrl = "getprofile";
    explicit Getprofile(BrokerAPI& api)
        : Resource(api, kUrl)
    {
    }
    HttpResponse operator()() const;
};
struct Token : Resource
{
    // Joined at start-up in the .cpp, so unlike the constexpr paths it must not be read while
    // static objects of other files are still being built.
    static const std::string kUrl; // auth/token
    explicit Token(BrokerAPI& api)
        : Resource(api, kUrl)
    {
    }
    HttpResponse operator()() const;
};
struct Buyback : Resource
{
    static const std::string kUrl; // billing/buyback
    explicit Buyback(BrokerAPI& api)
        : Resource(api, kUrl)
    {
    }
    HttpResponse operator()(const Json& option_id) const;
};
struct Changebalance : Resource
{
    static const std::string kUrl; // profile/changebalance
    explicit Changebalance(BrokerAPI& api)
        : Resource(api, kUrl)
    {
    }
    HttpResponse operator()(const Json& balance_id) const;
};

} // namespace robo::brokerapi::http
