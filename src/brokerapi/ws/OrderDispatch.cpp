// Answers to order requests and reports of what happens to orders and
// positions. Key forms matter: each slot is polled under the same form.
#include "brokerapi/BoundedJson.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/ws/SwallowExceptions.h"
#include "brokerapi/ws/WebsocketClient.h"
#include "brokerapi/ws/channels/PyConvert.h"
#include "brokerapi/ws/channels/RequestIdReservations.h"
#include "brokerapi/ws/objects/Game_betinfo_data.h"
#include "brokerapi/ws/objects/ListInfoData.h"
#include "util/Clock.h"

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

// True when a request waits under the frame's request id in `slot`: only
// those answers are filed, so ids nobody sent leave nothing behind.
bool reserved_for(channels::AwaitedSlot slot, const Json& frame)
{
    const Json& request_id = frame.at("request_id");
    return request_id.is_string()
        && channels::RequestIdReservations::of(slot).is_reserved(request_id.get_ref<const std::string&>());
}

// Files the answer's `key` member under its request id, trimming the oldest
// answer first; a missing or null member files an error record instead.
// Answers the value filed.
Json store_keyed_answer(
    InsertionOrderedMap<Json, Json>& stored, const Json& frame, const char* key, const char* error_code)
{
    const Json& msg = frame.at("msg");
    const auto found = msg.find(key);
    Json value = found != msg.end() && !found->is_null() ? *found : error_record(error_code, msg.at("message"));
    WebsocketClient::api_dict_clean(stored);
    stored.set(frame.at("request_id"), value);
    return value;
}

// True when `id` names an order of this process.
bool is_placed(const ReplySlots& slots, const Json& id)
{
    if (!id.is_number() && !id.is_string())
        return false;
    try {
        return slots.placed(py_int(id));
    } catch (const ConversionError&) {
        return false;
    }
}

// Files `value` under `key` and lets go what the store's bound pushes out.
template <typename Map> void file_report(Map& store, ReportBound& keys, const Json& key, bool placed, Json value)
{
    const std::size_t bytes = json_bytes(value);
    store[key] = std::move(value);
    for (const Json& gone : keys.filed(key, placed, bytes))
        store.erase(gone);
}

// The same for the store by order id and frame name, which holds a report of
// each name under one order.
void file_order_report(ReplySlots& slots, std::int64_t order_id, const char* name, const Json& frame)
{
    auto& reports = slots.order_async[order_id];
    reports[name] = frame;
    std::size_t bytes = 0;
    for (const auto& [kept, report] : reports)
        bytes += kept.size() + json_bytes(report);
    for (const Json& gone : slots.order_async_keys.filed(Json(order_id), slots.placed(order_id), bytes))
        slots.order_async.erase(gone.get<std::int64_t>());
}

} // namespace

void WebsocketClient::buy_complete(const Json&)
{
    // Nothing reads the legacy purchase answer, so nothing is kept of it.
}

void WebsocketClient::option(const Json& frame)
{
    auto& answers = api.buy_multi_option();
    const auto awaited = answers.find(py_str(frame.at("request_id")));
    if (awaited == answers.end())
        return; // no order waits under this request id
    const Json& msg = frame.at("msg");
    awaited->second = msg;
    if (msg.is_object()) {
        const auto id = msg.find("id");
        if (id != msg.end() && id->is_number_integer())
            api.reply_slots().note_placed(py_int(*id));
    }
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
    const bool opened = frame.at("name") == "socket-option-opened";
    const Json& id = frame.at("msg").at("id");
    Json kept = frame;
    if (!opened)
        // A settlement is believed no earlier than its order's expiry: when it came
        // is the robot's to say, whatever the frame names.
        kept["received_at"] = Clock::instance().epoch_seconds();
    file_report(opened ? slots.socket_option_opened : slots.socket_option_closed,
        opened ? slots.socket_option_opened_keys : slots.socket_option_closed_keys, id, is_placed(slots, id),
        std::move(kept));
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
    if (const auto order_id = position_order_id(frame)) {
        // When it came, for a search that reads the reports of one moment together.
        Json kept = frame;
        kept["received_at"] = Clock::instance().epoch_seconds();
        file_order_report(api.reply_slots(), *order_id, "position-changed", kept);
    }
}

void WebsocketClient::option_opened(const Json& frame)
{
    file_order_report(api.reply_slots(), py_int(frame.at("msg").at("option_id")), "option-opened", frame);
}

void WebsocketClient::option_closed(const Json& frame)
{
    const Json& msg = frame.at("msg");
    ReplySlots& slots = api.reply_slots();
    const Json& id = msg.at("option_id");
    file_order_report(slots, py_int(id), "option-closed", frame);
    if (frame.at("microserviceName") == "binary-options")
        file_report(slots.order_binary, slots.order_binary_keys, id, is_placed(slots, id), msg);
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
    auto& slot = name == "positions" ? slots.positions
        : name == "position"         ? slots.position
                                     : slots.position_history_v2;
    const auto awaited = slot.find(frame.at("request_id"));
    if (awaited != slot.end()) // else no request waits under this id
        awaited->second = frame;
}

void WebsocketClient::position_closed(const Json& frame)
{
    ClientAnswers& answers = api.answers();
    answers.close_position_data = frame;
    answers.sold_digital_options_respond = frame;
}

void WebsocketClient::digital_option_placed(const Json& frame)
{
    if (!reserved_for(channels::AwaitedSlot::digital_option_placed_id, frame))
        return;
    ReplySlots& slots = api.reply_slots();
    const Json id = store_keyed_answer(slots.digital_option_placed_id, frame, "id", "error_place_digital_order");
    if (id.is_number_integer())
        slots.note_placed(py_int(id));
}

void WebsocketClient::technical_indicators(const Json& frame)
{
    if (reserved_for(channels::AwaitedSlot::technical_indicators, frame))
        store_keyed_answer(
            api.reply_slots().technical_indicators, frame, "indicators", "no_technical_indicator_available");
}

} // namespace robo::brokerapi
