/*
 * Builds the JSON of the messages below and hands each to send_websocket_request with an outer
 * frame name and a request id. Most travel inside a "sendMessage" or "subscribeMessage" envelope,
 * so the inner message carries its own name and version. Nothing here waits for or reads a reply.
 */
#include "brokerapi/BrokerAPI.h"
#include "brokerapi/ws/channels/PyConvert.h"

#include <stdexcept>

// The eight messages the client builds itself (no request object involved).
namespace robo::brokerapi {

namespace {

// Wraps the filters for a subscription's "params": instrument type "x" gives {"routingFilters":
// {"instrument_type": "x"}}.
Json routing_filters(Json filters)
{
    Json params = Json::object();
    params["routingFilters"] = std::move(filters);
    return params;
}

} // namespace

void BrokerAPI::reset_training_balance()
{
    send_websocket_request("sendMessage", Json { { "name", "reset-training-balance" }, { "version", "2.0" } }, "");
}

void BrokerAPI::portfolio(const std::string& Main_Name, const std::string& name, const Json& instrument_type,
    const Json& user_balance_id, const Json& limit, const Json& offset, const Json& request_id)
{
    const std::string rid = py_str(request_id);
    Json msg = Json::object();
    msg["name"] = name;
    // The name picks the version and the arguments used; the others are ignored.
    // "portfolio.get-positions", for example, sends version "3.0" with type, limit and offset in
    // "body" and drops user_balance_id, while the two change messages put their filters in
    // "params".
    if (name == "portfolio.order-changed") {
        msg["version"] = "1.0";
        msg["params"] = routing_filters(Json { { "instrument_type", py_str(instrument_type) } });
    } else if (name == "portfolio.get-positions") {
        msg["version"] = "3.0";
        Json body = Json::object();
        body["instrument_type"] = py_str(instrument_type);
        body["limit"] = py_int(limit);
        body["offset"] = py_int(offset);
        msg["body"] = std::move(body);
    } else if (name == "portfolio.position-changed") {
        msg["version"] = "2.0";
        // The balance id goes in with the JSON type the caller gave it, whereas the instrument
        // type is turned into text.
        msg["params"] = routing_filters(
            Json { { "instrument_type", py_str(instrument_type) }, { "user_balance_id", user_balance_id } });
    } else {
        // Thrown before the send, so an unknown name puts nothing on the socket.
        throw std::invalid_argument("unknown portfolio message \"" + name + "\"");
    }
    send_websocket_request(Main_Name, msg, rid);
}

void BrokerAPI::set_user_settings(const Json& balanceId, const Json& request_id)
{
    Json config = Json::object();
    config["balanceId"] = balanceId;
    Json body = Json::object();
    body["name"] = "traderoom_gl_common";
    // A number here, unlike the message's own version below, which is a string.
    body["version"] = 3;
    body["config"] = std::move(config);
    Json msg = Json::object();
    msg["name"] = "set-user-settings";
    msg["version"] = "1.0";
    msg["body"] = std::move(body);
    send_websocket_request("sendMessage", msg, py_str(request_id));
}

void BrokerAPI::subscribe_position_changed(const std::string& name, const Json& instrument_type, const Json& request_id)
{
    Json msg = Json::object();
    msg["name"] = name;
    msg["version"] = "1.0";
    msg["params"] = routing_filters(Json { { "instrument_type", py_str(instrument_type) } });
    send_websocket_request("subscribeMessage", msg, py_str(request_id));
}

void BrokerAPI::setOptions(const Json& request_id, const Json& sendResults)
{
    Json msg = Json::object();
    msg["sendResults"] = sendResults;
    send_websocket_request("setOptions", msg, py_str(request_id));
}

void BrokerAPI::get_api_option_init_all()
{
    // The message is an empty JSON string, not an object; the frame name alone carries the
    // request.
    send_websocket_request("api_option_init_all", "", "");
}

void BrokerAPI::get_api_option_init_all_v2()
{
    send_websocket_request("sendMessage",
        Json { { "name", "get-initialization-data" }, { "version", "3.0" }, { "body", Json::object() } }, "");
}

void BrokerAPI::get_digital_underlying()
{
    send_websocket_request("sendMessage",
        Json { { "name", "get-underlying-list" }, { "version", "2.0" },
            { "body", Json { { "type", "digital-option" } } } },
        "");
}

} // namespace robo::brokerapi
