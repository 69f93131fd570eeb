/*
 * Builds the requests that create, change and delete price alerts and the one that asks for the
 * deals leaderboard. Each call copies its arguments unchecked into a JSON body, wraps that with
 * request_envelope under an action name and version, and passes it to send_websocket_request.
 * WebsocketClient::alert files an answer only under a request id already present in alerts_user,
 * so a caller that wants the answer must reserve its id before sending.
 */
#include "brokerapi/ws/channels/AlertRequests.h"

namespace robo::brokerapi::channels {

void CreateAlert::operator()(const Json& active_id, const Json& instrument_type, const Json& price,
    const Json& permanent, const Json& request_id) const
{
    Json body = Json::object();
    body["asset_id"] = active_id;
    body["instrument_type"] = instrument_type;
    body["type"] = "price";
    body["value"] = price;
    body["activations"] = permanent;
    send_websocket_request(name, request_envelope("create-alert", "1.0", std::move(body)), request_id);
}

// Carries no instrument type, unlike CreateAlert; the alert is picked out by its id, while asset,
// price and activations are all sent again.
void UpdateAlert::operator()(
    const Json& active_id, const Json& alert_id, const Json& price, const Json& permanent, const Json& request_id) const
{
    Json body = Json::object();
    body["id"] = alert_id;
    body["asset_id"] = active_id;
    body["type"] = "price";
    body["value"] = price;
    body["activations"] = permanent;
    send_websocket_request(name, request_envelope("update-alert", "1.0", std::move(body)), request_id);
}

void DeleteAlert::operator()(const Json& alert_id, const Json& request_id) const
{
    Json body = Json::object();
    body["id"] = alert_id;
    send_websocket_request(name, request_envelope("delete-alert", "1.0", std::move(body)), request_id);
}

void Leader_Board::operator()(const Json& country_id, const Json& user_country_id, const Json& from_position,
    const Json& to_position, const Json& near_traders_country_count, const Json& near_traders_count,
    const Json& top_country_count, const Json& top_count, const Json& top_type) const
{
    Json body = Json::object();
    body["country_id"] = country_id;
    body["user_country_id"] = user_country_id;
    body["from_position"] = from_position;
    body["to_position"] = to_position;
    body["near_traders_country_count"] = near_traders_country_count;
    body["near_traders_count"] = near_traders_count;
    body["top_country_count"] = top_country_count;
    body["top_count"] = top_count;
    body["top_type"] = top_type;
    // Passes no request id. Frames named "leaderboard-deals-client" go to one slot per client,
    // where a later answer replaces an earlier one.
    send_websocket_request(name, request_envelope("request-leaderboard-deals-client", "1.0", std::move(body)));
}

} // namespace robo::brokerapi::channels
