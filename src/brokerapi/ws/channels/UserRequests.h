#pragma once

#include "brokerapi/ws/channels/Base.h"

#include <string>

namespace robo::brokerapi::channels {

// Asks for the broker's technical indicators of one asset and returns the
// request id its answer will carry: clock digits as text, read again until
// they equal no id still awaited or answered.
class Technical_indicators : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    std::string operator()(const Json& active) const;
};

// Lets an indicator request id be used again once its answer has been read.
void release_indicator_request_id(const std::string& request_id);

class Traders_mood_subscribe : public Base
{
public:
    static constexpr const char* name = "subscribeMessage";
    using Base::Base;
    void operator()(const Json& active, const Json& instrument = "turbo-option") const;
};

class Traders_mood_unsubscribe : public Base
{
public:
    static constexpr const char* name = "unsubscribeMessage";
    using Base::Base;
    void operator()(const Json& active, const Json& instrument = "turbo-option") const;
};

class Get_user_profile_client : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& user_id) const;
};

class Request_leaderboard_userinfo_deals_client : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& user_id, const Json& country_id) const;
};

class Get_users_availability : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& user_id) const;
};

} // namespace robo::brokerapi::channels
