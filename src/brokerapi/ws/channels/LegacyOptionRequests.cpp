/*
 * Asks for option results and option lists, two of the requests as flat messages under frame names
 * of their own and the third as a named body inside a "sendMessage" frame.
 */
#include "brokerapi/ws/channels/LegacyOptionRequests.h"

#include <QtGlobal>

namespace robo::brokerapi::channels {

void Game_betinfo::operator()(const Json& id_number_list) const
{
    Json msg = Json::object();
    msg["currency"] = "USD";
    if (id_number_list.is_array()) {
        // The list [7, "8"] becomes "id[0]": 7 and "id[1]": 8. One entry that cannot be converted
        // stops the whole request.
        for (std::size_t i = 0; i < id_number_list.size(); ++i)
            msg["id[" + std::to_string(i) + "]"] = py_int(id_number_list[i]);
    } else if (id_number_list.is_null()) {
        qCritical("**error** Game_betinfo can not input None type,please input buy id");
    } else {
        msg["id[0]"] = py_int(id_number_list);
    }
    send_websocket_request(name, msg);
}

void Get_options::operator()(const Json& limit) const
{
    Json msg = Json::object();
    msg["limit"] = py_int(limit);
    msg["user_balance_id"] = user_balance_id();
    send_websocket_request(name, msg);
}

void Get_options_v2::operator()(const Json& limit, const Json& instrument_type) const
{
    Json body = Json::object();
    // Unlike in Get_options, the limit is not converted, so a text stays a text.
    body["limit"] = limit;
    body["instrument_type"] = instrument_type;
    body["user_balance_id"] = user_balance_id();
    Json msg = Json::object();
    msg["name"] = "get-options";
    msg["body"] = std::move(body);
    send_websocket_request(name, msg);
}

} // namespace robo::brokerapi::channels
