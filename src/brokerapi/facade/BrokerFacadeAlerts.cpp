/*
 * Resets the practice balance and manages price alerts. The reset uses a single reply slot under
 * its own lock, while the three alert operations only build their message and leave key, wait and
 * reading of the answer to alert_request. Triggered alerts are read straight from the reply slots
 * without a request.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/facade/SlotAsk.h"
#include "brokerapi/ws/channels/AlertRequests.h"

namespace robo {

using brokerapi::ClientAnswers;
using brokerapi::Json;

FacadeJson BrokerFacade::reset_practice_balance()
{
    auto api = client();
    std::lock_guard slot(m_resetSlot);
    return ask_single(
        *api, &ClientAnswers::training_balance_reset_request, [&] { api->reset_training_balance(); }, m_timings.reply,
        m_timings.recheck);
}

namespace {

// The broker counts activations: a permanent alert has none left to use up.
Json activations(bool permanent)
{
    return permanent ? 0 : 1;
}

} // namespace

FlaggedReply BrokerFacade::create_alert(
    const std::string& active, const std::string& instrument_type, double price, bool permanent)
{
    const Json asset(active_id(active));
    auto api = client();
    // Capturing by reference is fine here because alert_request sends and waits before it returns.
    return alert_request([&](const Json& key) {
        brokerapi::channels::CreateAlert { channel(*api) }(
            asset, Json(instrument_type), Json(price), activations(permanent), key);
    });
}

FlaggedReply BrokerFacade::update_alert(
    const std::string& active, const FacadeJson& alert_id, double price, bool permanent)
{
    const Json asset(active_id(active));
    auto api = client();
    return alert_request([&](const Json& key) {
        brokerapi::channels::UpdateAlert { channel(*api) }(asset, alert_id, Json(price), activations(permanent), key);
    });
}

FlaggedReply BrokerFacade::delete_alert(const FacadeJson& alert_id)
{
    auto api = client();
    return alert_request([&](const Json& key) { brokerapi::channels::DeleteAlert { channel(*api) }(alert_id, key); });
}

FlaggedReply BrokerFacade::alert_request(const std::function<void(const FacadeJson& key)>& send)
{
    // The key drawn here, at most 1000, goes into the message so that the answer can be matched to
    // this request.
    const Json entry = ask_keyed(&brokerapi::ReplySlots::alerts_user, 1000, send);
    if (!entry.is_array() || entry.size() != 2) {
        return { false, Json() };
    }
    // Only a real JSON true counts as success: [true, 57] gives (true, 57), and a first member of
    // 1 would give false.
    return { entry[0] == Json(true), entry[1] };
}

std::vector<FacadeJson> BrokerFacade::get_alerts_triggers()
{
    auto api = client();
    auto guard = api->lock_slots();
    // The list is copied while the slot lock is held, and it is not emptied, so a later call
    // returns the same triggers again.
    return api->reply_slots().alerts_user_triggers;
}

} // namespace robo
