#pragma once

#include "brokerapi/Json.h"

#include <map>
#include <string>

namespace robo::brokerapi {

class ReplySlots;
struct ClientAnswers;

namespace channels {
class ChannelApi;
}

// What the receive side needs of the broker client it was made for. The
// client implements it; the slot lock is ReplySlots::mutex().
class WebsocketClientHost
{
public:
    virtual ~WebsocketClientHost() = default;

    // Not named slots(): that word is a macro wherever Qt headers are included.
    virtual ReplySlots& reply_slots() = 0;
    // This client's own whole answers.
    virtual ClientAnswers& answers() = 0;
    // The order map this client reads: its own once it has one, else the shared one.
    virtual std::map<std::string, Json>& buy_multi_option() = 0;
    // Sends the heartbeat answer.
    virtual channels::ChannelApi& channel_api() = 0;
};

} // namespace robo::brokerapi
