/*
 * Declares the stream envelope builders and the callable classes that send them to open a
 * subscription. The builders are public because the cancellations use them too. All the classes
 * share one message name, so only the envelope tells the streams apart.
 */
#pragma once

#include "brokerapi/ws/channels/Base.h"

#include <string>

namespace robo::brokerapi::channels {

// Stream envelopes, shared by the subscription and its cancellation.
Json candle_generated_envelope(const Json& active_id, const Json& size);
// Filters by asset alone, with no size, unlike the builder above.
Json candles_generated_envelope(const Json& active_id);
// Raises ConversionError for an asset the asset table lacks.
Json instrument_quotes_envelope(const ChannelApi& api, const std::string& ACTIVE, const Json& expiration_period);
// Any value is accepted here, since it is turned into text: null would be sent as "None".
Json top_assets_updated_envelope(const Json& instrument_type);
Json commission_changed_envelope(const Json& instrument_type);
Json live_deal_envelope(const Json& event_name);

class Subscribe : public Base
{
public:
    static constexpr const char* name = "subscribeMessage";
    using Base::Base;
    // Raises ConversionError when the size cannot be read as an integer; nothing is sent then.
    void operator()(const Json& active_id, const Json& size) const;
};

class Subscribe_candles : public Base
{
public:
    static constexpr const char* name = "subscribeMessage";
    using Base::Base;
    void operator()(const Json& active_id) const;
};

class Subscribe_Instrument_Quites_Generated : public Base
{
public:
    static constexpr const char* name = "subscribeMessage";
    using Base::Base;
    // The period is in minutes and must be a number; whole and fractional values are both
    // accepted.
    void operator()(const std::string& ACTIVE, const Json& expiration_period) const;
};

class Subscribe_top_assets_updated : public Base
{
public:
    static constexpr const char* name = "subscribeMessage";
    using Base::Base;
    void operator()(const Json& instrument_type) const;
};

class Subscribe_commission_changed : public Base
{
public:
    static constexpr const char* name = "subscribeMessage";
    using Base::Base;
    void operator()(const Json& instrument_type) const;
};

class Subscribe_live_deal : public Base
{
public:
    static constexpr const char* name = "subscribeMessage";
    using Base::Base;
    // Passes the event name on unconverted, so it should be text already.
    void operator()(const Json& event_name) const;
};

} // namespace robo::brokerapi::channels
