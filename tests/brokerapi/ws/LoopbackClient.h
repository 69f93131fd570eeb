#pragma once

#include "brokerapi/Constants.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/WssConnection.h"
#include "brokerapi/ws/WebsocketClient.h"
#include "brokerapi/ws/channels/ChannelApi.h"
#include "brokersim/SimBroker.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace robo::brokerapi::test {

// A client made of the channels, the dispatch and the TLS transport, talking
// to the simulated broker on a loopback port. Its slots are its own, so every
// test starts from empty ones.
class LoopbackClient : public channels::ChannelApi, public WebsocketClientHost
{
public:
    explicit LoopbackClient(robo::sim::SimBroker& sim)
        : sim(sim)
        , m_connection("wss://localhost:" + std::to_string(sim.port()) + "/echo/websocket",
              { [] { WebsocketClient::on_open(); }, [this](const std::string& text) { m_client.on_message(text); },
                  [](const std::string& error) { WebsocketClient::on_error(error); },
                  [] { WebsocketClient::on_close(); } },
              sim.ca_file())
    {
    }

    void start() { m_connection.start(); }

    void send_websocket_request(const std::string& name, const Json& msg, const Json& request_id, bool) override
    {
        Json frame = Json::object();
        frame["name"] = name;
        frame["msg"] = msg;
        frame["request_id"] = request_id;
        m_connection.send_text(py_json_dumps(frame));
    }
    std::optional<std::int64_t> balance_id() const override { return 4001; }
    TimeSync& timesync() override { return slots.timesync(); }
    std::optional<std::int64_t> active_id_of(const std::string& asset) const override { return active_id(asset); }
    bool holds_answer(channels::AwaitedSlot slot, const Json& request_id) const override
    {
        std::lock_guard lock(slots.mutex());
        return slot == channels::AwaitedSlot::digital_option_placed_id
            ? slots.digital_option_placed_id.contains(request_id)
            : slots.technical_indicators.contains(request_id);
    }

    ReplySlots& reply_slots() override { return slots; }
    ClientAnswers& answers() override { return own; }
    std::map<std::string, Json>& buy_multi_option() override { return slots.buy_multi_option; }
    channels::ChannelApi& channel_api() override { return *this; }

    robo::sim::SimBroker& sim;
    mutable ReplySlots slots;
    ClientAnswers own;
    std::string drawn_request_id; // returned by the channels that draw their own
    bool peer_subscribed_first = false; // a cancel's stream was known to the peer before it

private:
    WebsocketClient m_client { *this };
    WssConnection m_connection;
};

} // namespace robo::brokerapi::test
