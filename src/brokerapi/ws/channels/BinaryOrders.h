#pragma once

#include "brokerapi/ws/channels/Base.h"

#include <cstdint>
#include <string>

namespace robo::brokerapi::channels {

// Binary and turbo option orders. The expiration is worked out from the
// broker's clock; the option kind is turbo (3) for the five nearest minute
// marks and binary (1) for quarter-hour marks.

class Buyv3 : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& price, const Json& active, const Json& direction, std::int64_t duration,
        const Json& request_id) const;
};

// `option` is "turbo" or "binary", matched exactly.
class Buyv3_by_raw_expired : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& price, const Json& active, const Json& direction, const std::string& option,
        const Json& expired, const Json& request_id) const;
};

// The older flat order message.
class Buyv2 : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& price, const Json& active, const Json& direction, std::int64_t duration) const;
};

} // namespace robo::brokerapi::channels
