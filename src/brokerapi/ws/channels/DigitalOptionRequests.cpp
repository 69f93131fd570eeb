/*
 * Builds the digital option requests and computes the expiration that strike lists are asked for.
 * Placing an order differs from the other requests: its id is drawn at random under a reservation
 * and stays taken until release_placement_request_id is called with it. Closing positions and
 * asking for strikes use ids from the request counter and reserve nothing.
 */
#include "brokerapi/ws/channels/DigitalOptionRequests.h"

#include "brokerapi/RequestId.h"
#include "brokerapi/ws/channels/PyConvert.h"
#include "brokerapi/ws/channels/RequestIdReservations.h"
#include "brokerapi/ws/objects/TimeSync.h"
#include "util/DateTime.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <random>

namespace robo::brokerapi::channels {

namespace {

// Modulo with the sign of the divisor, as the broker's expiration rule was written.
std::int64_t floor_mod(std::int64_t a, std::int64_t b)
{
    // The C++ remainder follows the sign of the dividend: -7 % 60 is -7, and adding 60 gives 53.
    const std::int64_t r = a % b;
    return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

std::string random_placement_id()
{
    // Each draw changes the shared engine, so concurrent callers have to take turns.
    static std::mutex mutex;
    static std::mt19937_64 engine { std::random_device {}() };
    std::lock_guard lock(mutex);
    // Both bounds can be drawn, and a number can repeat; the reservation is what keeps ids apart.
    return std::to_string(std::uniform_int_distribution<int>(0, 100000)(engine));
}

} // namespace

std::int64_t digital_expiration_time(const TimeSync& timesync, std::int64_t duration)
{
    if (duration == 0)
        throw ConversionError("integer modulo by zero: duration 0");
    const std::int64_t t = py_int(Json(timesync.server_timestamp()));
    // Slots are counted on the local clock, so a zone with a half-hour offset has its marks at
    // other moments than UTC.
    const auto local = local_from_epoch(static_cast<double>(t));
    const auto minute = std::chrono::hh_mm_ss(local - std::chrono::floor<std::chrono::days>(local)).minutes().count();
    // At 10:07:20 with duration 5, the minute starts at 10:07:00 and 5 - 7 mod 5 = 3 minutes are
    // added, giving 10:10:00. Exactly on a mark, a full duration is added.
    std::int64_t slot = t - floor_mod(t, 60) + (duration - floor_mod(minute, duration)) * 60;
    // The test is strict: 10:09:50 keeps the 10:10:00 slot, 10:09:51 moves on to 10:15:00.
    if (t > slot - 10)
        slot += duration * 60;
    return slot;
}

std::string Digital_options_place_digital_option::operator()(const Json& instrument_id, const Json& amount) const
{
    Json body = Json::object();
    body["user_balance_id"] = user_balance_id();
    body["instrument_id"] = py_str(instrument_id);
    body["amount"] = py_str(amount);
    const Json msg = request_envelope("digital-options.place-digital-option", "1.0", std::move(body));

    return send_under_reserved_id(name, msg, AwaitedSlot::digital_option_placed_id, random_placement_id);
}

void release_placement_request_id(const std::string& request_id)
{
    // Expects the very text that placing the order returned.
    RequestIdReservations::of(AwaitedSlot::digital_option_placed_id).release(request_id);
}

void Digital_options_close_position::operator()(const Json& position_id) const
{
    Json body = Json::object();
    body["position_id"] = py_int(position_id);
    send_websocket_request(name, request_envelope("digital-options.close-position", "1.0", std::move(body)));
}

void Sell_Digital_Option::operator()(const Json& position_ids) const
{
    Json body = Json::object();
    // The type decides, not the length: a list holding one id is still sent as a batch.
    const bool batch = position_ids.is_array();
    body[batch ? "position_ids" : "position_id"] = position_ids;
    const char* operation = batch ? "digital-options.close-position-batch" : "digital-options.close-position";
    send_websocket_request(name, request_envelope(operation, "1.0", std::move(body)), next_request_id());
}

std::int64_t Strike_list::get_digital_expiration_time(std::int64_t duration) const
{
    return digital_expiration_time(api.timesync(), duration);
}

void Strike_list::operator()(const Json& underlying, std::int64_t duration) const
{
    const std::int64_t expiration = get_digital_expiration_time(duration);
    Json body = Json::object();
    body["type"] = "digital-option";
    body["underlying"] = underlying;
    // Seconds become milliseconds here, while the period below turns minutes into seconds: 5
    // becomes 300.
    body["expiration"] = expiration * 1000;
    body["period"] = duration * 60;
    Json msg = Json::object();
    msg["name"] = "get-strike-list";
    msg["body"] = std::move(body);
    msg["version"] = "4.0";
    send_websocket_request(name, msg);
}

} // namespace robo::brokerapi::channels
