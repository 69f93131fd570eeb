/*
 * Declares the callable classes that end stream subscriptions, all under one message name. They
 * keep no record of what was subscribed, so the caller has to repeat the arguments it used.
 */
#pragma once

#include "brokerapi/ws/channels/Base.h"

#include <cstdint>
#include <string>

namespace robo::brokerapi::channels {

// Each cancellation carries its subscription's envelope key for key.

class Unsubscribe : public Base
{
public:
    static constexpr const char* name = "unsubscribeMessage";
    using Base::Base;
    // The default of 1 fits only a subscription of size 1; one opened with size 60 needs 60 passed
    // here, or the filters differ.
    void operator()(const Json& active_id, const Json& size = 1) const;
};

class Unsubscribe_candles : public Base
{
public:
    static constexpr const char* name = "unsubscribeMessage";
    using Base::Base;
    void operator()(const Json& active_id) const;
};

class Unsubscribe_Instrument_Quites_Generated : public Base
{
public:
    static constexpr const char* name = "unsubscribeMessage";
    using Base::Base;
    // Looks the asset up again, so it raises ConversionError if the table lacks the name at that
    // moment.
    void operator()(const std::string& ACTIVE, const Json& expiration_period) const;
    std::int64_t get_digital_expiration_time(std::int64_t duration) const;
};

class Unsubscribe_top_assets_updated : public Base
{
public:
    static constexpr const char* name = "unsubscribeMessage";
    using Base::Base;
    void operator()(const Json& instrument_type) const;
};

class Unsubscribe_commission_changed : public Base
{
public:
    static constexpr const char* name = "unsubscribeMessage";
    using Base::Base;
    void operator()(const Json& instrument_type) const;
};

class Unscribe_live_deal : public Base
{
public:
    static constexpr const char* name = "unsubscribeMessage";
    using Base::Base;
    void operator()(const Json& event_name) const;
};

} // namespace robo::brokerapi::channels
