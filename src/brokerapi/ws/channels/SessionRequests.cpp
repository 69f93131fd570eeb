/*
 * Builds the messages for login, heartbeat, balances and the list of actives, and hands each to
 * the sender inherited from Base under the class's own message name.
 */
#include "brokerapi/ws/channels/SessionRequests.h"

#include "brokerapi/ws/objects/TimeSync.h"

#include <cmath>

namespace robo::brokerapi::channels {

void Ssid::operator()(const std::string& ssid) const
{
    send_websocket_request(name, Json(ssid));
}

void Heartbeat::operator()(const Json& heartbeatTime) const
{
    Json times = Json::object();
    times["heartbeatTime"] = py_int(heartbeatTime);
    const auto seconds = api.timesync().try_server_timestamp();
    if (!seconds)
        throw NoServerTimeError();
    // Seconds become whole milliseconds, with the rest cut off: 12.3456 gives 12345. The py_int
    // call then turns the float into an integer for the message.
    times["userTime"] = py_int(Json(std::trunc(*seconds * 1000.0)));
    Json msg = Json::object();
    msg["msg"] = std::move(times);
    send_websocket_request(name, msg, "", false);
}

void Get_Balances::operator()() const
{
    Json msg = Json::object();
    msg["name"] = "get-balances";
    msg["version"] = "1.0";
    send_websocket_request(name, msg);
}

void SetActives::operator()(const Json& actives) const
{
    Json msg = Json::object();
    msg["actives"] = actives;
    send_websocket_request(name, msg);
}

} // namespace robo::brokerapi::channels
