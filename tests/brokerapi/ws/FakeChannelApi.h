/*
 * Gives channels a ChannelApi with no network behind it: each request is appended to sent, and the
 * lookups are answered from public fields that a test can set beforehand. A test runs a channel
 * against it, then reads sent in call order and can compare frame() with the JSON it expects.
 */
#pragma once

#include "brokerapi/ws/channels/ChannelApi.h"
#include "brokerapi/ws/objects/TimeSync.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace robo::brokerapi::test {

// Records every frame a channel hands over instead of writing it.
class FakeChannelApi : public channels::ChannelApi
{
public:
    struct Sent
    {
        std::string name;
        Json msg;
        Json request_id;
        bool no_force_send;

        // The frame as the client writes it, keys in wire order.
        Json frame() const
        {
            Json f = Json::object();
            f["name"] = name;
            f["msg"] = msg;
            f["request_id"] = request_id;
            return f;
        }
    };

    void send_websocket_request(
        const std::string& name, const Json& msg, const Json& request_id, bool no_force_send) override
    {
        sent.push_back({ name, msg, request_id, no_force_send });
    }
    std::optional<std::int64_t> balance_id() const override { return balance; }
    TimeSync& timesync() override { return clock; }
    std::optional<std::int64_t> active_id_of(const std::string& asset) const override
    {
        const auto it = actives.find(asset);
        return it == actives.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    }
    bool holds_answer(channels::AwaitedSlot slot, const Json& request_id) const override
    {
        // Slots other than digital_option_placed_id share answered_indicators. An id counts as
        // held only when the test has put it into the matching set.
        const auto& ids
            = slot == channels::AwaitedSlot::digital_option_placed_id ? answered_placements : answered_indicators;
        // A null or numeric id gives false here, before get<std::string>() could throw.
        return request_id.is_string() && ids.contains(request_id.get<std::string>());
    }

    std::vector<Sent> sent;
    std::optional<std::int64_t> balance = 4001;
    TimeSync clock;
    std::map<std::string, std::int64_t> actives { { "EURUSD", 1 }, { "EURUSD-OTC", 76 } };
    std::set<std::string> answered_placements;
    std::set<std::string> answered_indicators;
};

} // namespace robo::brokerapi::test
