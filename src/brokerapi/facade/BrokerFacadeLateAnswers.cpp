/*
 * Remembers which client an unanswered order was sent on, so an answer that lands after the caller
 * stopped waiting can still be read from that client's slots. keep_awaiting files the client under
 * kind and key, late_order_answer looks without removing, and forget_order_answer drops the entry
 * and clears up its key. The pointer is taken out under m_lateMutex first, and the slot lock is
 * taken only after that mutex is released.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/ws/channels/DigitalOptionRequests.h"

namespace robo {

using brokerapi::Json;

void BrokerFacade::keep_awaiting(char kind, const std::string& key, std::shared_ptr<brokerapi::BrokerAPI> api)
{
    // A client this replaces may be the last holder of its connection, whose
    // close waits: it goes after the lock.
    {
        std::lock_guard lock(m_lateMutex);
        m_lateAnswers[{ kind, key }].swap(api);
    }
    api.reset();
}

bool BrokerFacade::superseded(const brokerapi::BrokerAPI& api) const
{
    std::lock_guard lock(m_apiMutex);
    // Compares addresses: true once connect has put another client in place.
    return m_api.get() != &api;
}

std::optional<BinaryBuyResult> BrokerFacade::late_order_answer(char kind, const std::string& answer_key)
{
    std::shared_ptr<brokerapi::BrokerAPI> api;
    {
        std::lock_guard lock(m_lateMutex);
        const auto it = m_lateAnswers.find({ kind, answer_key });
        if (it == m_lateAnswers.end()) {
            return std::nullopt;
        }
        api = it->second;
    }
    // Kind 'B' is looked up among the binary buys; other kinds are read as digital placements.
    if (kind == 'B') {
        Json entry;
        {
            auto guard = api->lock_slots();
            const auto& slot = api->buy_multi_option();
            const auto it = slot.find(answer_key);
            entry = it == slot.end() ? Json() : it->second;
        }
        return binary_answer(entry);
    }
    std::optional<Json> answer;
    {
        auto guard = api->lock_slots();
        answer = api->reply_slots().digital_option_placed_id.get(Json(answer_key));
    }
    if (!answer) {
        return std::nullopt;
    }
    BinaryBuyResult result;
    result.check = answer->is_number_integer();
    result.id = *answer;
    return result;
}

void BrokerFacade::forget_order_answer(char kind, const std::string& answer_key)
{
    std::shared_ptr<brokerapi::BrokerAPI> api;
    {
        std::lock_guard lock(m_lateMutex);
        const auto it = m_lateAnswers.find({ kind, answer_key });
        if (it == m_lateAnswers.end()) {
            return;
        }
        // Moved out before the erase, so the client lives on for the clean-up below and, if this
        // was its last holder, is destroyed without m_lateMutex held.
        api = std::move(it->second);
        m_lateAnswers.erase(it);
    }
    if (kind == 'B') {
        {
            auto guard = api->lock_slots();
            api->buy_multi_option().erase(answer_key);
        }
        // A key whose answer never came is never drawn again: it could still land.
        std::lock_guard keys(m_keysMutex);
        m_awaitedBuyKeys.erase(answer_key);
        retire_buy_key(answer_key);
        return;
    }
    brokerapi::channels::release_placement_request_id(answer_key);
}

} // namespace robo
