#pragma once

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/facade/FacadeTimings.h"
#include "brokerapi/facade/SlotWait.h"

#include <functional>
#include <stdexcept>

namespace robo {

// True when no answer can come on `api` any more: its WebSocket has ended or never opened.
inline bool connection_ended(const brokerapi::BrokerAPI& api)
{
    try {
        return !api.websocket_alive();
    } catch (const std::logic_error&) {
        return true;
    }
}

// One request-and-wait on a single slot of the client: reset, send, poll until the
// slot is no longer null or `limit` has passed (null then). The slot's own lock is
// the caller's; the reset comes before the send so that an early answer survives.
// With `endsWithConnection` the wait also ends, null, as soon as the connection does.
inline brokerapi::Json ask_single(brokerapi::BrokerAPI& api, brokerapi::Json brokerapi::ClientAnswers::*slot,
    const std::function<void()>& send, std::chrono::duration<double> limit, std::chrono::duration<double> interval,
    bool endsWithConnection = false)
{
    {
        auto guard = api.lock_slots();
        api.answers().*slot = nullptr;
    }
    send();
    brokerapi::Json value;
    await_answer(
        [&] {
            {
                auto guard = api.lock_slots();
                value = api.answers().*slot;
            }
            return !value.is_null() || (endsWithConnection && connection_ended(api));
        },
        limit, interval);
    return value;
}

// A wait for the result of order `orderId` begins: its reports are kept from
// now on even when reports on other orders stream in (ReplySlots::note_placed).
inline void note_awaited_order(brokerapi::BrokerAPI& api, std::int64_t orderId)
{
    auto guard = api.lock_slots();
    api.reply_slots().note_placed(orderId);
}

// The order's last "position-changed" frame, or null when none came within `limit`.
inline brokerapi::Json await_position_frame(
    brokerapi::BrokerAPI& api, std::int64_t orderId, const FacadeTimings& timings, std::chrono::duration<double> limit)
{
    note_awaited_order(api, orderId);
    brokerapi::Json frame;
    await_keyed(
        brokerapi::position_key(orderId),
        [&] {
            auto guard = api.lock_slots();
            const auto& async = api.reply_slots().order_async;
            const auto order = async.find(orderId);
            if (order != async.end()) {
                const auto it = order->second.find("position-changed");
                if (it != order->second.end() && !it->second.is_null()) {
                    frame = it->second;
                }
            }
            return !frame.is_null();
        },
        limit, timings.recheck);
    return frame;
}

} // namespace robo
