/*
 * Declares the margin trading requests as callables over a ChannelApi, one class for each broker
 * operation. They add no state to Base, and calling one builds its body and sends it at once. The
 * calls return nothing, not even the counter id the frame was sent under.
 */
#pragma once

#include "brokerapi/ws/channels/Base.h"

#include <string>

namespace robo::brokerapi::channels {

// Requests of margin trading. Values are converted in body order, so the
// first key that cannot be converted decides the error; nothing is sent then.

class Buy_place_order_temp : public Base
{
public:
    // Names the outer frame; the operation itself, here "place-order-temp", travels inside the
    // message.
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    // All the parameters share one type, so the compiler cannot notice two swapped arguments;
    // check the order at each call.
    void operator()(const Json& instrument_type, const Json& instrument_id, const Json& side, const Json& amount,
        const Json& leverage, const Json& type, const Json& limit_price, const Json& stop_price,
        const Json& stop_lose_kind, const Json& stop_lose_value, const Json& take_profit_kind,
        const Json& take_profit_value, const Json& use_trail_stop, const Json& auto_margin_call,
        const Json& use_token_for_commission) const;
};

// Needs no chosen balance, as the order id alone goes into the body.
class Cancel_order : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& order_id) const;
};

// The position id is passed on unconverted, so its JSON type is the caller's choice.
class Close_position : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& position_id) const;
};

// `ID_Name` names the identifier key ("order_id" or "position_id").
class Change_Tpsl : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const std::string& ID_Name, const Json& ID, const Json& stop_lose_kind, const Json& stop_lose_value,
        const Json& take_profit_kind, const Json& take_profit_value, const Json& use_trail_stop) const;
};

// `ID_Name` becomes the body key here too; the flag is reduced to true or false by py_bool.
class ChangeAutoMarginCall : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const std::string& ID_Name, const Json& ID, const Json& auto_margin_call) const;
};

// Accepts 12 and "12" alike, since the id is converted to an integer; an id with no integer form
// raises ConversionError.
class Get_order : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& order_id) const;
};

// Raises ConversionError while no balance is chosen, because the list is asked for that balance.
class GetDeferredOrders : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& instrument_type) const;
};

// `actives` is wrapped in a list by the call, so a single active is passed bare.
class Get_available_leverages : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& instrument_type, const Json& actives) const;
};

// Reads no balance, so it can be called before one is chosen.
class Get_overnight_fee : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& instrument_type, const Json& active_id) const;
};

} // namespace robo::brokerapi::channels
