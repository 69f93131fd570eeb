#pragma once

#include "brokerapi/ws/channels/Base.h"

namespace robo::brokerapi::channels {

// Outcome of options given by their ids (a list, one id, or null).
class Game_betinfo : public Base
{
public:
    static constexpr const char* name = "api_game_betinfo";
    using Base::Base;
    void operator()(const Json& id_number_list) const;
};

class Get_options : public Base
{
public:
    static constexpr const char* name = "api_game_getoptions";
    using Base::Base;
    void operator()(const Json& limit) const;
};

class Get_options_v2 : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()(const Json& limit, const Json& instrument_type) const;
};

} // namespace robo::brokerapi::channels
