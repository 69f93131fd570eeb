/*
 * Gives a WebsocketClient a host with no network behind it, so messages can be fed to it directly.
 * One object serves as both the client's host and its channel API: requests are dropped, ids are
 * fixed at 1, and no answer counts as held. State in slots and own lasts as long as the host,
 * across messages.
 */
#pragma once

#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/ws/WebsocketClient.h"
#include "brokerapi/ws/channels/ChannelApi.h"
#include "brokerapi/ws/objects/TimeSync.h"

namespace robo::brokerapi {

// A receive side over its own slots whose heartbeat answers go nowhere.
class DispatchHost : public WebsocketClientHost, public channels::ChannelApi
{
public:
    DispatchHost()
    {
        slots.real_time_candles_maxdict_table["EURUSD"][1] = 10;
        slots.real_time_candles_maxdict_table["EURUSD"][60] = 10;
    }

    ReplySlots& reply_slots() override { return slots; }
    ClientAnswers& answers() override { return own; }
    std::map<std::string, Json>& buy_multi_option() override { return slots.buy_multi_option; }
    channels::ChannelApi& channel_api() override { return *this; }

    void send_websocket_request(const std::string&, const Json&, const Json&, bool) override { }
    std::optional<std::int64_t> balance_id() const override { return 1; }
    TimeSync& timesync() override { return slots.timesync(); }
    std::optional<std::int64_t> active_id_of(const std::string&) const override { return 1; }
    bool holds_answer(channels::AwaitedSlot, const Json&) const override { return false; }

    // Declared before client, so both stores exist when it receives *this and outlive it on
    // destruction.
    ReplySlots slots;
    ClientAnswers own;
    WebsocketClient client { *this };
};

} // namespace robo::brokerapi
