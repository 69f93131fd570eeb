#pragma once

#include "brokerapi/ws/channels/Base.h"

#include <string>

namespace robo::brokerapi::channels {

// Authenticates the connection with the session id of the HTTP login.
class Ssid : public Base
{
public:
    static constexpr const char* name = "ssid";
    using Base::Base;
    void operator()(const std::string& ssid) const;
};

// Answer to the broker's heartbeat, written from the receive thread without
// waiting for the handling of the frame that asked for it. It never waits for
// the broker's clock either: while no time is known it raises
// NoServerTimeError and the heartbeat goes unanswered.
class Heartbeat : public Base
{
public:
    static constexpr const char* name = "heartbeat";
    using Base::Base;
    void operator()(const Json& heartbeatTime) const;
};

class Get_Balances : public Base
{
public:
    static constexpr const char* name = "sendMessage";
    using Base::Base;
    void operator()() const;
};

class SetActives : public Base
{
public:
    static constexpr const char* name = "setActives";
    using Base::Base;
    void operator()(const Json& actives) const;
};

} // namespace robo::brokerapi::channels
