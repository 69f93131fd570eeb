#pragma once

#include "brokerapi/ws/channels/Base.h"

#include <cstdint>
#include <string>

namespace robo::brokerapi {
class TimeSync;
}

namespace robo::brokerapi::channels {

// Next digital expiration for `duration` minutes, in epoch seconds: the next
// local minute-of-hour that is a multiple of `duration`, one slot later when
// fewer than 10 seconds are left. Raises ConversionError for a duration of 0.
std::int64_t digital_expiration_time(const TimeSync& timesync, std::int64_t duration);

// Places a digital order and returns the request id its answer will carry.
// The id is drawn so that it never equals one still awaited or answered.
class Digital_options_place_digital_option : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    std::string operator()(const Json& instrument_id, const Json& amount) const;
};

class Digital_options_close_position : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& position_id) const;
};

// A list closes every position of it in one batch; anything else is one id.
class Sell_Digital_Option : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& position_ids) const;
};

class Strike_list : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& underlying, std::int64_t duration) const;
    std::int64_t get_digital_expiration_time(std::int64_t duration) const;
};

// Lets a placement id be drawn again once its answer has been read.
void release_placement_request_id(const std::string& request_id);

} // namespace robo::brokerapi::channels
