#pragma once

#include "brokerapi/ws/channels/Base.h"

#include <string>

namespace robo::brokerapi::channels {

// The GraphQL document of the asset-profile query, the same on every call.
const std::string& financial_information_query();

// Candle history. Without a request id the frame carries the text "0".
class GetCandles : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& active_id, const Json& interval, const Json& count, const Json& endtime,
        const Json& req_id = "0") const;
};

class Get_instruments : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& types) const;
};

class GetFinancialInformation : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& activeId) const;
};

} // namespace robo::brokerapi::channels
