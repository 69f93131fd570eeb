#include "brokerapi/ws/channels/Base.h"

#include "util/Clock.h"
#include "util/Numbers.h"

namespace robo::brokerapi::channels {

std::string clock_digits()
{
    const std::string text = py_repr(Clock::instance().epoch_seconds());
    const auto point = text.find('.');
    return point == std::string::npos ? "0" : text.substr(point + 1);
}

std::int64_t default_request_id()
{
    return py_int(Json(clock_digits()));
}

void Base::send_websocket_request(const std::string& name, const Json& msg, const Json& request_id,
                                  bool no_force_send) const
{
    const bool empty_text = request_id.is_string() && request_id.get_ref<const std::string&>().empty();
    api.send_websocket_request(name, msg, empty_text ? Json(default_request_id()) : request_id, no_force_send);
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
    if (version)
        envelope["version"] = version;
    envelope["body"] = std::move(body);
    return envelope;
}

} // namespace robo::brokerapi::channels
