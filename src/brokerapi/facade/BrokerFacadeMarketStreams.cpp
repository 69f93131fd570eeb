/*
 * Controls the streams for top assets, commission changes and traders' mood, and reads what they
 * have delivered. Subscribing sends a request, and the getters copy the latest stored values under
 * lock_slots() without asking the broker, so a subscription has to come first. Mood streams are
 * also noted by name in m_subscribeMood, under a mutex of its own.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/facade/SlotWait.h"
#include "brokerapi/ws/channels/Subscriptions.h"
#include "brokerapi/ws/channels/Unsubscriptions.h"
#include "brokerapi/ws/channels/UserRequests.h"

#include <algorithm>

namespace robo {

using brokerapi::Json;

void BrokerFacade::subscribe_top_assets_updated(const std::string& instrument_type)
{
    auto api = client();
    brokerapi::channels::Subscribe_top_assets_updated { channel(*api) }(Json(instrument_type));
}

void BrokerFacade::unsubscribe_top_assets_updated(const std::string& instrument_type)
{
    auto api = client();
    brokerapi::channels::Unsubscribe_top_assets_updated { channel(*api) }(Json(instrument_type));
}

FacadeJson BrokerFacade::get_top_assets_updated(const std::string& instrument_type)
{
    auto api = client();
    auto guard = api->lock_slots();
    const auto& slot = api->reply_slots().top_assets_updated_data;
    const auto it = slot.find(instrument_type);
    // Null means that no update for this type has been stored yet.
    return it == slot.end() ? Json() : it->second;
}

void BrokerFacade::subscribe_commission_changed(const std::string& instrument_type)
{
    auto api = client();
    brokerapi::channels::Subscribe_commission_changed { channel(*api) }(Json(instrument_type));
}

void BrokerFacade::unsubscribe_commission_changed(const std::string& instrument_type)
{
    auto api = client();
    brokerapi::channels::Unsubscribe_commission_changed { channel(*api) }(Json(instrument_type));
}

// A type without stored changes gives an empty map. The copy is built while the slots are locked,
// so the caller can use it freely afterwards.
std::map<std::string, std::map<double, std::int64_t>> BrokerFacade::get_commission_change(
    const std::string& instrument_type)
{
    auto api = client();
    auto guard = api->lock_slots();
    std::map<std::string, std::map<double, std::int64_t>> copy;
    for (const auto& [asset, changes] : api->reply_slots().subscribe_commission_changed_data[instrument_type]) {
        copy[asset] = changes;
    }
    return copy;
}

// Throws while no value has arrived; start_mood_stream returning true means that one has.
FacadeJson BrokerFacade::get_traders_mood(const std::string& ACTIVES)
{
    const Json asset(active_id(ACTIVES));
    auto api = client();
    auto guard = api->lock_slots();
    const auto& mood = api->reply_slots().traders_mood;
    const auto it = mood.find(asset);
    if (it == mood.end()) {
        throw FacadeError("no traders' mood of " + ACTIVES + " yet");
    }
    return it->second;
}

std::map<FacadeJson, FacadeJson> BrokerFacade::get_all_traders_mood()
{
    auto api = client();
    auto guard = api->lock_slots();
    return api->reply_slots().traders_mood;
}

// Returns true once a mood value is stored for the asset. One left from an earlier stream counts
// too, so the first check can already succeed.
bool BrokerFacade::start_mood_stream(const std::string& ACTIVES, const std::string& instrument)
{
    // Resolved before the list is changed, so a failing lookup leaves no name behind.
    const Json asset(active_id(ACTIVES));
    {
        std::lock_guard lists(m_streamListMutex);
        // A name is listed once, however often it is started. It stays listed when the start times
        // out, until stop_mood_stream removes it.
        if (std::find(m_subscribeMood.begin(), m_subscribeMood.end(), ACTIVES) == m_subscribeMood.end()) {
            m_subscribeMood.push_back(ACTIVES);
        }
    }
    auto api = client();
    const auto start = Clock::instance().steady_now();
    for (;;) {
        brokerapi::channels::Traders_mood_subscribe { channel(*api) }(asset, Json(instrument));
        // Takes the lock on its own for each check, leaving the slots free during the pause so
        // that the value can be filed.
        const auto started = [&] {
            auto guard = api->lock_slots();
            return api->reply_slots().traders_mood.count(asset) != 0;
        };
        if (started()) {
            return true;
        }
        // Checked after each subscription, so the call can overrun mood_start by about one pause.
        // With suspend at 0.5 s a pause lasts up to 5 s.
        if (seconds_since(start) >= m_timings.mood_start.count()) {
            return false;
        }
        // Subscribed again after a pause without a value; the first value ends the pause.
        await_answer(started, 10 * m_timings.suspend, 10 * m_timings.suspend);
    }
}

// Takes the name off the list before sending the request. The last mood value is not erased here,
// so the getters can still return it.
void BrokerFacade::stop_mood_stream(const std::string& ACTIVES, const std::string& instrument)
{
    const Json asset(active_id(ACTIVES));
    {
        std::lock_guard lists(m_streamListMutex);
        m_subscribeMood.erase(
            std::remove(m_subscribeMood.begin(), m_subscribeMood.end(), ACTIVES), m_subscribeMood.end());
    }
    auto api = client();
    brokerapi::channels::Traders_mood_unsubscribe { channel(*api) }(asset, Json(instrument));
}

} // namespace robo
