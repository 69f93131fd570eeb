/*
 * Places digital options, follows them to their result and closes them. buy_digital_spot turns the
 * broker time into an expiry and an instrument id, place_digital sends the order and waits for the
 * answer under its request id, and an unanswered spot order that drew an id goes to keep_awaiting.
 * Results are read in two ways: from position frames through digital_result_of, or by asking for
 * the position again and again in check_win_digital. close_digital_option and sell_digital_option
 * each hold a slot mutex for the whole exchange, because their answers land in a single field of
 * the client.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/Expiration.h"
#include "brokerapi/facade/AgreedExpiry.h"
#include "brokerapi/facade/DigitalInstrument.h"
#include "brokerapi/facade/FacadeRead.h"
#include "brokerapi/facade/SlotAsk.h"
#include "brokerapi/ws/channels/DigitalOptionRequests.h"
#include "brokerapi/ws/channels/PositionRequests.h"
#include "brokerapi/ws/channels/RequestIdReservations.h"
#include "brokerapi/ws/objects/TimeSync.h"

#include <cstdio>
#include <ctime>
#include <functional>

namespace robo {

using brokerapi::Json;

namespace {

// Uses the local time zone, whose minute can differ from the UTC one: at an offset of five and a
// half hours, 12:00 UTC gives 30.
int local_minute(std::int64_t epoch)
{
    const auto t = static_cast<std::time_t>(epoch);
    std::tm tm {};
    if (localtime_r(&t, &tm) == nullptr) {
        throw FacadeError("the time zone cannot place the digital expiry");
    }
    return tm.tm_min;
}

// Cuts the time to the minute: epoch 90 is 00:01:30 and gives "197001010001".
std::string utc_minute_stamp(std::int64_t epoch)
{
    const auto t = static_cast<std::time_t>(epoch);
    std::tm tm {};
    if (gmtime_r(&t, &tm) == nullptr) {
        throw FacadeError("the digital expiry has no calendar date");
    }
    char text[64];
    std::snprintf(
        text, sizeof text, "%04d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    return text;
}

// Throws where a default of 0 would pass a missing amount off as a real profit.
double money(const Json& msg, const char* key)
{
    if (!msg.is_object() || !msg.contains(key) || !msg[key].is_number()) {
        throw FacadeError(std::string("position without a numeric \"") + key + "\"");
    }
    return msg[key].get<double>();
}

// Sends a placement and waits for its answer under the id the request drew: the order id
// or the refusal map; nullopt when none came within `limit`. `notSent` tells that no
// request id was free, so nothing was sent at all. `rid` is the request id drawn,
// empty when the send failed before one was; an id left without an answer stays
// drawn: the caller releases it.
std::optional<Json> place_digital(brokerapi::BrokerAPI& api, const std::string& instrument, double amount,
    std::chrono::duration<double> limit, std::chrono::duration<double> interval,
    const std::function<bool()>& superseded, std::string& rid, bool& notSent)
{
    notSent = false;
    try {
        rid = brokerapi::channels::Digital_options_place_digital_option { api }(Json(instrument), Json(amount));
    } catch (const brokerapi::channels::NoFreeRequestId&) {
        // Told apart from other failures because nothing went out here, whereas after those the
        // order may already exist at the broker.
        notSent = true;
        return std::nullopt;
    } catch (const std::exception&) {
        // A send that fails as the connection ends may still have reached the broker.
        return std::nullopt;
    }
    std::optional<Json> answer;
    await_answer(
        "digital-option-placed", rid,
        [&] {
            {
                auto guard = api.lock_slots();
                // Read before the connection is tested, so an answer that came just before a drop
                // is still returned.
                answer = api.reply_slots().digital_option_placed_id.get(Json(rid));
            }
            // A connection that has ended, or that another thread replaced, brings no
            // answer: no use waiting out the bound.
            return answer.has_value() || connection_ended(api) || superseded();
        },
        limit, interval);
    if (answer) {
        brokerapi::channels::release_placement_request_id(rid);
    }
    return answer;
}

// A broker refusal also has false as its first value; not_sent is what tells the two apart.
FlaggedReply not_sent_placement()
{
    FlaggedReply refused { false, Json("buy not sent: no request id free") };
    refused.not_sent = true;
    return refused;
}

} // namespace

// For EURUSD, expiry 90, duration 1 and side C this gives "doEURUSD197001010001PT1MCSPT".
std::string digital_instrument_id(const std::string& active, std::int64_t expiry, int duration, char side)
{
    return "do" + active + utc_minute_stamp(expiry) + "PT" + std::to_string(duration) + "M" + side + "SPT";
}

// For durations above one minute, walks forward minute by minute to the first local minute
// divisible by the duration. With duration 5 at 12:04:40 local time, the search starts at 12:06:10
// and returns 12:10:10; the seconds stay in, and the instrument id drops them.
std::int64_t digital_spot_expiry(std::int64_t serverSeconds, int duration)
{
    if (duration <= 0) {
        throw FacadeError("a digital option needs a duration of at least one minute");
    }
    if (duration == 1) {
        return brokerapi::get_expiration_time(static_cast<double>(serverSeconds), 1).expiration;
    }
    // Every hour has a minute 0, so a day of minutes always finds the mark.
    constexpr int kMinutesLookedAt = 24 * 60;
    // Ninety seconds keep the named minute at least 31 seconds away: from 12:03:29 the start is
    // 12:04:59, which names 12:04.
    std::int64_t expiry = serverSeconds + 90;
    for (int looked = 0; looked < kMinutesLookedAt; ++looked, expiry += 60) {
        if (local_minute(expiry) % duration == 0) {
            return expiry;
        }
    }
    throw FacadeError("no digital expiry mark within a day of the broker time");
}

// An order id gives true, a refusal gives false with the broker's answer, and silence gives false
// with a third value of true and the request id. An unknown action is turned down before the
// client is even fetched.
FlaggedReply BrokerFacade::buy_digital_spot(
    const std::string& active, double amount, const std::string& action, int duration)
{
    char side = 0;
    if (action == "put") {
        side = 'P';
    } else if (action == "call") {
        side = 'C';
    } else {
        return { false, Json("buy_digital_spot active error") };
    }
    auto api = client();
    const double brokerNow = api->timesync().server_timestamp();
    const auto now = whole_part(brokerNow);
    if (!now) {
        throw FacadeError("broker clock out of range");
    }
    const std::int64_t expiry = agreed_digital_expiry(*now, duration);
    const std::string instrument = digital_instrument_id(active, expiry, duration, side);
    // The instrument names the minute alone, and the broker expires the order at it.
    const std::int64_t named = expiry - (expiry % 60 + 60) % 60;
    std::string rid;
    bool notSent = false;
    const auto answer = place_digital(
        *api, instrument, amount, m_timings.digital_order_answer, m_timings.recheck, [&] { return superseded(*api); },
        rid, notSent);
    if (notSent) {
        return not_sent_placement();
    }
    if (!answer) {
        // The order may have been taken all the same: the caller must ask before sending it again.
        if (!rid.empty()) {
            // Kept with the client it was sent on, whose slots would hold a late answer even after
            // a reconnect. Without an id there is nothing to look one up by.
            keep_awaiting('D', rid, api);
        }
        FlaggedReply unanswered { false, Json(), true, rid };
        unanswered.sent_at = brokerNow;
        // This is the expiry cut down to its full minute, 130 becoming 120; adding 60 before the
        // second remainder keeps it a round-down below zero as well.
        unanswered.expiry = named;
        return unanswered;
    }
    FlaggedReply placed { answer->is_number_integer(), *answer };
    placed.sent_at = brokerNow;
    placed.expiry = named;
    return placed;
}

// Copies the frames under the lock, so frames arriving later do not change the result. An order
// with no frames gives an empty object.
FacadeJson BrokerFacade::get_async_order(std::int64_t buy_order_id)
{
    auto api = client();
    auto guard = api->lock_slots();
    Json record = Json::object();
    for (const auto& [name, frame] : api->reply_slots().order_async[buy_order_id]) {
        record[name] = frame;
    }
    return record;
}

// An order whose first frame does not come in time looks the same as an open one: not closed, with
// 0.
std::optional<DigitalWinResult> BrokerFacade::check_win_digital_v2(std::int64_t buy_order_id)
{
    auto api = client();
    const Json frame = await_position_frame(*api, buy_order_id, m_timings, m_timings.digital_first_frame);
    if (frame.is_null() || !frame.contains("msg") || frame["msg"].is_null()) {
        return DigitalWinResult { false, Number(0) };
    }
    return digital_result_of(frame["msg"]);
}

DigitalWinResult BrokerFacade::await_digital_settlement(std::int64_t buy_order_id, std::chrono::duration<double> limit)
{
    auto api = client();
    note_awaited_order(*api, buy_order_id);
    DigitalWinResult result { false, Number(0) };
    await_keyed(
        brokerapi::position_key(buy_order_id),
        [&] {
            Json frame;
            {
                auto guard = api->lock_slots();
                const auto& async = api->reply_slots().order_async;
                // Using find rather than [] keeps a mere look from leaving an empty record for
                // this order.
                const auto order = async.find(buy_order_id);
                if (order != async.end()) {
                    const auto it = order->second.find("position-changed");
                    if (it != order->second.end()) {
                        frame = it->second;
                    }
                }
            }
            if (frame.is_object() && frame.contains("msg") && frame["msg"].is_object()) {
                result = digital_result_of(frame["msg"]);
            }
            // A report pushed while the connection is down is lost: the caller asks for it.
            return result.closed || !api->websocket_alive();
        },
        limit, m_timings.recheck);
    return result;
}

// Expects a JSON object, as value() throws on other types. An expired option yields close_profit
// less the stake: 18.5 on a stake of 10 gives 8.5, and 0 gives -10. A default close carries its
// profit in pnl_realized already.
DigitalWinResult digital_result_of(const Json& d)
{
    if (d.value("status", Json()) != Json("closed")) {
        return DigitalWinResult { false, Number(0) };
    }
    const Json reason = d.value("close_reason", Json());
    if (reason == Json("expired")) {
        return DigitalWinResult { true, Number(money(d, "close_profit") - money(d, "invest")) };
    }
    if (reason == Json("default")) {
        return DigitalWinResult { true, Number(money(d, "pnl_realized")) };
    }
    // Any other close still ends the position; its realised profit is what it made.
    if (d.contains("pnl_realized") && d["pnl_realized"].is_number()) {
        return DigitalWinResult { true, Number(d["pnl_realized"].get<double>()) };
    }
    return DigitalWinResult { true, Number(money(d, "close_profit") - money(d, "invest")) };
}

// Gives nullopt when the position frame or the answer does not come in time, so a caller can tell
// silence from a refusal, which is false.
std::optional<bool> BrokerFacade::close_digital_option(std::int64_t position_id)
{
    auto api = client();
    std::lock_guard slot(m_resultSlot);
    {
        auto guard = api->lock_slots();
        // Cleared before sending, since an older result would otherwise be taken for this answer.
        // The mutex above keeps other closers out until it has been read.
        api->answers().result = nullptr;
    }
    const Json frame = await_position_frame(*api, position_id, m_timings, m_timings.reply);
    if (frame.is_null()) {
        return std::nullopt;
    }
    if (!frame.contains("msg") || !frame["msg"].is_object() || !frame["msg"].contains("external_id")) {
        throw FacadeError("position frame without \"external_id\"");
    }
    // The close request names the position by the external_id from its frame, so the frame has to
    // be fetched first.
    brokerapi::channels::Digital_options_close_position { channel(*api) }(frame["msg"]["external_id"]);
    Json result;
    await_answer(
        [&] {
            auto guard = api->lock_slots();
            result = api->answers().result;
            return !result.is_null();
        },
        m_timings.reply, m_timings.recheck);
    if (result.is_null()) {
        return std::nullopt;
    }
    return result == Json(true);
}

FacadeJson BrokerFacade::get_digital_position(std::int64_t order_id)
{
    auto api = client();
    const Json frame = await_position_frame(*api, order_id, m_timings, m_timings.reply);
    if (frame.is_null()) {
        return nullptr;
    }
    if (!frame.contains("msg") || !frame["msg"].is_object() || !frame["msg"].contains("external_id")) {
        throw FacadeError("position frame without \"external_id\"");
    }
    return ask_keyed(&brokerapi::ReplySlots::position, 1000, [&](const Json& key) {
        brokerapi::channels::Get_digital_position { channel(*api) }(frame["msg"]["external_id"], key);
    });
}

// Takes a ready instrument id and, unlike buy_digital_spot, frees the request id as soon as the
// wait ends without an answer, so late_order_answer has nothing to find.
FlaggedReply BrokerFacade::buy_digital(double amount, const std::string& instrument_id)
{
    auto api = client();
    std::string rid;
    bool notSent = false;
    const auto answer = place_digital(
        *api, instrument_id, amount, m_timings.digital_order, m_timings.recheck, [&] { return superseded(*api); }, rid,
        notSent);
    if (notSent) {
        return not_sent_placement();
    }
    if (!answer && !rid.empty()) {
        brokerapi::channels::release_placement_request_id(rid);
    }
    if (!answer) {
        return { false, Json("buy_digital loss digital_option_placed_id") };
    }
    // A refusal is no order: only an order id counts as success.
    return { answer->is_number_integer(), *answer };
}

FacadeJson BrokerFacade::sell_digital_option(const FacadeJson& options_ids)
{
    auto api = client();
    // One "position-closed" answer fills this slot and the position-close slot alike.
    std::lock_guard slot(m_closeSlot);
    return ask_single(
        *api, &brokerapi::ClientAnswers::sold_digital_options_respond,
        [&] { brokerapi::channels::Sell_Digital_Option { channel(*api) }(options_ids); }, m_timings.reply,
        m_timings.recheck);
}

std::optional<double> BrokerFacade::check_win_digital(std::int64_t buy_order_id, double polling_time)
{
    const auto pause = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(polling_time));
    const auto start = Clock::instance().steady_now();
    while (seconds_since(start) < m_timings.binary_result.count()) {
        // Sleeps before the first request as well, so a result takes at least polling_time, and
        // the limit is checked only between rounds.
        Clock::instance().sleep_for(pause);
        const Json data = get_digital_position(buy_order_id);
        if (data.is_null()) {
            continue;
        }
        const Json& p = field(field(data, "msg", "position answer"), "position", "position answer");
        if (field(p, "status", "position") != Json("closed")) {
            continue;
        }
        const Json& reason = field(p, "close_reason", "position");
        if (reason == Json("default")) {
            return number_field(p, "pnl_realized", "position");
        }
        if (reason == Json("expired")) {
            // For an expired option the stake is taken off here: a pnl_realized of 18.5 less a
            // buy_amount of 10 gives 8.5.
            return number_field(p, "pnl_realized", "position") - number_field(p, "buy_amount", "position");
        }
    }
    return std::nullopt;
}

} // namespace robo
