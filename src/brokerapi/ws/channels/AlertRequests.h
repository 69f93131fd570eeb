/*
 * Declares callable request objects, one per action, that share the sending code of Base. An
 * object is constructed through Base's constructor and then called with the values to send.
 */
#pragma once

#include "brokerapi/ws/channels/Base.h"

namespace robo::brokerapi::channels {

// Price alerts and the deals leaderboard. Values go out exactly as given.

class CreateAlert : public Base
{
public:
    // The outer message name, the same for all four classes; the action itself is named inside the
    // envelope.
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& active_id, const Json& instrument_type, const Json& price, const Json& permanent,
        const Json& request_id = "") const;
};

class UpdateAlert : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    // The asset id comes before the alert id, and both are Json, so swapped arguments still
    // compile.
    void operator()(const Json& active_id, const Json& alert_id, const Json& price, const Json& permanent,
        const Json& request_id = "") const;
};

class DeleteAlert : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& alert_id, const Json& request_id = "") const;
};

class Leader_Board : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& country_id, const Json& user_country_id, const Json& from_position,
        const Json& to_position, const Json& near_traders_country_count, const Json& near_traders_count,
        const Json& top_country_count, const Json& top_count, const Json& top_type) const;
};

} // namespace robo::brokerapi::channels
