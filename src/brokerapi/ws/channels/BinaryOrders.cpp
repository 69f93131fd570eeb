/*
 * Turns order arguments into one of two message shapes and sends them: a nested envelope for Buyv3
 * and Buyv3_by_raw_expired, a flat object for Buyv2. Buyv3 and Buyv2 take the expiration and the
 * option kind from the broker's clock, while the raw variant takes both from its caller. The
 * payload is complete before the send, so a failed conversion or a missing balance means that no
 * order goes out.
 */
#include "brokerapi/ws/channels/BinaryOrders.h"

#include "brokerapi/Expiration.h"
#include "brokerapi/ws/objects/TimeSync.h"

#include <cmath>

namespace robo::brokerapi::channels {

namespace {

constexpr int kTurbo = 3;
constexpr int kBinary = 1;

struct Expiry
{
    std::int64_t expired;
    int option_type_id;
};

Expiry expiry_from_broker_clock(TimeSync& timesync, std::int64_t duration)
{
    // The fraction is dropped before the choice is made: 1000.9 counts as 1000.
    const double now = std::trunc(timesync.server_timestamp());
    const ExpirationChoice choice = get_expiration_time(now, duration);
    // Index 4 still gives turbo (3); index 5 is the first to give binary (1).
    return { choice.expiration, choice.index < 5 ? kTurbo : kBinary };
}

Json binary_order(const Json& price, const Json& active, std::int64_t expired, const Json& direction,
    int option_type_id, std::int64_t user_balance_id)
{
    Json body = Json::object();
    body["price"] = price;
    body["active_id"] = active;
    body["expired"] = expired;
    // "CALL" goes out as "call"; a direction that is not text raises ConversionError.
    body["direction"] = py_lower(direction);
    body["option_type_id"] = option_type_id;
    body["user_balance_id"] = user_balance_id;
    Json envelope = Json::object();
    envelope["body"] = std::move(body);
    envelope["name"] = "binary-options.open-option";
    envelope["version"] = "1.0";
    return envelope;
}

} // namespace

void Buyv3::operator()(
    const Json& price, const Json& active, const Json& direction, std::int64_t duration, const Json& request_id) const
{
    const Expiry expiry = expiry_from_broker_clock(api.timesync(), duration);
    const Json msg = binary_order(price, active, expiry.expired, direction, expiry.option_type_id, user_balance_id());
    // The id is sent as text, so 7 becomes "7" and null becomes "None". An empty text stays empty
    // and is replaced in Base.
    send_websocket_request(name, msg, py_str(request_id));
}

void Buyv3_by_raw_expired::operator()(const Json& price, const Json& active, const Json& direction,
    const std::string& option, const Json& expired, const Json& request_id) const
{
    int option_type_id = 0;
    if (option == "turbo")
        option_type_id = kTurbo;
    else if (option == "binary")
        option_type_id = kBinary;
    else
        throw ConversionError("option must be \"turbo\" or \"binary\": " + option);
    // An unknown option has already thrown by now, before the expiration or the balance is looked
    // at.
    const std::int64_t expiration = py_int(expired);
    const Json msg = binary_order(price, active, expiration, direction, option_type_id, user_balance_id());
    send_websocket_request(name, msg, py_str(request_id));
}

void Buyv2::operator()(const Json& price, const Json& active, const Json& direction, std::int64_t duration) const
{
    const Expiry expiry = expiry_from_broker_clock(api.timesync(), duration);
    Json msg = Json::object();
    msg["price"] = price;
    msg["act"] = active;
    msg["exp"] = expiry.expired;
    msg["type"] = expiry.option_type_id;
    msg["direction"] = py_lower(direction);
    msg["user_balance_id"] = user_balance_id();
    // The clock is read again here and keeps its fraction, so this value can be later than the
    // moment the expiration was chosen from.
    msg["time"] = api.timesync().server_timestamp();
    send_websocket_request(name, msg);
}

} // namespace robo::brokerapi::channels
