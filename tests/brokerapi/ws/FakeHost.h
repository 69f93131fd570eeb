/*
 * Runs a WebsocketClient on text passed to feed, with no connection: replies are filed in slots
 * and own, and requests end up in sender.sent.
 */
#pragma once

#include "FakeChannelApi.h"

#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/ws/WebsocketClient.h"

namespace robo::brokerapi::test {

// A receive side over its own reply slots, with a capturing sender.
class FakeHost : public WebsocketClientHost
{
public:
    // GlobalValue is shared by the whole process, so state from an earlier test is dropped here.
    FakeHost() { GlobalValue::instance().reset_for_tests(); }

    ReplySlots& reply_slots() override { return slots; }
    ClientAnswers& answers() override { return own; }
    std::map<std::string, Json>& buy_multi_option() override { return slots.buy_multi_option; }
    channels::ChannelApi& channel_api() override { return sender; }

    void feed(const std::string& text) { client.on_message(text); }

    ReplySlots slots;
    ClientAnswers own;
    FakeChannelApi sender;
    WebsocketClient client { *this };
};

} // namespace robo::brokerapi::test
