/*
 * Sends queries about indicators, traders' mood and other users. Only the indicator query returns
 * a request id: it is drawn from the clock, reserved in the set for its slot, and has to be
 * released once the answer is read. The mood pair shares one envelope builder, and the three user
 * queries share another.
 */
#include "brokerapi/ws/channels/UserRequests.h"

#include "brokerapi/ws/channels/RequestIdReservations.h"
#include "util/Clock.h"

#include <chrono>

namespace robo::brokerapi::channels {

namespace {

// Both values go in unconverted, so the asset id keeps its type here: 76 stays a number.
// Subscribing and cancelling with equal arguments give equal envelopes.
Json mood_envelope(const Json& active, const Json& instrument)
{
    Json filters = Json::object();
    filters["instrument"] = instrument;
    filters["asset_id"] = active;
    Json params = Json::object();
    params["routingFilters"] = std::move(filters);
    Json envelope = Json::object();
    envelope["name"] = "traders-mood-changed";
    envelope["params"] = std::move(params);
    return envelope;
}

// Operation, body, then version: the order these user queries use.
Json body_first_envelope(const char* operation, Json body)
{
    Json envelope = Json::object();
    envelope["name"] = operation;
    envelope["body"] = std::move(body);
    envelope["version"] = "1.0";
    return envelope;
}

} // namespace

// The caller owns the returned id until it passes it to release_indicator_request_id; without
// that, the id stays reserved and cannot be drawn again.
std::string Technical_indicators::operator()(const Json& active) const
{
    Json body = Json::object();
    body["id"] = active;
    const Json msg = request_envelope("trading-signals.get-technical-indicators", "1.0", std::move(body));

    // The lambda refers to this local variable, so it must not be kept beyond this call.
    bool first = true;
    return send_under_reserved_id(name, msg, AwaitedSlot::technical_indicators, [&first] {
        // A taken id is drawn again from a later clock reading.
        if (!first)
            Clock::instance().sleep_for(std::chrono::microseconds(1));
        // The first draw goes without a pause; each later one sleeps a microsecond first, as the
        // same clock reading would only give the taken id again.
        first = false;
        return clock_digits();
    });
}

// Must name the same slot as the request above, since each slot has its own set and a release in
// the other one would leave the id taken.
void release_indicator_request_id(const std::string& request_id)
{
    RequestIdReservations::of(AwaitedSlot::technical_indicators).release(request_id);
}

void Traders_mood_subscribe::operator()(const Json& active, const Json& instrument) const
{
    send_websocket_request(name, mood_envelope(active, instrument));
}

void Traders_mood_unsubscribe::operator()(const Json& active, const Json& instrument) const
{
    send_websocket_request(name, mood_envelope(active, instrument));
}

void Get_user_profile_client::operator()(const Json& user_id) const
{
    Json body = Json::object();
    // An id given as text is sent as a number, "42" as 42; text that is no integer raises before
    // sending.
    body["user_id"] = py_int(user_id);
    send_websocket_request(name, body_first_envelope("get-user-profile-client", std::move(body)));
}

void Request_leaderboard_userinfo_deals_client::operator()(const Json& user_id, const Json& country_id) const
{
    Json body = Json::object();
    // The query takes a list, so the single country is wrapped: 5 is sent as [5]. Unlike the user
    // id below, it is not converted.
    body["country_ids"] = Json::array({ country_id });
    body["requested_user_id"] = py_int(user_id);
    send_websocket_request(name, body_first_envelope("request-leaderboard-userinfo-deals-client", std::move(body)));
}

void Get_users_availability::operator()(const Json& user_id) const
{
    Json body = Json::object();
    body["user_ids"] = Json::array({ user_id });
    send_websocket_request(name, body_first_envelope("get-users-availability", std::move(body)));
}

} // namespace robo::brokerapi::channels
