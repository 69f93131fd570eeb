/*
 * Answers account questions from two sources: the profile held on the client, which gives the
 * balance modes, and a balances request to the broker, which gives amount and currency. Both are
 * matched against the selected balance id, kept in GlobalValue rather than in the facade.
 * change_balance takes a new id from the profile and moves the position subscription along with
 * it. A profile without a balances list throws FacadeError instead of giving an empty result.
 */
#include "brokerapi/facade/BrokerFacade.h"
#include "brokerapi/facade/SlotAsk.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/GlobalValue.h"
#include "brokerapi/facade/SlotWait.h"
#include "brokerapi/ws/channels/SessionRequests.h"
#include "brokerapi/ws/objects/Profile.h"

namespace robo {

using brokerapi::GlobalValue;
using brokerapi::Json;

namespace {

std::optional<Number> number_of(const Json& v)
{
    // Integers are tested first because is_number() holds for them too: 100 stays an integer, 99.5
    // becomes a double.
    if (v.is_number_integer()) {
        return Number(v.get<std::int64_t>());
    }
    if (v.is_number()) {
        return Number(v.get<double>());
    }
    return std::nullopt;
}

// The entry of the balances answer that belongs to the selected balance.
std::optional<Json> selected_balance(const Json& frame)
{
    const auto selected = GlobalValue::instance().balance_id();
    if (!selected || !frame.is_object() || !frame.contains("msg") || !frame["msg"].is_array()) {
        return std::nullopt;
    }
    for (const Json& entry : frame["msg"]) {
        if (entry.is_object() && entry.contains("id") && entry["id"] == Json(*selected)) {
            // Handed out as a copy, since the callers pass the answer in as a temporary that is
            // gone after the call.
            return entry;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<FacadeJson> BrokerFacade::get_profile_ansyc()
{
    auto api = client();
    std::optional<Json> profile;
    // The predicate stores what it reads, so the profile that ends the wait is the one returned;
    // it is nullopt if none came.
    await_answer([&] { return (profile = api->profile().msg()).has_value(); }, m_timings.reply, m_timings.recheck);
    return profile;
}

std::optional<std::int64_t> BrokerFacade::get_balance_id() const
{
    return GlobalValue::instance().balance_id();
}

FacadeJson BrokerFacade::get_balances()
{
    auto api = client();
    // Held across the whole request: the client has one place for this answer, so overlapping
    // requests would disturb each other.
    std::lock_guard slot(m_balancesSlot);
    const Json frame = ask_single(
        *api, &brokerapi::ClientAnswers::balances_raw, [&] { brokerapi::channels::Get_Balances { channel(*api) }(); },
        m_timings.reply, m_timings.recheck);
    return frame;
}

std::optional<Number> BrokerFacade::get_balance()
{
    const auto entry = selected_balance(get_balances());
    return entry && entry->contains("amount") ? number_of((*entry)["amount"]) : std::nullopt;
}

std::optional<std::string> BrokerFacade::get_currency()
{
    const auto entry = selected_balance(get_balances());
    if (!entry || !entry->contains("currency") || !(*entry)["currency"].is_string()) {
        return std::nullopt;
    }
    return (*entry)["currency"].get<std::string>();
}

namespace {

// The reference points into the caller's profile, which must therefore stay alive while the
// balances are read.
const Json& profile_balances(const std::optional<Json>& profile)
{
    if (!profile || !profile->is_object() || !profile->contains("balances") || !(*profile)["balances"].is_array()) {
        throw FacadeError("the broker profile lists no balances");
    }
    return (*profile)["balances"];
}

const char* mode_name(const Json& type)
{
    if (type == Json(1)) {
        return "REAL";
    }
    if (type == Json(4)) {
        return "PRACTICE";
    }
    if (type == Json(2)) {
        return "TOURNAMENT";
    }
    return nullptr;
}

} // namespace

std::optional<std::string> BrokerFacade::get_balance_mode()
{
    const auto profile = get_profile_ansyc();
    const Json& balances = profile_balances(profile);
    const auto selected = GlobalValue::instance().balance_id();
    for (const Json& entry : balances) {
        if (selected && entry.value("id", Json()) == Json(*selected)) {
            if (const char* mode = mode_name(entry.value("type", Json()))) {
                return mode;
            }
        }
    }
    return std::nullopt;
}

std::optional<FacadeStatus> BrokerFacade::change_balance(const std::string& Balance_MODE)
{
    const auto profile = get_profile_ansyc();
    const Json& balances = profile_balances(profile);
    // Known modes start as null to tell two failures apart: a text outside this map returns the
    // false pair, while TOURNAMENT on an account without such a balance stays null and throws
    // below. If several balances share a type, the last one listed wins.
    std::map<std::string, Json> idByMode { { "REAL", Json() }, { "PRACTICE", Json() }, { "TOURNAMENT", Json() } };
    for (const Json& entry : balances) {
        if (const char* mode = entry.is_object() ? mode_name(entry.value("type", Json())) : nullptr) {
            idByMode[mode] = entry.value("id", Json());
        }
    }
    const auto match = idByMode.find(Balance_MODE);
    if (match == idByMode.end()) {
        return FacadeStatus { false, "ERROR doesn't have this mode" };
    }
    // Selecting nothing would leave every later order without a balance; the old
    // selection stays and the caller learns why.
    if (!match->second.is_number_integer()) {
        throw FacadeError("the account has no " + Balance_MODE + " balance");
    }
    auto& flags = GlobalValue::instance();
    // The old id has to be read before set_balance_id overwrites it, or its subscription could no
    // longer be named for cancelling.
    if (const auto old = flags.balance_id()) {
        position_change_all("unsubscribeMessage", Json(*old));
    }
    flags.set_balance_id(match->second.get<std::int64_t>());
    position_change_all("subscribeMessage", match->second);
    return std::nullopt;
}

} // namespace robo
