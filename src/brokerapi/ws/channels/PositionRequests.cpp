/*
 * Sends the requests that list, look up and sell positions. The lookups share two helpers, one
 * that leaves the version out of the envelope and one that builds a body holding just a position
 * id. Where a request id is accepted it is passed through to Base, so a caller can choose the id
 * to match the answer by, and an empty one is replaced from the counter.
 */
#include "brokerapi/ws/channels/PositionRequests.h"

namespace robo::brokerapi::channels {

namespace {

// Selling does not go through here, because its envelope needs a version.
Json query(const char* operation, Json body)
{
    return request_envelope(operation, nullptr, std::move(body));
}

Json position_body(const Json& position_id)
{
    Json body = Json::object();
    body["position_id"] = position_id;
    return body;
}

} // namespace

void Sell_Option::operator()(const Json& options_ids) const
{
    Json body = Json::object();
    // A single id 5 becomes [5], while [5, 6] is sent as it is.
    body["options_ids"] = options_ids.is_array() ? options_ids : Json::array({ options_ids });
    send_websocket_request(name, request_envelope("sell-options", "2.0", std::move(body)));
}

void Get_positions::operator()(const Json& instrument_type, const Json& request_id) const
{
    // A value that matches neither text, null or a number included, falls through to the general
    // "get-positions".
    const char* operation = instrument_type == "digital-option" ? "digital-options.get-positions"
        : instrument_type == "fx-option"                        ? "trading-fx-option.get-positions"
                                                                : "get-positions";
    Json body = Json::object();
    body["instrument_type"] = instrument_type;
    body["user_balance_id"] = user_balance_id();
    send_websocket_request(name, query(operation, std::move(body)), request_id);
}

void Get_position::operator()(const Json& position_id, const Json& request_id) const
{
    send_websocket_request(name, query("get-position", position_body(position_id)), request_id);
}

void Get_digital_position::operator()(const Json& position_id, const Json& request_id) const
{
    // Has the same body as Get_position; the operation name is the only difference.
    send_websocket_request(name, query("digital-options.get-position", position_body(position_id)), request_id);
}

void Get_position_history::operator()(const Json& instrument_type) const
{
    Json body = Json::object();
    body["instrument_type"] = instrument_type;
    // Without a chosen balance this throws, and no request is made.
    body["user_balance_id"] = user_balance_id();
    send_websocket_request(name, query("get-position-history", std::move(body)));
}

void Get_position_history_v2::operator()(const Json& instrument_types, const Json& limit, const Json& offset,
    const Json& start, const Json& end, const Json& request_id) const
{
    Json body = Json::object();
    // Wrapped without a look at its type, unlike the ids in Sell_Option: one type "x" becomes
    // ["x"].
    body["instrument_types"] = Json::array({ instrument_types });
    body["limit"] = limit;
    body["offset"] = offset;
    // Both bounds are passed on unconverted and unchecked against each other.
    body["start"] = start;
    body["end"] = end;
    body["user_balance_id"] = user_balance_id();
    send_websocket_request(name, query("portfolio.get-history-positions", std::move(body)), request_id);
}

} // namespace robo::brokerapi::channels
