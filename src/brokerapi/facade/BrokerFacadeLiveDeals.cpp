/*
 * Serves the live-deal feed, the list of options opened elsewhere, and user lookups. The deal
 * methods work on the client's shared reply slots under lock_slots(): a subscription registers the
 * name and sends the request, and the stored deals are then read, popped or cleared by name. The
 * user lookups ask the broker themselves, each holding its own slot mutex for the whole exchange,
 * because an answer slot has room for one reply. Two of them repeat the request until an
 * acceptable answer is there.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/facade/SlotAsk.h"
#include "brokerapi/ws/channels/Subscriptions.h"
#include "brokerapi/ws/channels/Unsubscriptions.h"
#include "brokerapi/ws/channels/UserRequests.h"

#include <algorithm>

namespace robo {

using brokerapi::ClientAnswers;
using brokerapi::Json;

std::map<FacadeJson, FacadeJson> BrokerFacade::get_option_open_by_other_pc()
{
    auto api = client();
    auto guard = api->lock_slots();
    return api->reply_slots().socket_option_opened;
}

// Entry and remembered key go under one lock, so no reader sees one without the other. An unknown
// id throws before the key list is touched.
void BrokerFacade::del_option_open_by_other_pc(const FacadeJson& id)
{
    auto api = client();
    auto guard = api->lock_slots();
    if (api->reply_slots().socket_option_opened.erase(id) == 0) {
        throw FacadeError("no option opened elsewhere with id " + id.dump());
    }
    api->reply_slots().socket_option_opened_keys.forget(id);
}

std::string BrokerFacade::opcode_to_name(std::int64_t opcode)
{
    const auto name = brokerapi::active_name(opcode);
    if (!name) {
        throw FacadeError("no asset has the id " + std::to_string(opcode));
    }
    return *name;
}

void BrokerFacade::subscribe_live_deal(const std::string& name)
{
    auto api = client();
    {
        // Asked for before the request goes, so the first deals are kept.
        auto guard = api->lock_slots();
        api->reply_slots().live_deal_subscriptions.insert(name);
    }
    brokerapi::channels::Subscribe_live_deal { channel(*api) }(Json(name));
}

// Deals already stored stay in live_deal_data_all; clear_live_deal drops them.
void BrokerFacade::unscribe_live_deal(const std::string& name)
{
    auto api = client();
    {
        auto guard = api->lock_slots();
        api->reply_slots().live_deal_subscriptions.erase(name);
    }
    brokerapi::channels::Unscribe_live_deal { channel(*api) }(Json(name));
}

// There is one digital callback for all assets, so a new one replaces the last. It is kept in the
// facade rather than in the client.
void BrokerFacade::set_digital_live_deal_cb(LiveDealCallback cb)
{
    client();
    std::lock_guard lock(m_apiMutex);
    m_digitalLiveDealCb = std::move(cb);
}

void BrokerFacade::set_binary_live_deal_cb(LiveDealCallback cb)
{
    client();
    std::lock_guard lock(m_apiMutex);
    m_binaryLiveDealCb = std::move(cb);
}

// Hands back a copy made under the lock, so the caller can walk it while new deals arrive. A name
// without deals gives an empty list, where pop_live_deal throws.
std::vector<FacadeJson> BrokerFacade::get_live_deal(const std::string& name)
{
    auto api = client();
    auto guard = api->lock_slots();
    const auto& deals = api->reply_slots().live_deal_data_all[name];
    return { deals.begin(), deals.end() };
}

FacadeJson BrokerFacade::pop_live_deal(const std::string& name)
{
    auto api = client();
    auto guard = api->lock_slots();
    auto& deals = api->reply_slots().live_deal_data_all[name];
    if (deals.empty()) {
        throw FacadeError("no live deal of " + name + " left");
    }
    // The back of the queue is taken as its oldest end. The deal is moved out before pop_back
    // destroys the element.
    Json oldest = std::move(deals.back());
    deals.pop_back();
    return oldest;
}

void BrokerFacade::clear_live_deal(const std::string& name)
{
    auto api = client();
    auto guard = api->lock_slots();
    api->reply_slots().live_deal_data_all[name].clear();
}

// Matches by comparing the whole deal and erases the first equal one: from A, B, A, removing A
// leaves B, A.
void BrokerFacade::remove_trade_live_deal(const std::string& name, const FacadeJson& trade)
{
    auto api = client();
    auto guard = api->lock_slots();
    auto& deals = api->reply_slots().live_deal_data_all[name];
    const auto it = std::find(deals.begin(), deals.end(), trade);
    if (it == deals.end()) {
        throw FacadeError("the live deal is not in " + name);
    }
    deals.erase(it);
}

// Waits up to 10 s with a 50 ms recheck, fixed here instead of taken from m_timings.
FacadeJson BrokerFacade::get_user_profile_client(const FacadeJson& user_id)
{
    auto api = client();
    std::lock_guard slot(m_userProfileSlot);
    return ask_single(
        *api, &ClientAnswers::user_profile_client,
        [&] { brokerapi::channels::Get_user_profile_client { channel(*api) }(user_id); }, std::chrono::seconds(10),
        std::chrono::milliseconds(50));
}

namespace {

// Sends, pauses 0.2 s and reads again until `done` accepts the slot or `limit` passes.
Json resend_until(brokerapi::BrokerAPI& api, Json ClientAnswers::*slot, const std::function<void()>& send,
    const std::function<bool(const Json&)>& done, std::chrono::duration<double> limit)
{
    {
        // Cleared first, or the answer to an earlier user's request would be accepted as this
        // one's.
        auto guard = api.lock_slots();
        api.answers().*slot = nullptr;
    }
    Json value;
    const bool answered = await_answer(
        [&] {
            {
                auto guard = api.lock_slots();
                // Copied under the lock, so that `done` and `send` run without holding the slots.
                value = api.answers().*slot;
            }
            if (done(value)) {
                return true;
            }
            // The send is part of the check, so each check that finds no acceptable answer costs
            // one more request; a limit of 1 s allows about five.
            send();
            return false;
        },
        limit, std::chrono::milliseconds(200));
    // On timeout the last value read is dropped, even if it was a refusal, and the caller gets
    // null.
    return answered ? value : Json();
}

} // namespace

FacadeJson BrokerFacade::request_leaderboard_userinfo_deals_client(
    const FacadeJson& user_id, const FacadeJson& country_id)
{
    auto api = client();
    std::lock_guard slot(m_userDealsSlot);
    return resend_until(
        *api, &ClientAnswers::leaderboard_userinfo_deals_client,
        [&] { brokerapi::channels::Request_leaderboard_userinfo_deals_client { channel(*api) }(user_id, country_id); },
        [](const Json& v) { return v.is_object() && v.value("isSuccessful", Json()) == Json(true); }, m_timings.reply);
}

FacadeJson BrokerFacade::get_users_availability(const FacadeJson& user_id)
{
    auto api = client();
    std::lock_guard slot(m_availabilitySlot);
    return resend_until(
        *api, &ClientAnswers::users_availability,
        [&] { brokerapi::channels::Get_users_availability { channel(*api) }(user_id); },
        [](const Json& v) { return !v.is_null(); }, m_timings.reply);
}

} // namespace robo
