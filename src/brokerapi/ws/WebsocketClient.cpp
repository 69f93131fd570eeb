#include "brokerapi/ws/WebsocketClient.h"

#include "brokerapi/AnswerKey.h"
#include "brokerapi/BoundedJson.h"
#include "brokerapi/Constants.h"
#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/ws/channels/PyConvert.h"
#include "util/LogLine.h"
#include "util/WakeSignal.h"

#include <QLoggingCategory>

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace robo::brokerapi {

Q_LOGGING_CATEGORY(lcWsClient, "brokerapi.ws.client", QtWarningMsg)

namespace {

constexpr std::size_t kRequestIdMapLimit = 5000;

// The key of a pushed frame that reports on one option or order, so only the
// wait for that one's result wakes; none for other frames.
std::optional<std::string> subjectKey(const std::string& name, const Json& frame)
{
    if (name == "socket-option-closed")
        return settled_option_key(py_int(frame.at("msg").at("id")));
    if (name == "option-closed")
        return settled_option_key(py_int(frame.at("msg").at("option_id")));
    if (name == "position-changed") {
        if (const auto order_id = WebsocketClient::position_order_id(frame))
            return position_key(*order_id);
    }
    return std::nullopt;
}

// Rings the arrival of a filed frame under its own key: the option or order
// it reports on, or its name and, for an answer, its request id in the form
// the slots key it by.
void ringArrival(const std::string& name, const Json& frame)
{
    std::optional<std::string> subject;
    try {
        subject = subjectKey(name, frame);
    } catch (const std::exception&) {
        // Filed without the id a key needs: every waiter looks.
        WakeSignal::arrivals().notify();
        return;
    }
    if (subject) {
        WakeSignal::arrivals().notify(*subject);
        return;
    }
    const auto requestId = frame.find("request_id");
    if (requestId == frame.end()) {
        WakeSignal::arrivals().notify(name);
        return;
    }
    std::string key;
    try {
        key = answer_key(name, py_str(*requestId));
    } catch (const std::exception&) {
        WakeSignal::arrivals().notify(); // an id no key can name: every waiter looks
        return;
    }
    WakeSignal::arrivals().notify(key);
}

// False for live deals of a name no subscription asked for, which are
// dropped before they are parsed; true for every other frame.
bool deals_asked_for(ReplySlots& store, std::string_view name)
{
    if (name != "live-deal" && name != "live-deal-binary-option-placed" && name != "live-deal-digital-option")
        return true;
    std::lock_guard lock(store.mutex());
    return store.live_deal_subscriptions.count(std::string(name)) != 0;
}

} // namespace

const WebsocketClient::Route* WebsocketClient::route_of(std::string_view name)
{
    using C = WebsocketClient;
    static const std::unordered_map<std::string_view, Route> routes = {
        { "timeSync", { &C::time_sync, true } },
        { "candle-generated", { &C::candle_generated, true } },
        { "options", { &C::client_answer, true } },
        { "candles-generated", { &C::candles_generated, true } },
        { "commission-changed", { &C::commission_changed, true } },
        // The answer is written from here, so the slot lock must not be held.
        { "heartbeat", { &C::heartbeat, false } },
        { "balances", { &C::client_answer, true } },
        { "profile", { &C::profile, true } },
        { "balance-changed", { &C::balance_changed, true } },
        { "candles", { &C::candles, true } },
        { "buyComplete", { &C::buy_complete, false } },
        { "option", { &C::option, true } },
        { "listInfoData", { &C::list_info_data, true } },
        { "socket-option-opened", { &C::socket_option, true } },
        { "api_option_init_all_result", { &C::client_answer, true } },
        { "initialization-data", { &C::client_answer, true } },
        { "underlying-list", { &C::client_answer, true } },
        { "instruments", { &C::client_answer, true } },
        { "financial-information", { &C::client_answer, true } },
        { "position-changed", { &C::position_changed, true } },
        { "option-opened", { &C::option_opened, true } },
        { "option-closed", { &C::option_closed, true } },
        { "top-assets-updated", { &C::top_assets_updated, true } },
        { "strike-list", { &C::client_answer, true } },
        { "api_game_betinfo_result", { &C::game_betinfo_result, true } },
        { "traders-mood-changed", { &C::traders_mood_changed, true } },
        { "order-placed-temp", { &C::client_answer, true } },
        { "order", { &C::client_answer, true } },
        { "positions", { &C::keyed_position_answer, true } },
        { "position", { &C::keyed_position_answer, true } },
        { "deferred-orders", { &C::client_answer, true } },
        { "technical-indicators", { &C::technical_indicators, true } },
        { "position-history", { &C::client_answer, true } },
        { "history-positions", { &C::keyed_position_answer, true } },
        { "available-leverages", { &C::client_answer, true } },
        { "order-canceled", { &C::client_answer, true } },
        { "position-closed", { &C::position_closed, true } },
        { "overnight-fee", { &C::client_answer, true } },
        { "api_game_getoptions_result", { &C::client_answer, true } },
        { "sold-options", { &C::client_answer, true } },
        { "tpsl-changed", { &C::client_answer, true } },
        { "auto-margin-call-changed", { &C::client_answer, true } },
        { "digital-option-placed", { &C::digital_option_placed, true } },
        { "result", { &C::client_answer, true } },
        { "instrument-quotes-generated", { &C::instrument_quotes_generated, true } },
        { "training-balance-reset", { &C::client_answer, true } },
        { "socket-option-closed", { &C::socket_option, true } },
        { "live-deal-binary-option-placed", { &C::live_deal_all, true } },
        { "live-deal-digital-option", { &C::live_deal_all, true } },
        { "leaderboard-deals-client", { &C::client_answer, true } },
        { "live-deal", { &C::live_deal, true } },
        { "user-profile-client", { &C::client_answer, true } },
        { "leaderboard-userinfo-deals-client", { &C::client_answer, true } },
        { "users-availability", { &C::client_answer, true } },
        { "alert", { &C::alert, true } },
        { "alert-triggered", { &C::alert_triggered, true } },
    };
    const auto it = routes.find(name);
    return it == routes.end() ? nullptr : &it->second;
}

void WebsocketClient::on_message(std::string_view message)
{
    std::string name;
    try {
        // A frame no route takes is dropped on a look at its name, before the
        // depth scan and the parse, which cost in its size.
        const PeekedName peeked = peek_frame_name(message);
        if (peeked.look == PeekedName::Look::Nameless
            || (peeked.look == PeekedName::Look::Named
                && (!route_of(peeked.name) || !deals_asked_for(api.reply_slots(), peeked.name))))
            return;
        if (nested_deeper_than(message)) {
            // Nothing real nests this deep: the frame is dropped unread, so nothing
            // recurses over it. Said once per connection, whatever the broker repeats.
            if (!m_deepFrameLogged.exchange(true))
                qCWarning(lcWsClient).noquote() << "frame nested deeper than" << kJsonDepthLimit
                                                << "levels dropped; later ones are dropped unlogged";
            return;
        }
        const Json frame = Json::parse(message, nullptr, false);
        if (!frame.is_object())
            return;
        const auto found = frame.find("name");
        if (found == frame.end() || !found->is_string())
            return;
        name = found->get<std::string>();
        const Route* route = route_of(name);
        if (!route)
            return;
        if (route->stores_slots) {
            std::lock_guard lock(api.reply_slots().mutex());
            (this->*route->branch)(frame);
        } else {
            (this->*route->branch)(frame);
        }
        // Rung once the slot lock is free again, so a waiter that wakes can read at once.
        ringArrival(name, frame);
    } catch (const std::exception& error) {
        // Only the name: the frame itself may hold the session's data.
        qCDebug(lcWsClient).noquote() << "frame" << QString::fromStdString(name)
                                      << "dropped:" << QString::fromStdString(one_line(error.what()));
    } catch (...) {
        qCDebug(lcWsClient).noquote() << "frame" << QString::fromStdString(name) << "dropped";
    }
}

void WebsocketClient::on_open()
{
    qCDebug(lcWsClient) << "Websocket client connected.";
    GlobalValue::instance().set_check_websocket_if_connect(1);
    WakeSignal::arrivals().notify();
}

void WebsocketClient::on_close()
{
    qCDebug(lcWsClient) << "Websocket connection closed.";
    GlobalValue::instance().set_check_websocket_if_connect(0);
    WakeSignal::arrivals().notify();
}

void WebsocketClient::on_error(const std::string& error)
{
    qCCritical(lcWsClient).noquote() << QString::fromStdString(error);
    GlobalValue::instance().set_websocket_error(error);
    WakeSignal::arrivals().notify();
}

void WebsocketClient::dict_queue_add(std::map<std::string, std::map<std::int64_t, std::map<std::int64_t, Json>>>& dict,
    std::int64_t maxdict, const std::string& key1, std::int64_t key2, std::int64_t key3, Json value)
{
    auto& inner = dict[key1][key2];
    if (const auto it = inner.find(key3); it != inner.end()) {
        it->second = std::move(value);
        return;
    }
    if (maxdict <= 0)
        throw std::invalid_argument("candle bound must be positive");
    while (static_cast<std::int64_t>(inner.size()) >= maxdict)
        inner.erase(inner.begin());
    inner.emplace(key3, std::move(value));
}

void WebsocketClient::api_dict_clean(InsertionOrderedMap<Json, Json>& obj)
{
    if (obj.size() > kRequestIdMapLimit)
        obj.pop_oldest();
}

std::string asset_name_of(const Json& active_id)
{
    if (!active_id.is_number())
        throw std::invalid_argument("asset id is not a number");
    const double id = active_id.get<double>();
    if (active_id.is_number_float() && std::trunc(id) != id)
        throw std::out_of_range("asset id not in the asset table");
    const auto name = active_name(py_int(active_id));
    if (!name)
        throw std::out_of_range("asset id not in the asset table");
    return *name;
}

} // namespace robo::brokerapi
