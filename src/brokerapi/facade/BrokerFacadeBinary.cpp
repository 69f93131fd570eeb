#include "brokerapi/facade/BrokerFacade.h"
#include "brokerapi/facade/SlotAsk.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/Expiration.h"
#include "brokerapi/facade/AgreedExpiry.h"
#include "brokerapi/facade/FacadeRead.h"
#include "brokerapi/facade/SlotWait.h"
#include "brokerapi/ws/channels/BinaryOrders.h"
#include "brokerapi/ws/channels/PositionRequests.h"
#include "brokerapi/ws/objects/TimeSync.h"

#include <cmath>

namespace robo {

using brokerapi::Json;

namespace {

double amount_of(const Json& msg, const char* key)
{
    return number_field(msg, key, "option result");
}

} // namespace

BinaryBuyResult BrokerFacade::buy(double price, const std::string& ACTIVES, const std::string& ACTION, int expirations)
{
    return buy(price, ACTIVES, ACTION, expirations, 0.05);
}

// A key answered late must never be handed to a later order, or that order would
// read the stale answer: timed-out keys are retired, the last kRetiredBuyKeyLimit
// of them at once. The draw, the facade's keys and the reply slots are each locked
// on their own, never one inside another: a burst of orders would otherwise queue
// on the keys while each holder waits for the slot lock the receive thread is
// filing under.
bool BrokerFacade::claim_buy_key(brokerapi::BrokerAPI& api, const std::string& key)
{
    {
        std::lock_guard keys(m_keysMutex);
        if (m_awaitedBuyKeys.count(key) != 0 || m_retiredBuyKeys.count(key) != 0) {
            return false;
        }
        m_awaitedBuyKeys.insert(key);
    }
    {
        auto guard = api.lock_slots();
        auto& slot = api.buy_multi_option();
        if (slot.count(key) == 0) {
            // The preset is what lets the receive thread file the answer.
            slot[key] = Json { { "id", nullptr }, { "value", nullptr } };
            return true;
        }
    }
    // Another client awaits it.
    std::lock_guard keys(m_keysMutex);
    m_awaitedBuyKeys.erase(key);
    return false;
}

std::optional<std::string> BrokerFacade::reserve_buy_key(brokerapi::BrokerAPI& api)
{
    for (int attempt = 0; attempt < kBuyKeyDraws; ++attempt) {
        std::string key;
        {
            std::lock_guard randomLock(m_randomMutex);
            std::uniform_int_distribution<int> d10000(0, 10000), d1000(0, 1000), d100(0, 100);
            key = std::to_string(d10000(m_random) + d1000(m_random) + d100(m_random));
        }
        if (claim_buy_key(api, key)) {
            return key;
        }
    }
    // The draws crowd the middle of the range: every key is looked at once before none is taken.
    for (int k = 0; k <= kHighestBuyKey; ++k) {
        std::string key = std::to_string(k);
        if (claim_buy_key(api, key)) {
            return key;
        }
    }
    return std::nullopt;
}

void BrokerFacade::retire_buy_key(const std::string& key)
{
    // Under m_keysMutex.
    if (m_retiredBuyKeys.insert(key).second) {
        m_retiredBuyOrder.push_back(key);
    }
    while (m_retiredBuyOrder.size() > kRetiredBuyKeyLimit) {
        m_retiredBuyKeys.erase(m_retiredBuyOrder.front());
        m_retiredBuyOrder.pop_front();
    }
}

BinaryBuyResult BrokerFacade::buy(
    double price, const std::string& ACTIVES, const std::string& ACTION, int expirations, double sleep_time)
{
    auto api = client();
    const std::int64_t activeId = active_id(ACTIVES);
    // Worked out once and sent as it was checked: a second read of the broker's
    // clock could name another mark. An unanswered order is looked for by it later.
    const double brokerNow = api->timesync().server_timestamp();
    const brokerapi::ExpirationChoice expiry = agreed_binary_expiry(brokerNow, expirations);
    const std::int64_t askedExpiry = expiry.expiration;
    std::shared_lock orderMap(m_orderMapMutex);

    const std::optional<std::string> reserved = reserve_buy_key(*api);
    if (!reserved) {
        // Nothing left for the broker: refused here, before sending, never an order without an answer.
        BinaryBuyResult refused { false, Json("buy not sent: no request id free"), std::nullopt, std::nullopt, false };
        refused.not_sent = true;
        return refused;
    }
    const std::string key = *reserved;
    auto finish = [&](bool retire) {
        {
            auto guard = api->lock_slots();
            api->buy_multi_option().erase(key);
        }
        std::lock_guard keys(m_keysMutex);
        m_awaitedBuyKeys.erase(key);
        if (retire) {
            retire_buy_key(key);
        }
    };

    try {
        brokerapi::channels::Buyv3_by_raw_expired { channel(*api) }(Json(price), Json(activeId), Json(ACTION),
            expiry.index < 5 ? "turbo" : "binary", Json(askedExpiry), Json(key));
    } catch (const std::exception& error) {
        // A send that fails as the connection ends may still have reached the broker:
        // it is an order without an answer, never one to send again.
        keep_awaiting('B', key, api);
        BinaryBuyResult unsent { false, Json(error.what()), std::nullopt, askedExpiry, true, key };
        unsent.sent_at = brokerNow;
        return unsent;
    }
    // The pause is the longest time between two looks; a landing frame wakes the wait at once.
    // Without an answer the order may still have been taken: the caller must not send it again.
    BinaryBuyResult result { false, Json("buy late 15 sec"), std::nullopt, askedExpiry, true, key };
    bool answered = false;
    await_answer(
        "option", key,
        [&] {
            Json entry;
            {
                auto guard = api->lock_slots();
                const auto& slot = api->buy_multi_option();
                const auto it = slot.find(key);
                entry = it == slot.end() ? Json() : it->second;
            }
            // A complete answer counts even when it is read at the limit: reporting it late
            // would have the caller place the same order again.
            if (auto answer = binary_answer(entry)) {
                result = std::move(*answer);
                answered = true;
                return true;
            }
            // A connection that has ended, or that another thread replaced, brings no answer:
            // no use waiting out the bound.
            return connection_ended(*api) || superseded(*api);
        },
        m_timings.order_answer, std::chrono::duration<double>(sleep_time));
    if (answered && result.check && result.expiry != askedExpiry) {
        // The order asked for its expiry and the broker's clock agreed to it: an answer
        // that names another would end the wait for the result before or long after it.
        if (!result.other_expiry) {
            result.other_expiry = Json(*result.expiry);
        }
        result.expiry = askedExpiry;
    }
    if (answered) {
        finish(false);
    } else {
        keep_awaiting('B', key, api);
    }
    result.sent_at = brokerNow;
    return result;
}

std::optional<BinaryBuyResult> BrokerFacade::binary_answer(const Json& entry)
{
    if (!entry.is_object()) {
        return std::nullopt;
    }
    if (entry.contains("message")) {
        return BinaryBuyResult { false, entry["message"], std::nullopt, std::nullopt, false };
    }
    if (!entry.contains("id") || !entry["id"].is_number_integer() || !entry.contains("value")
        || !entry.contains("exp")) {
        return std::nullopt;
    }
    BinaryBuyResult result { true, entry["id"], std::nullopt, std::nullopt };
    if (entry["value"].is_number()) {
        result.rate = entry["value"].get<double>();
    }
    result.expiry = broker_whole(entry["exp"]);
    if (!result.expiry) {
        result.other_expiry = entry["exp"];
    }
    return result;
}

BinaryWinResult BrokerFacade::check_win_v4(std::int64_t id_number, double polling_time)
{
    return await_binary_settlement(id_number, polling_time, m_timings.binary_result);
}

BinaryWinResult BrokerFacade::await_binary_settlement(
    std::int64_t id_number, double polling_time, std::chrono::duration<double> limit)
{
    auto api = client();
    note_awaited_order(*api, id_number);
    Json frame;
    await_keyed(
        brokerapi::settled_option_key(id_number),
        [&] {
            {
                auto guard = api->lock_slots();
                const auto& closed = api->reply_slots().socket_option_closed;
                const auto it = closed.find(Json(id_number));
                if (it != closed.end() && !it->second.is_null()) {
                    frame = it->second;
                }
            }
            // A settlement pushed while the connection is down is lost: the caller asks for it.
            return !frame.is_null() || !api->websocket_alive();
        },
        limit, std::chrono::duration<double>(polling_time));
    if (frame.is_null()) {
        return {};
    }
    if (!frame.contains("msg") || !frame["msg"].is_object() || !frame["msg"].contains("win")) {
        throw FacadeError("option result without \"win\"");
    }
    const Json& msg = frame["msg"];
    const Json& win = msg["win"];
    const std::string word = win.is_string() ? win.get<std::string>() : win.dump();
    const std::optional<double> receivedAt = broker_number(frame.value("received_at", Json()));
    if (word == "equal") {
        return { word, Number(0), receivedAt };
    }
    if (word == "loose") {
        return { word, Number(-amount_of(msg, "sum")), receivedAt };
    }
    return { word, Number(amount_of(msg, "win_amount") - amount_of(msg, "sum")), receivedAt };
}

FacadeJson BrokerFacade::sell_option(const std::vector<std::int64_t>& options_ids)
{
    auto api = client();
    std::lock_guard slot(m_soldOptionsSlot);
    const Json frame = ask_single(
        *api, &brokerapi::ClientAnswers::sold_options_respond,
        [&] { brokerapi::channels::Sell_Option { channel(*api) }(Json(options_ids)); }, m_timings.reply,
        m_timings.recheck);
    return frame;
}

} // namespace robo
