/*
 * Places margin orders, reads orders and positions, and closes positions. Placing, reading an
 * order and closing use single answer slots, each guarded by a mutex for the length of the
 * exchange. Positions are looked up through the order, whose "position_id" names them. ask_keyed
 * serves the requests that carry a key of their own: it presets an entry under the key, sends,
 * waits for the entry to be filled, and may leave an unanswered key waiting so that a later call
 * can pick up the answer.
 */
#include "brokerapi/facade/BrokerFacade.h"
#include "brokerapi/facade/SlotAsk.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/facade/FacadeRead.h"
#include "brokerapi/facade/SlotWait.h"
#include "brokerapi/ws/channels/MarginRequests.h"
#include "brokerapi/ws/channels/PositionRequests.h"
#include "util/Clock.h"

#include <algorithm>
#include <exception>
#include <iterator>

namespace robo {

using brokerapi::ClientAnswers;
using brokerapi::Json;

namespace {

// An absent option becomes JSON null, while a given 0.0 stays the number 0.
template <typename T> Json or_null(const std::optional<T>& value)
{
    return value ? Json(*value) : Json();
}

} // namespace

FlaggedReply BrokerFacade::get_order(std::int64_t buy_order_id)
{
    auto api = client();
    std::lock_guard slot(m_orderDataSlot);
    const Json frame = ask_single(
        *api, &brokerapi::ClientAnswers::order_data,
        [&] { brokerapi::channels::Get_order { channel(*api) }(Json(buy_order_id)); }, m_timings.reply,
        m_timings.recheck);
    // The answer frame is not echoed to standard output: it names the account's orders.
    if (status_ok(frame)) {
        return { true, frame.value("msg", Json()) };
    }
    return { false, Json() };
}

// Works in two stages: the request yields an order id, then get_order is polled until the order
// has left "pending_new". Success returns the id, a rejection its "reject_status", and other
// failures null.
FlaggedReply BrokerFacade::buy_order(const std::string& instrument_type, const std::string& instrument_id,
    const std::string& side, double amount, int leverage, const std::string& type, std::optional<double> limit_price,
    std::optional<double> stop_price, std::optional<std::string> stop_lose_kind, std::optional<double> stop_lose_value,
    std::optional<std::string> take_profit_kind, std::optional<double> take_profit_value, bool use_trail_stop,
    bool auto_margin_call, bool use_token_for_commission)
{
    auto api = client();
    Json orderId;
    {
        // Held until the id has been copied out, since a second order would overwrite
        // buy_order_id. It is released before the polling, which needs just the id.
        std::lock_guard slot(m_buyOrderSlot);
        {
            auto guard = api->lock_slots();
            // Without this the id of the previous order would end the wait at once.
            api->answers().buy_order_id = nullptr;
        }
        brokerapi::channels::Buy_place_order_temp { channel(*api) }(Json(instrument_type), Json(instrument_id),
            Json(side), Json(amount), Json(leverage), Json(type), or_null(limit_price), or_null(stop_price),
            or_null(stop_lose_kind), or_null(stop_lose_value), or_null(take_profit_kind), or_null(take_profit_value),
            Json(use_trail_stop), Json(auto_margin_call), Json(use_token_for_commission));
        await_answer(
            [&] {
                auto guard = api->lock_slots();
                orderId = api->answers().buy_order_id;
                return !orderId.is_null();
            },
            m_timings.reply, m_timings.recheck);
    }
    // Covers both a timeout, which leaves null, and an answer that is not an integer id.
    if (!orderId.is_number_integer()) {
        return { false, Json() };
    }
    auto order = get_order(orderId.get<std::int64_t>());
    const auto start = Clock::instance().steady_now();
    while (order.check && order.value.value("status", Json()) == Json("pending_new")) {
        // An order still pending when the reply time is up gives (false, null), which does not say
        // that the broker turned it down.
        if (seconds_since(start) > m_timings.reply.count()) {
            return { false, Json() };
        }
        order = get_order(orderId.get<std::int64_t>());
        Clock::instance().sleep_for(std::chrono::seconds(1));
    }
    if (!order.check) {
        return { false, Json() };
    }
    if (order.value.value("status", Json()) == Json("rejected")) {
        return { false, order.value.value("reject_status", Json()) };
    }
    return { true, orderId };
}

// An unreadable order throws, whereas a position request that fails or times out returns (false,
// null).
FlaggedReply BrokerFacade::get_position(std::int64_t buy_order_id)
{
    auto api = client();
    const auto order = get_order(buy_order_id);
    if (!order.check || !order.value.is_object()) {
        throw FacadeError("the order could not be read");
    }
    const Json frame = ask_keyed(&brokerapi::ReplySlots::position, 1000, [&](const Json& key) {
        brokerapi::channels::Get_position { channel(*api) }(order.value.value("position_id", Json()), key);
    });
    if (status_ok(frame)) {
        return { true, frame.value("msg", Json()) };
    }
    return { false, Json() };
}

// The entry goes before the key is freed. In the other order a new request could draw the same key
// and have its fresh preset erased here.
void BrokerFacade::let_go(
    brokerapi::BrokerAPI& api, brokerapi::RidMap brokerapi::ReplySlots::*slot, const std::string& key)
{
    {
        // Without the preset a late answer is not filed: nobody reads it any more.
        auto guard = api.lock_slots();
        (api.reply_slots().*slot).erase(Json(key));
    }
    std::lock_guard keys(m_keysMutex);
    m_awaitedKeys.erase(key);
}

FacadeJson BrokerFacade::ask_keyed(brokerapi::RidMap brokerapi::ReplySlots::*slot, int upper,
    const std::function<void(const FacadeJson& key)>& send, bool endsWithConnection, std::chrono::duration<double> keep)
{
    auto api = client();
    // The slot's requests still awaited from before: those of another connection, or
    // past their time, are let go; an answer come late to the others is this one's too.
    std::vector<KeptRequest> kept;
    {
        std::vector<KeptRequest> taken;
        {
            std::lock_guard lock(m_keptMutex);
            // The stable split keeps requests of other slots in front and this slot's behind them,
            // both in their old order, which the trimming below relies on. Taken requests belong
            // to this call until they are put back.
            const auto mine = std::stable_partition(
                m_kept.begin(), m_kept.end(), [&](const KeptRequest& r) { return r.slot != slot; });
            std::move(mine, m_kept.end(), std::back_inserter(taken));
            m_kept.erase(mine, m_kept.end());
        }
        const auto now = Clock::instance().steady_now();
        for (KeptRequest& request : taken) {
            if (request.api == api && request.until > now) {
                kept.push_back(std::move(request));
            } else {
                // Done after m_keptMutex is released, so that lock is never held together with the
                // slots or the keys. The request's own client is used, as it may differ from the
                // present one.
                let_go(*request.api, slot, request.key);
            }
        }
    }
    Json frame;
    std::string answeredBy;
    // Looks for an answer under the own key first, then under the kept ones, and notes which key
    // had it. A null entry is a preset still waiting. One client's slots suffice, because requests
    // of other clients were let go above.
    const auto landed = [&](const std::string* own) {
        auto guard = api->lock_slots();
        const auto& answers = api->reply_slots().*slot;
        const auto look = [&](const std::string& key) {
            const auto it = answers.find(Json(key));
            if (it != answers.end() && !it->second.is_null()) {
                frame = it->second;
                answeredBy = key;
                return true;
            }
            return false;
        };
        return (own != nullptr && look(*own))
            || std::any_of(kept.begin(), kept.end(), [&](const KeptRequest& r) { return look(r.key); });
    };
    std::optional<std::string> key;
    std::exception_ptr failure;
    // If a kept request has been answered meanwhile, its answer is returned and nothing is sent.
    if (!landed(nullptr)) {
        {
            std::lock_guard keys(m_keysMutex);
            // Drawing and registering share one lock, so two threads cannot get the same key. The
            // set spans all slots.
            key = draw_key(upper, [&](const std::string& k) { return m_awaitedKeys.count(k) != 0; });
            m_awaitedKeys.insert(*key);
        }
        {
            // The preset must stand before the send, since an answer without one is not filed.
            auto guard = api->lock_slots();
            (api->reply_slots().*slot)[Json(*key)] = nullptr;
        }
        try {
            send(Json(*key));
            await_answer([&] { return landed(&*key) || (endsWithConnection && connection_ended(*api)); },
                m_timings.reply, m_timings.recheck);
        } catch (...) {
            // Held back so that the keys are still tidied up and the kept requests put back; it is
            // rethrown at the end.
            failure = std::current_exception();
        }
    }
    // The answered key goes; the others still wait, this one's too while `keep` lasts.
    if (key) {
        // With `keep` at 60 s, a request that timed out stays registered for another minute, and a
        // call on the same slot in that time can take its answer. After a failure the key is
        // dropped at once.
        if (*key != answeredBy && !failure && keep.count() > 0) {
            kept.push_back({ slot, *key, api,
                Clock::instance().steady_now() + std::chrono::duration_cast<Clock::Duration>(keep) });
        } else {
            let_go(*api, slot, *key);
        }
    }
    const auto answered
        = std::find_if(kept.begin(), kept.end(), [&](const KeptRequest& r) { return r.key == answeredBy; });
    if (answered != kept.end()) {
        let_go(*api, slot, answered->key);
        kept.erase(answered);
    }
    // The front is the request that has waited longest, as new ones are added at the back.
    while (kept.size() > kKeptRequests) {
        let_go(*api, slot, kept.front().key);
        kept.erase(kept.begin());
    }
    {
        std::lock_guard lock(m_keptMutex);
        std::move(kept.begin(), kept.end(), std::back_inserter(m_kept));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return frame;
}

// The argument is passed to get_order as an order id; the id sent to the broker is the
// "position_id" found in that order. An order without one gives false and nothing is sent, while
// an unreadable order throws.
bool BrokerFacade::close_position(std::int64_t position_id)
{
    auto api = client();
    const auto order = get_order(position_id);
    if (!order.value.is_object()) {
        throw FacadeError("the order could not be read");
    }
    const Json positionId = order.value.value("position_id", Json());
    if (positionId.is_null()) {
        return false;
    }
    // Shared with close_position_v2, which waits on the same answer slot.
    std::lock_guard slot(m_closeSlot);
    const Json frame = ask_single(
        *api, &brokerapi::ClientAnswers::close_position_data,
        [&] { brokerapi::channels::Close_position { channel(*api) }(positionId); }, m_timings.reply, m_timings.recheck);
    return status_ok(frame);
}

} // namespace robo
