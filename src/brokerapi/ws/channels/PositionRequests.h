/*
 * Declares the position queries and the early sale of options, each a callable without state of
 * its own that sends one request when called.
 */
#pragma once

#include "brokerapi/ws/channels/Base.h"

namespace robo::brokerapi::channels {

// Sells binary or turbo options before they expire; one id becomes a list.
class Sell_Option : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& options_ids) const;
};

// The instrument type also selects the broker operation, so its spelling matters: "digital-option"
// and "fx-option" have their own.
class Get_positions : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& instrument_type, const Json& request_id = "") const;
};

// Works without a chosen balance, since the position id is the whole body.
class Get_position : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& position_id, const Json& request_id = "") const;
};

class Get_digital_position : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& position_id, const Json& request_id = "") const;
};

// Takes no request id and returns none, so the caller does not learn which id was used.
class Get_position_history : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& instrument_type) const;
};

class Get_position_history_v2 : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    // Omitted bounds are still sent, as the number 0.
    void operator()(const Json& instrument_types, const Json& limit, const Json& offset, const Json& start = 0,
        const Json& end = 0, const Json& request_id = "") const;
};

} // namespace robo::brokerapi::channels
