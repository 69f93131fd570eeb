#pragma once

#include "brokerapi/Json.h"
#include "brokerapi/ws/channels/ChannelApi.h"
#include "brokerapi/ws/channels/PyConvert.h"

#include <functional>
#include <string>

namespace robo::brokerapi::channels {

// The digits after the point of the local clock's shortest decimal text,
// leading zeros included.
std::string clock_digits();

// Root of every request channel. A channel lives for one call, builds one
// payload and hands it to the client; it never waits for the answer.
class Base
{
public:
    explicit Base(ChannelApi& api)
        : api(api)
    {
    }

    // Only the empty text is replaced, by the next integer of the process-wide
    // request counter, so two requests never share an id; 0, "0" and null go
    // out as they are.
    void send_websocket_request(
        const std::string& name, const Json& msg, const Json& request_id = "", bool no_force_send = true) const;

protected:
    // Sends under an id from `draw` that no other request awaits and no kept
    // answer holds; the id stays reserved for the caller, who releases it
    // once the answer is read. Released again here when sending fails.
    std::string send_under_reserved_id(
        const std::string& name, const Json& msg, AwaitedSlot slot, const std::function<std::string()>& draw) const;

    // The balance id as the integer the broker expects; raises
    // ConversionError while no balance is chosen.
    std::int64_t user_balance_id() const;

    ChannelApi& api;
};

// Envelope of a "sendMessage" request, keys in the order given.
Json request_envelope(const std::string& operation, const char* version, Json body);

} // namespace robo::brokerapi::channels
