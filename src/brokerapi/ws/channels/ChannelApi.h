#pragma once

#include "brokerapi/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace robo::brokerapi {

class TimeSync;

namespace channels {

// Keyed reply slots whose request ids a channel draws itself.
enum class AwaitedSlot { digital_option_placed_id, technical_indicators };

// What a request channel needs of the broker client. The client implements
// it; tests put a capturing fake in its place.
class ChannelApi
{
public:
    virtual ~ChannelApi() = default;

    // Writes one frame {"name", "msg", "request_id"}. no_force_send is false
    // for a frame sent from inside the handling of another (the heartbeat
    // answer), which must not wait for the receive side. Errors reach the caller.
    virtual void send_websocket_request(
        const std::string& name, const Json& msg, const Json& request_id, bool no_force_send)
        = 0;

    // The balance that orders are charged to; nullopt until one is chosen.
    virtual std::optional<std::int64_t> balance_id() const = 0;

    virtual TimeSync& timesync() = 0;

    // The broker's id of an asset name; nullopt when the asset table lacks it.
    virtual std::optional<std::int64_t> active_id_of(const std::string& asset) const = 0;

    // True when the slot already holds an answer under this request id.
    virtual bool holds_answer(AwaitedSlot slot, const Json& request_id) const = 0;
};

} // namespace channels
} // namespace robo::brokerapi
