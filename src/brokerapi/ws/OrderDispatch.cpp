// Answers to order requests and reports of what happens to orders and
// positions. Key forms matter: each slot is polled under the same form.
#include "brokerapi/ReplySlots.h"
#include "brokerapi/ws/SwallowExceptions.h"
#include "brokerapi/ws/WebsocketClient.h"
#include "brokerapi/ws/channels/PyConvert.h"
#include "brokerapi/ws/objects/Game_betinfo_data.h"
#include "brokerapi/ws/objects/ListInfoData.h"

#include <stdexcept>

namespace robo::brokerapi {

namespace {

Json error_record(const char* code, const Json& message)
{
    Json record = Json::object();
    record["code"] = code;
    record["message"] = message;
    return record;
}

// Files the answer's `key` member under its request id, trimming the oldest
// answer first; a missing or null member files an error record instead.
void store_keyed_answer(InsertionOrderedMap<Json, Json>& stored, const Json& frame, const char* key,
                        const char* error_code)
{
    const Json& msg = frame.at("msg");
    const auto found = msg.find(key);
    if (found != msg.end() && !found->is_null()) {
        const Json& request_id = frame.at("request_id");
        WebsocketClient::api_dict_clean(stored);
        stored.set(request_id, *found);
    } else {
        stored.set(frame.at("request_id"), error_record(error_code, msg.at("message")));
    }
}

} // namespace

void WebsocketClient::buy_complete(const Json&)
{
    // Nothing reads the legacy purchase answer, so nothing is kept of it.
}

void WebsocketClient::option(const Json& frame)
{
    api.buy_multi_option()[py_str(frame.at("request_id"))] = frame.at("msg");
}

void WebsocketClient::list_info_data(const Json& frame)
{
    const Json& items = frame.at("msg");
    if (!items.is_array())
        throw std::invalid_argument("listInfoData without a list");
    ListInfoData& info = api.reply_slots().listinfodata();
    for (const Json& item : items)
        info.set(item.at("win"), item.at("game_state"), item.at("id"));
}

void WebsocketClient::socket_option(const Json& frame)
{
    ReplySlots& slots = api.reply_slots();
    auto& slot = frame.at("name") == "socket-option-opened" ? slots.socket_option_opened : slots.socket_option_closed;
    slot[frame.at("msg").at("id")] = frame;
}

std::optional<std::int64_t> WebsocketClient::position_order_id(const Json& frame)
{
    const Json& msg = frame.at("msg");
    const bool portfolio = frame.at("microserviceName") == "portfolio";
    const Json& source = msg.at("source");
    if ((portfolio && source == "digital-options") || source == "trading")
        return py_int(msg.at("raw_event").at("order_ids").at(0));
    if (portfolio && source == "binary-options")
        return py_int(msg.at("external_id"));
    return std::nullopt;
}

void WebsocketClient::position_changed(const Json& frame)
{
    if (const auto order_id = position_order_id(frame))
        api.reply_slots().order_async[*order_id]["position-changed"] = frame;
}

void WebsocketClient::option_opened(const Json& frame)
{
    api.reply_slots().order_async[py_int(frame.at("msg").at("option_id"))]["option-opened"] = frame;
}

void WebsocketClient::option_closed(const Json& frame)
{
    const Json& msg = frame.at("msg");
    ReplySlots& slots = api.reply_slots();
    slots.order_async[py_int(msg.at("option_id"))]["option-closed"] = frame;
    if (frame.at("microserviceName") == "binary-options")
        slots.order_binary[msg.at("option_id")] = msg;
}

void WebsocketClient::game_betinfo_result(const Json& frame)
{
    swallowing_exceptions([&] {
        const Json& msg = frame.at("msg");
        api.reply_slots().game_betinfo().store_answer(msg.at("isSuccessful"), msg);
    });
}

void WebsocketClient::keyed_position_answer(const Json& frame)
{
    ReplySlots& slots = api.reply_slots();
    const Json& name = frame.at("name");
    auto& slot = name == "positions" ? slots.positions : name == "position" ? slots.position : slots.position_history_v2;
    slot[frame.at("request_id")] = frame;
}

void WebsocketClient::position_closed(const Json& frame)
{
    ClientAnswers& answers = api.answers();
    answers.close_position_data = frame;
    answers.sold_digital_options_respond = frame;
}

void WebsocketClient::digital_option_placed(const Json& frame)
{
    store_keyed_answer(api.reply_slots().digital_option_placed_id, frame, "id", "error_place_digital_order");
}

void WebsocketClient::technical_indicators(const Json& frame)
{
    store_keyed_answer(api.reply_slots().technical_indicators, frame, "indicators", "no_technical_indicator_available");
}

} // namespace robo::brokerapi
