/*
 * Finds out how binary orders ended, by several routes, and places orders in batches or with an
 * expiry given by the caller. The result checks either wait on a slot that the receive thread
 * fills or send a new request each round, until the binary_result limit has passed. Both buying
 * methods empty the shared buy map and use fixed request keys, so they hold m_orderMapMutex
 * exclusively from before the clearing until the answers have been read.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/Expiration.h"
#include "brokerapi/facade/AgreedExpiry.h"
#include "brokerapi/facade/FacadeRead.h"
#include "brokerapi/facade/SlotAsk.h"
#include "brokerapi/ws/channels/BinaryOrders.h"
#include "brokerapi/ws/channels/LegacyOptionRequests.h"
#include "brokerapi/ws/objects/Game_betinfo_data.h"
#include "brokerapi/ws/objects/ListInfoData.h"
#include "brokerapi/ws/objects/TimeSync.h"

#include <algorithm>

namespace robo {

using brokerapi::ClientAnswers;
using brokerapi::Json;

namespace {

// Goes through a duration in double, so a polling time of 0.5 stays half a second instead of being
// cut to 0.
Clock::Duration seconds(double s)
{
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(s));
}

} // namespace

// Waits for the order's entry and takes it out of the slot, so a later call for the same order
// waits for a new one. Returns null when the limit passes first.
FacadeJson BrokerFacade::check_binary_order(std::int64_t order_id)
{
    auto api = client();
    note_awaited_order(*api, order_id);
    Json entry;
    await_answer(
        [&] {
            auto guard = api->lock_slots();
            auto& slot = api->reply_slots().order_binary;
            const auto it = slot.find(Json(order_id));
            if (it == slot.end()) {
                return false;
            }
            // Copied before the erase, which ends the iterator, and under the same lock as the
            // lookup, so only one caller can take the entry.
            entry = it->second;
            slot.erase(it);
            return true;
        },
        m_timings.binary_result, m_timings.recheck);
    return entry;
}

FacadeJson BrokerFacade::check_win(std::int64_t id_number)
{
    auto api = client();
    Json win;
    await_answer(
        [&] {
            Json item;
            try {
                // A missing key is the normal state until the order's data arrives, so the
                // exception only means "look again".
                item = api->reply_slots().listinfodata().get(Json(id_number));
            } catch (const brokerapi::KeyNotFoundError&) {
                return false;
            }
            // value() throws on anything but an object, hence the type check first. An entry whose
            // game_state is not 1 stays in place and the wait goes on.
            if (!item.is_object() || item.value("game_state", Json()) != Json(1)) {
                return false;
            }
            // An entry without "win" gives null, the same value a timeout returns.
            win = item.value("win", Json());
            api->reply_slots().listinfodata().remove(Json(id_number));
            return true;
        },
        m_timings.binary_result, m_timings.recheck);
    return win;
}

// Gives true with the data, or the broker's other flag with null. When no try gets a flag, the
// pair is false and null.
ReplyPair BrokerFacade::get_betinfo(const FacadeJson& id_number)
{
    auto& betinfo = client()->reply_slots().game_betinfo();
    std::unique_lock slot(m_betinfoSlot);
    // The broker's rule sends again after 10 s; each try gets a fresh start and a
    // reconnect only when the connection is really gone, taken without the slot lock.
    for (int attempt = 0; attempt < m_timings.resend_tries; ++attempt) {
        auto api = client();
        // Cleared before the send, so the flag of an earlier question cannot pass for the answer
        // to this one.
        betinfo.set_isSuccessful(std::nullopt);
        bool sent = true;
        try {
            brokerapi::channels::Game_betinfo { channel(*api) }(id_number);
        } catch (const std::exception&) {
            sent = false;
        }
        std::optional<Json> flag;
        Json dict;
        if (sent) {
            await_answer(
                [&] {
                    // The flag and its data are taken in one snapshot, so they belong together.
                    std::tie(flag, dict) = betinfo.snapshot();
                    return flag.has_value();
                },
                m_timings.resend, m_timings.recheck);
        }
        if (flag) {
            if (*flag == Json(true)) {
                return { true, dict };
            }
            return { *flag, nullptr };
        }
        // Released for the reconnect and the pause, so other callers can ask meanwhile, and locked
        // again because the next try expects to hold it.
        slot.unlock();
        if (!check_connect() || !sent) {
            connect();
        }
        Clock::instance().sleep_for(std::chrono::duration_cast<Clock::Duration>(10 * m_timings.suspend));
        slot.lock();
    }
    return { false, nullptr };
}

// Asks anew each round and returns profit minus deposit: 18.5 and 10 give 8.5, while 0 and 10 give
// -10. Nothing is returned when the limit passes. The limit is looked at only between rounds, so
// the retries inside get_betinfo can carry a call beyond it.
std::optional<double> BrokerFacade::check_win_v2(std::int64_t id_number, double polling_time)
{
    const auto start = Clock::instance().steady_now();
    while (seconds_since(start) < m_timings.binary_result.count()) {
        const ReplyPair info = get_betinfo(Json(id_number));
        if (info.first == Json(true)) {
            const Json& entry = field(field(field(info.second, "result", "bet info"), "data", "bet info"),
                std::to_string(id_number).c_str(), "bet info");
            if (field(entry, "win", "bet info") != Json("")) {
                const auto profit = broker_number(entry.value("profit", Json()));
                const auto deposit = broker_number(entry.value("deposit", Json()));
                // If either amount cannot be read as a number, this round yields no result and the
                // next one asks again.
                if (profit && deposit) {
                    return *profit - *deposit;
                }
            }
        }
        Clock::instance().sleep_for(seconds(polling_time));
    }
    return std::nullopt;
}

FacadeJson BrokerFacade::get_optioninfo(std::int64_t limit)
{
    auto api = client();
    std::lock_guard slot(m_getoptionsSlot);
    return ask_single(
        *api, &ClientAnswers::api_game_getoptions_result,
        [&] { brokerapi::channels::Get_options { channel(*api) }(Json(limit)); }, m_timings.reply, m_timings.recheck);
}

FacadeJson BrokerFacade::get_optioninfo_v2(std::int64_t limit)
{
    auto api = client();
    // Shared with option_history, since both wait on the same reply slot; separate mutexes would
    // let one take the other's answer.
    std::lock_guard slot(m_optionsV2Slot);
    return ask_single(
        *api, &ClientAnswers::get_options_v2_data,
        [&] { brokerapi::channels::Get_options_v2 { channel(*api) }(Json(limit), Json("binary,turbo")); },
        m_timings.reply, m_timings.recheck);
}

FacadeJson BrokerFacade::option_history(std::int64_t limit)
{
    auto api = client();
    std::lock_guard slot(m_optionsV2Slot);
    // The request and the slot are those of get_optioninfo_v2; only the last argument to
    // ask_single differs.
    return ask_single(
        *api, &ClientAnswers::get_options_v2_data,
        [&] { brokerapi::channels::Get_options_v2 { channel(*api) }(Json(limit), Json("binary,turbo")); },
        m_timings.reply, m_timings.recheck, true);
}

// Requests ten options each round but compares the order only with the first closed one, so it has
// a result only while the order stands there. Returns an empty result at the limit.
BinaryWinResult BrokerFacade::check_win_v3(std::int64_t id_number)
{
    const auto start = Clock::instance().steady_now();
    while (seconds_since(start) < m_timings.binary_result.count()) {
        const Json history = get_optioninfo_v2(10);
        if (!history.is_null()) {
            const Json& closed = field(field(history, "msg", "option history"), "closed_options", "option history");
            if (!closed.is_array() || closed.empty()) {
                throw FacadeError("option history without closed options");
            }
            const Json& first = closed[0];
            const Json& ids = field(first, "id", "closed option");
            // The id comes as an array, and its first element is the one compared.
            if (ids.is_array() && !ids.empty() && !ids[0].is_null() && ids[0] == Json(id_number)) {
                const Json& win = field(first, "win", "closed option");
                // A win that is not a string is turned into its JSON text, so the result carries a
                // word in either case.
                const std::string word = win.is_string() ? win.get<std::string>() : win.dump();
                if (word == "equal") {
                    return { word, Number(0) };
                }
                // The net result: a win_amount of 18 on an amount of 10 gives 8, and a win_amount
                // of 0 gives -10. "equal" is settled above without reading the amounts.
                return { word,
                    Number(number_field(first, "win_amount", "closed option")
                        - number_field(first, "amount", "closed option")) };
            }
        }
        Clock::instance().sleep_for(std::chrono::seconds(1));
    }
    return {};
}

std::variant<std::vector<FacadeJson>, FacadeStatus> BrokerFacade::buy_multi(const std::vector<double>& price,
    const std::vector<std::string>& ACTIVES, const std::vector<std::string>& ACTION,
    const std::vector<int>& expirations)
{
    auto api = client();
    // Exclusive, while buy() takes it shared: clearing the map would otherwise remove the keys
    // that single orders are still waiting for.
    std::unique_lock orderMap(m_orderMapMutex);
    {
        auto guard = api->lock_slots();
        api->buy_multi_option().clear();
    }
    const std::size_t n = price.size();
    if (ACTIVES.size() != n || ACTION.size() != n || expirations.size() != n) {
        return FacadeStatus { false, "buy_multi error please input all same len" };
    }
    // Every asset is looked up before the first order leaves, so an unknown one sends none.
    std::vector<std::int64_t> activeIds;
    for (const auto& asset : ACTIVES) {
        activeIds.push_back(active_id(asset));
    }
    {
        // Preset, so that the receive thread files their answers (null until one comes).
        auto guard = api->lock_slots();
        // The position in the input is the request key, "0" to n-1, which lets each answer find
        // its place again below.
        for (std::size_t i = 0; i < n; ++i) {
            api->buy_multi_option()[std::to_string(i)] = nullptr;
        }
    }
    // And every expiry checked against the local clock, so a broker clock run off sends none.
    std::vector<brokerapi::ExpirationChoice> expiries;
    // Read once, so all expiries of the batch are judged against the same moment.
    const double server = api->timesync().server_timestamp();
    for (const int minutes : expirations) {
        expiries.push_back(agreed_binary_expiry(server, minutes));
    }
    for (std::size_t i = 0; i < n; ++i) {
        brokerapi::channels::Buyv3_by_raw_expired { channel(*api) }(Json(price[i]), Json(activeIds[i]), Json(ACTION[i]),
            expiries[i].index < 5 ? "turbo" : "binary", Json(expiries[i].expiration), Json(std::to_string(i)));
    }
    await_answer(
        [&] {
            auto guard = api->lock_slots();
            const auto& slot = api->buy_multi_option();
            // Counts every entry that is no longer null, so a refusal ends the waiting for its
            // order just as an id does. With n at 0 the condition holds at the first look.
            return std::count_if(slot.begin(), slot.end(), [](const auto& entry) { return !entry.second.is_null(); })
                >= static_cast<std::ptrdiff_t>(n);
        },
        m_timings.order_answer, m_timings.recheck);
    std::vector<FacadeJson> ids;
    auto guard = api->lock_slots();
    const auto& slot = api->buy_multi_option();
    for (std::size_t i = 0; i < n; ++i) {
        const auto it = slot.find(std::to_string(i));
        // Keeps the result in step with the input: if the second of three orders has no id, the
        // list is id, null, id.
        ids.push_back(it != slot.end() && it->second.is_object() ? it->second.value("id", Json()) : Json());
    }
    return ids;
}

// Works from the broker's clock. A duration that is not among the offered minutes gives the error
// text instead of a number.
std::variant<std::int64_t, std::string> BrokerFacade::get_remaning(int duration)
{
    for (const auto& [minutes, left] : brokerapi::get_remaning_time(client()->timesync().server_timestamp())) {
        if (minutes == duration) {
            return left;
        }
    }
    return std::string("ERROR duration");
}

// Sends the option type and the expiry as given, without the check by agreed_binary_expiry that
// the other buying methods make. The single key "buyraw" allows one such order at a time, which
// the exclusive lock ensures.
ReplyPair BrokerFacade::buy_by_raw_expirations(double price, const std::string& active, const std::string& direction,
    const std::string& option, std::int64_t expired)
{
    auto api = client();
    const std::int64_t activeId = active_id(active);
    std::unique_lock orderMap(m_orderMapMutex);
    std::lock_guard resultSlot(m_resultSlot);
    {
        auto guard = api->lock_slots();
        api->buy_multi_option().clear();
        api->buy_multi_option()["buyraw"] = nullptr; // preset, so that its answer is filed
        // Cleared together with the map, so the result of an earlier request cannot complete this
        // order.
        api->answers().result = nullptr;
    }
    brokerapi::channels::Buyv3_by_raw_expired { channel(*api) }(
        Json(price), Json(activeId), Json(direction), option, Json(expired), Json("buyraw"));
    ReplyPair outcome { false, "**warning** buy late 15 sec" };
    await_answer(
        [&] {
            Json entry;
            Json result;
            {
                auto guard = api->lock_slots();
                const auto it = api->buy_multi_option().find("buyraw");
                if (it != api->buy_multi_option().end()) {
                    entry = it->second;
                }
                result = api->answers().result;
            }
            // A message is a refusal and ends the wait at once, without waiting for a result.
            if (entry.is_object() && entry.contains("message")) {
                outcome = { false, entry["message"] };
                return true;
            }
            const Json id = entry.is_object() ? entry.value("id", Json()) : Json();
            // Result and id are separate values that may not arrive together; one alone keeps the
            // wait going.
            if (!result.is_null() && !id.is_null()) {
                outcome = { result, id };
                return true;
            }
            return false;
        },
        m_timings.order_answer, m_timings.recheck);
    return outcome;
}

} // namespace robo
