/*
 * Builds the margin trading messages and sends each in an envelope through Base under a counter
 * id. The methods differ mainly in which values they convert: some are brought to a fixed type
 * first, others reach the broker with the JSON type the caller gave. Requests tied to an account
 * read the chosen balance while the body is built and fail if there is none.
 */
#include "brokerapi/ws/channels/MarginRequests.h"

namespace robo::brokerapi::channels {

void Buy_place_order_temp::operator()(const Json& instrument_type, const Json& instrument_id, const Json& side,
    const Json& amount, const Json& leverage, const Json& type, const Json& limit_price, const Json& stop_price,
    const Json& stop_lose_kind, const Json& stop_lose_value, const Json& take_profit_kind,
    const Json& take_profit_value, const Json& use_trail_stop, const Json& auto_margin_call,
    const Json& use_token_for_commission) const
{
    Json body = Json::object();
    body["instrument_type"] = py_str(instrument_type);
    body["instrument_id"] = py_str(instrument_id);
    body["side"] = py_str(side);
    // The text "100" becomes 100.0 here, and a leverage of 2.9 is cut to 2 on the next line.
    body["amount"] = py_float(amount);
    body["leverage"] = py_int(leverage);
    // From here to take_profit_value nothing is converted, so an unset price or limit given as
    // null goes out as JSON null.
    body["type"] = type;
    body["limit_price"] = limit_price;
    body["stop_price"] = stop_price;
    body["stop_lose_kind"] = stop_lose_kind;
    body["stop_lose_value"] = stop_lose_value;
    body["take_profit_kind"] = take_profit_kind;
    body["take_profit_value"] = take_profit_value;
    // These flags follow truthiness, not spelling: 0, null and an empty text are false, but the
    // text "false" is true because it is not empty.
    body["use_trail_stop"] = py_bool(use_trail_stop);
    body["auto_margin_call"] = py_bool(auto_margin_call);
    body["use_token_for_commission"] = py_bool(use_token_for_commission);
    // Read after the conversions above, so a bad amount is reported before a missing balance.
    body["user_balance_id"] = user_balance_id();
    body["client_platform_id"] = "9";
    send_websocket_request(name, request_envelope("place-order-temp", "4.0", std::move(body)));
}

void Cancel_order::operator()(const Json& order_id) const
{
    Json body = Json::object();
    // Sent with the type it came in; Get_order, by contrast, converts its order id to an integer.
    body["order_id"] = order_id;
    send_websocket_request(name, request_envelope("cancel-order", "1.0", std::move(body)));
}

void Close_position::operator()(const Json& position_id) const
{
    Json body = Json::object();
    body["position_id"] = position_id;
    send_websocket_request(name, request_envelope("close-position", "1.0", std::move(body)));
}

void Change_Tpsl::operator()(const std::string& ID_Name, const Json& ID, const Json& stop_lose_kind,
    const Json& stop_lose_value, const Json& take_profit_kind, const Json& take_profit_value,
    const Json& use_trail_stop) const
{
    Json body = Json::object();
    // The key comes from the caller and must differ from the fixed keys below, whose assignments
    // would overwrite it.
    body[ID_Name] = ID;
    body["stop_lose_kind"] = stop_lose_kind;
    body["stop_lose_value"] = stop_lose_value;
    body["take_profit_kind"] = take_profit_kind;
    body["take_profit_value"] = take_profit_value;
    // Passed on as given, so null stays null instead of turning into false as it does when an
    // order is placed.
    body["use_trail_stop"] = use_trail_stop;
    // Both kinds are sent twice, in the body and in this nested object; a change to one place has
    // to be made in the other too.
    Json extra = Json::object();
    extra["stop_lose_kind"] = stop_lose_kind;
    extra["take_profit_kind"] = take_profit_kind;
    body["extra"] = std::move(extra);
    send_websocket_request(name, request_envelope("change-tpsl", "2.0", std::move(body)));
}

void ChangeAutoMarginCall::operator()(const std::string& ID_Name, const Json& ID, const Json& auto_margin_call) const
{
    Json body = Json::object();
    body[ID_Name] = ID;
    body["auto_margin_call"] = py_bool(auto_margin_call);
    send_websocket_request(name, request_envelope("change-auto-margin-call", "2.0", std::move(body)));
}

void Get_order::operator()(const Json& order_id) const
{
    Json body = Json::object();
    body["order_id"] = py_int(order_id);
    // The null version makes request_envelope leave out the "version" key, which the other
    // requests here do send.
    send_websocket_request(name, request_envelope("get-order", nullptr, std::move(body)));
}

void GetDeferredOrders::operator()(const Json& instrument_type) const
{
    Json body = Json::object();
    body["user_balance_id"] = user_balance_id();
    body["instrument_type"] = instrument_type;
    send_websocket_request(name, request_envelope("get-deferred-orders", "1.0", std::move(body)));
}

void Get_available_leverages::operator()(const Json& instrument_type, const Json& actives) const
{
    Json body = Json::object();
    body["instrument_type"] = instrument_type;
    // The argument becomes the single element of a new list whatever its type: 1 goes out as [1].
    body["actives"] = Json::array({ actives });
    send_websocket_request(name, request_envelope("get-available-leverages", "2.0", std::move(body)));
}

void Get_overnight_fee::operator()(const Json& instrument_type, const Json& active_id) const
{
    Json body = Json::object();
    body["user_group_id"] = 1;
    body["instrument_type"] = instrument_type;
    body["active_id"] = active_id;
    send_websocket_request(name, request_envelope("get-overnight-fee", "1.0", std::move(body)));
}

} // namespace robo::brokerapi::channels
