/*
 * Completes the margin calls: closing by stored messages, changing orders, listing positions and
 * pending orders, history, leverages, fees and cancelling. Requests with a single answer slot hold
 * that slot's mutex from the send to the reply, so calls of the same kind run one after another.
 * Requests sent through ask_keyed carry a key and can overlap. A reply usually ends as a flag with
 * a value, and a timeout shows up as a null frame.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/facade/FacadeRead.h"
#include "brokerapi/facade/SlotAsk.h"
#include "brokerapi/ws/channels/MarginRequests.h"
#include "brokerapi/ws/channels/PositionRequests.h"

namespace robo {

using brokerapi::ClientAnswers;
using brokerapi::Json;

namespace {

// The margin answers' common verdict: (true, "msg") on status 2000, else (false, null).
FlaggedReply verdict(const Json& frame)
{
    if (status_ok(frame)) {
        return { true, frame.value("msg", Json()) };
    }
    return { false, Json() };
}

} // namespace

// Finds the id to close in the messages already stored for the order, so unlike close_position it
// does not ask for the order first. It returns false without sending when no message has carried
// an id yet.
bool BrokerFacade::close_position_v2(std::int64_t position_id)
{
    auto api = client();
    // The broker's position id is the "external_id" of the order's position message,
    // or the option id of a binary option's own messages.
    Json target;
    {
        // Ends before the request below, because the reply can be read only with the slots free
        // again.
        auto guard = api->lock_slots();
        const auto& async = api->reply_slots().order_async;
        const auto order = async.find(position_id);
        if (order != async.end()) {
            for (const auto& [name, frame] : order->second) {
                const Json msg = frame.is_object() ? frame.value("msg", Json()) : Json();
                if (name == "position-changed" && msg.is_object() && msg.contains("external_id")) {
                    // This id has priority and ends the search. If a message with option_id 7 is
                    // visited first and then "position-changed" with external_id 9, the target is
                    // 9.
                    target = msg["external_id"];
                    break;
                }
                if (msg.is_object() && msg.contains("option_id")) {
                    // No break here: a later "position-changed" may still replace this id.
                    target = msg["option_id"];
                }
            }
        }
    }
    if (target.is_null()) {
        return false;
    }
    std::lock_guard slot(m_closeSlot);
    return status_ok(ask_single(
        *api, &ClientAnswers::close_position_data,
        [&] { brokerapi::channels::Close_position { channel(*api) }(target); }, m_timings.reply, m_timings.recheck));
}

// Failures come in three forms: a text when the target cannot be settled, null when no answer came
// in time, and the whole frame when the broker refused. Success carries just the "msg" part.
FlaggedReply BrokerFacade::change_order(const std::string& ID_Name, std::int64_t order_id,
    const FacadeJson& stop_lose_kind, const FacadeJson& stop_lose_value, const FacadeJson& take_profit_kind,
    const FacadeJson& take_profit_value, bool use_trail_stop, bool auto_margin_call)
{
    Json target;
    if (ID_Name == "position_id") {
        // get_order takes its own slot mutex and is finished before m_tpslSlot is locked, so the
        // two are not nested.
        const FlaggedReply order = get_order(order_id);
        if (!order.check) {
            return { false, Json("change_order fail to get position_id") };
        }
        target = order.value.value("position_id", Json());
    } else if (ID_Name == "order_id") {
        target = order_id;
    } else {
        return { false, Json("change_order input error ID_Name") };
    }
    auto api = client();
    std::lock_guard slot(m_tpslSlot);
    // Both requests go out in one send, but the wait is for the tpsl_changed_respond slot; the
    // reply to the margin call setting is not part of the result.
    const Json frame = ask_single(
        *api, &ClientAnswers::tpsl_changed_respond,
        [&] {
            brokerapi::channels::Change_Tpsl { channel(*api) }(ID_Name, target, stop_lose_kind, stop_lose_value,
                take_profit_kind, take_profit_value, Json(use_trail_stop));
            brokerapi::channels::ChangeAutoMarginCall { channel(*api) }(ID_Name, target, Json(auto_margin_call));
        },
        m_timings.reply, m_timings.recheck);
    if (frame.is_null()) {
        return { false, Json() };
    }
    if (status_ok(frame)) {
        return { true, frame.value("msg", Json()) };
    }
    return { false, frame };
}

// Returns the whole frame on success as well as on refusal, where change_order unwraps "msg" on
// success. A null value means that no answer came.
FlaggedReply BrokerFacade::change_auto_margin_call(
    const std::string& ID_Name, const FacadeJson& ID, bool auto_margin_call)
{
    auto api = client();
    std::lock_guard slot(m_marginCallSlot);
    const Json frame = ask_single(
        *api, &ClientAnswers::auto_margin_call_changed_respond,
        [&] { brokerapi::channels::ChangeAutoMarginCall { channel(*api) }(ID_Name, ID, Json(auto_margin_call)); },
        m_timings.reply, m_timings.recheck);
    if (frame.is_null()) {
        return { false, Json() };
    }
    return { status_ok(frame), frame };
}

FlaggedReply BrokerFacade::get_positions(const std::string& instrument_type, std::chrono::duration<double> keep)
{
    auto api = client();
    // The `true` ends the wait early when the connection ends. `keep` sets how long an unanswered
    // request stays open for a later call to collect.
    return verdict(ask_keyed(
        &brokerapi::ReplySlots::positions, 1000,
        [&](const Json& key) { brokerapi::channels::Get_positions { channel(*api) }(Json(instrument_type), key); },
        true, keep));
}

// Returns the raw frame without checking its status, or null if none came. It files under the same
// reply slot as get_position; the keys keep the two apart.
FacadeJson BrokerFacade::get_digital_position_by_position_id(const FacadeJson& position_id)
{
    auto api = client();
    return ask_keyed(&brokerapi::ReplySlots::position, 1000,
        [&](const Json& key) { brokerapi::channels::Get_digital_position { channel(*api) }(position_id, key); });
}

// A refusal and a timeout both come out as (false, null).
FlaggedReply BrokerFacade::get_pending(const std::string& instrument_type)
{
    auto api = client();
    std::lock_guard slot(m_pendingSlot);
    return verdict(ask_single(
        *api, &ClientAnswers::deferred_orders,
        [&] { brokerapi::channels::GetDeferredOrders { channel(*api) }(Json(instrument_type)); }, m_timings.reply,
        m_timings.recheck));
}

FlaggedReply BrokerFacade::get_position_history(const std::string& instrument_type)
{
    auto api = client();
    std::lock_guard slot(m_historySlot);
    return verdict(ask_single(
        *api, &ClientAnswers::position_history,
        [&] { brokerapi::channels::Get_position_history { channel(*api) }(Json(instrument_type)); }, m_timings.reply,
        m_timings.recheck));
}

// Unlike get_position_history it takes no mutex, since the key ties a reply to its request. Limit,
// offset, start and end are passed on unchanged. Keys are drawn with an upper value of 100,
// against 1000 for positions.
FlaggedReply BrokerFacade::get_position_history_v2(const std::string& instrument_type, std::int64_t limit,
    std::int64_t offset, std::int64_t start, std::int64_t end, std::chrono::duration<double> keep)
{
    auto api = client();
    return verdict(ask_keyed(
        &brokerapi::ReplySlots::position_history_v2, 100,
        [&](const Json& key) {
            brokerapi::channels::Get_position_history_v2 { channel(*api) }(
                Json(instrument_type), Json(limit), Json(offset), Json(start), Json(end), key);
        },
        true, keep));
}

FlaggedReply BrokerFacade::get_available_leverages(const std::string& instrument_type, const std::string& actives)
{
    auto api = client();
    // With no asset name given, active_id is not called and a text is sent in place of the id. The
    // asset is settled before the mutex is taken, so the slot is held for the exchange alone.
    const Json asset = actives.empty() ? Json("") : Json(active_id(actives));
    std::lock_guard slot(m_leveragesSlot);
    return verdict(ask_single(
        *api, &ClientAnswers::available_leverages,
        [&] { brokerapi::channels::Get_available_leverages { channel(*api) }(Json(instrument_type), asset); },
        m_timings.reply, m_timings.recheck));
}

// False means refused or not answered in time, so it does not prove that the order is still open.
bool BrokerFacade::cancel_order(std::int64_t buy_order_id)
{
    auto api = client();
    std::lock_guard slot(m_canceledSlot);
    return status_ok(ask_single(
        *api, &ClientAnswers::order_canceled,
        [&] { brokerapi::channels::Cancel_order { channel(*api) }(Json(buy_order_id)); }, m_timings.reply,
        m_timings.recheck));
}

FlaggedReply BrokerFacade::get_overnight_fee(const std::string& instrument_type, const std::string& active)
{
    auto api = client();
    // Here the asset is required: the name goes to active_id even when it is empty.
    const Json asset(active_id(active));
    std::lock_guard slot(m_feeSlot);
    return verdict(ask_single(
        *api, &ClientAnswers::overnight_fee,
        [&] { brokerapi::channels::Get_overnight_fee { channel(*api) }(Json(instrument_type), asset); },
        m_timings.reply, m_timings.recheck));
}

} // namespace robo
