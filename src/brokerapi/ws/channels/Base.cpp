/*
 * Gives the request channels a common way to send: send_websocket_request fills in an empty id and
 * passes the frame to the ChannelApi. send_under_reserved_id wraps a reservation around that path
 * for answers that are looked up by id later. The remaining helpers supply payload parts that
 * several channels share, the envelope and the chosen balance.
 */
#include "brokerapi/ws/channels/Base.h"

#include "brokerapi/RequestId.h"
#include "brokerapi/ws/channels/RequestIdReservations.h"
#include "util/Clock.h"
#include "util/Numbers.h"

namespace robo::brokerapi::channels {

std::string clock_digits()
{
    const std::string text = py_repr(Clock::instance().epoch_seconds());
    const auto point = text.find('.');
    // A clock text of "12.0345" gives "0345".
    return point == std::string::npos ? "0" : text.substr(point + 1);
}

void Base::send_websocket_request(
    const std::string& name, const Json& msg, const Json& request_id, bool no_force_send) const
{
    const bool empty_text = request_id.is_string() && request_id.get_ref<const std::string&>().empty();
    api.send_websocket_request(name, msg, empty_text ? Json(next_request_id()) : request_id, no_force_send);
}

std::string Base::send_under_reserved_id(
    const std::string& name, const Json& msg, AwaitedSlot slot, const std::function<std::string()>& draw) const
{
    auto& reservations = RequestIdReservations::of(slot);
    const std::string request_id = reservations.reserve(api, slot, draw);
    try {
        send_websocket_request(name, msg, request_id);
    } catch (...) {
        // When sending throws, the caller never learns the id, so it has to be given back here.
        reservations.release(request_id);
        throw;
    }
    return request_id;
}

std::int64_t Base::user_balance_id() const
{
    const auto id = api.balance_id();
    if (!id)
        throw ConversionError("no balance chosen yet: user_balance_id is None");
    return *id;
}

Json request_envelope(const std::string& operation, const char* version, Json body)
{
    Json envelope = Json::object();
    envelope["name"] = operation;
    // With a null version the key is left out, not sent as null.
    if (version)
        envelope["version"] = version;
    envelope["body"] = std::move(body);
    return envelope;
}

} // namespace robo::brokerapi::channels
