/*
 * Turns the broker's start-up data and instrument lists into maps of open state, option details
 * and profit. The request methods fetch a raw answer under a slot mutex, and the map builders then
 * walk it with no lock held, as they own their copy. Missing fields or lists throw FacadeError
 * instead of giving a map with gaps.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/facade/FacadeRead.h"
#include "brokerapi/facade/SlotAsk.h"

namespace robo {

using brokerapi::BrokerAPI;
using brokerapi::ClientAnswers;
using brokerapi::Json;

namespace {

// The check comes first because the const operator[] must not be used with a missing key. The
// result refers into `node`, which has to outlive it.
const Json& at(const Json& node, const char* key)
{
    if (!node.is_object() || !node.contains(key)) {
        throw FacadeError(std::string("broker answer without \"") + key + "\"");
    }
    return node[key];
}

std::string record_name(const Json& record)
{
    const Json& name = at(record, "name");
    if (!name.is_string()) {
        throw FacadeError("active name is not a text");
    }
    return name.get<std::string>();
}

// "front.EURUSD.x" -> "EURUSD.x": everything after the first point.
std::string after_first_point(const std::string& name)
{
    const auto first = name.find('.');
    if (first == std::string::npos) {
        throw FacadeError("active name without a point: " + name);
    }
    return name.substr(first + 1);
}

// Whether any window of the entry's "schedule" holds the present instant (both ends open).
bool open_now(const Json& entry)
{
    const double now = Clock::instance().epoch_seconds();
    bool isOpen = false;
    // The loop goes on after a hit, so a later window without "open" or "close" still throws. A
    // window whose ends are not numbers counts as closed.
    for (const Json& item : at(entry, "schedule")) {
        const Json& from = at(item, "open");
        const Json& to = at(item, "close");
        if (from.is_number() && to.is_number() && from.get<double>() < now && now < to.get<double>()) {
            isOpen = true;
        }
    }
    return isOpen;
}

} // namespace

// Makes up to init_passes attempts and returns null when none brought a successful answer. An
// error from client() or connect() is not caught here and goes to the caller.
FacadeJson BrokerFacade::get_all_init()
{
    for (int pass = 0; pass < m_timings.init_passes; ++pass) {
        // Fetched anew in each pass, so that a pass after a reconnect does not use the old client.
        auto api = client();
        std::unique_lock slot(m_initSlot);
        Json answer;
        try {
            answer = ask_single(
                *api, &ClientAnswers::api_option_init_all_result, [&] { api->get_api_option_init_all(); },
                m_timings.init_pass, m_timings.recheck);
        } catch (const std::exception&) {
            // The send failed: reconnect without holding the slot, then try again.
            slot.unlock();
            connect();
            Clock::instance().sleep_for(std::chrono::seconds(5));
            continue;
        }
        if (answer.is_object() && answer.value("isSuccessful", Json()) == Json(true)) {
            return answer;
        }
        slot.unlock();
        // An unsuccessful answer is asked again, but not in a tight loop.
        Clock::instance().sleep_for(std::chrono::duration_cast<Clock::Duration>(m_timings.suspend));
    }
    return nullptr;
}

// Reconnects first if needed, then asks once. An empty result means no answer in time; the content
// of an answer is not judged here.
std::optional<FacadeJson> BrokerFacade::get_all_init_v2()
{
    if (!check_connect()) {
        connect();
    }
    auto api = client();
    std::lock_guard slot(m_initV2Slot);
    Json answer = ask_single(
        *api, &ClientAnswers::api_option_init_all_result_v2, [&] { api->get_api_option_init_all_v2(); },
        m_timings.init_pass, m_timings.recheck);
    if (answer.is_null()) {
        return std::nullopt;
    }
    return answer;
}

// Null means that no list came in time; get_all_open_time turns that into an error.
FacadeJson BrokerFacade::get_digital_underlying_list_data()
{
    auto api = client();
    std::lock_guard slot(m_underlyingSlot);
    return ask_single(
        *api, &ClientAnswers::underlying_list_data, [&] { api->get_digital_underlying(); }, m_timings.init_pass,
        m_timings.recheck);
}

// Binary and turbo assets are judged by their flags, digital and the optional other types by their
// schedules. A missing source throws, so no partly filled map is returned. `others` costs one more
// instrument request for each of the three types.
OpenTimeMap BrokerFacade::get_all_open_time(bool others)
{
    OpenTimeMap open;
    const auto init = get_all_init_v2();
    if (!init) {
        throw FacadeError("**warning** get_all_init_v2 late 30 sec");
    }
    for (const char* type : { "binary", "turbo" }) {
        for (const auto& [id, record] : at(at(*init, type), "actives").items()) {
            const std::string name = second_piece(record_name(record));
            const Json enabled = at(record, "enabled");
            // "is_suspended" is looked up for enabled records only, so a disabled one may lack it.
            // Anything but true there counts as not suspended.
            open[type][name]["open"] = enabled == Json(true) && at(record, "is_suspended") != Json(true);
        }
    }
    const Json underlying = get_digital_underlying_list_data();
    if (underlying.is_null()) {
        throw FacadeError("no digital underlying list");
    }
    for (const Json& entry : at(underlying, "underlying")) {
        const Json& nameJ = at(entry, "underlying");
        // A name that is not a text is used in its JSON form, so the number 76 gives the key "76".
        open["digital"][nameJ.is_string() ? nameJ.get<std::string>() : nameJ.dump()]["open"] = open_now(entry);
    }
    if (others) {
        for (const char* type : { "cfd", "forex", "crypto" }) {
            const Json instruments = get_instruments(type);
            if (instruments.is_null()) {
                throw FacadeError(std::string("no instrument list of ") + type);
            }
            for (const Json& entry : at(instruments, "instruments")) {
                const Json& nameJ = at(entry, "name");
                open[type][nameJ.is_string() ? nameJ.get<std::string>() : nameJ.dump()]["open"] = open_now(entry);
            }
        }
    }
    return open;
}

// Sorted by asset name, then by type; an asset offered as turbo alone has no "binary" entry. Here
// the types sit under "result", while the v2 answer has them at the top.
nested_dict<FacadeJson, std::string, std::string> BrokerFacade::get_binary_option_detail()
{
    const Json init = get_all_init();
    if (init.is_null()) {
        throw FacadeError("no start-up data from the broker");
    }
    nested_dict<FacadeJson, std::string, std::string> detail;
    for (const char* type : { "turbo", "binary" }) {
        for (const auto& [id, record] : at(at(at(init, "result"), type), "actives").items()) {
            detail[after_first_point(record_name(record))][type] = record;
        }
    }
    return detail;
}

ProfitMap BrokerFacade::get_all_profit()
{
    const Json init = get_all_init();
    if (init.is_null()) {
        throw FacadeError("no start-up data from the broker");
    }
    ProfitMap profit;
    for (const char* type : { "turbo", "binary" }) {
        for (const auto& [id, record] : at(at(at(init, "result"), type), "actives").items()) {
            const std::string name = after_first_point(record_name(record));
            const Json& commission = at(at(at(record, "option"), "profit"), "commission");
            if (!commission.is_number()) {
                throw FacadeError("commission is not a number for " + name);
            }
            // The commission is a percentage taken off the full payout: 15 gives (100 - 15) / 100
            // = 0.85.
            profit[name][type] = (100.0 - commission.get<double>()) / 100.0;
        }
    }
    return profit;
}

} // namespace robo
