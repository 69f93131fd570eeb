// Frames that keep the session alive and describe the account, and the
// answers stored whole in the client's own slots.
#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/ws/SwallowExceptions.h"
#include "brokerapi/ws/WebsocketClient.h"
#include "brokerapi/ws/channels/PyConvert.h"
#include "brokerapi/ws/channels/SessionRequests.h"
#include "brokerapi/ws/objects/Profile.h"
#include "brokerapi/ws/objects/TimeSync.h"

#include <string_view>
#include <unordered_map>

namespace robo::brokerapi {

namespace {

// Says where one frame name's answer lands and how much of the frame is kept. The slot is a
// pointer to member, so the single static table serves whichever client's ClientAnswers it is
// applied to. The field is looked at only when whole_frame is false.
struct ClientAnswerRoute
{
    Json ClientAnswers::*slot;
    bool whole_frame;
    const char* field; // one member of the payload, or null for all of it
};

// Every name that route_of sends to client_answer needs a row here as well. With no row, at()
// throws std::out_of_range and on_message drops the frame without ringing its arrival.
const ClientAnswerRoute& client_answer_route(const std::string& name)
{
    static const std::unordered_map<std::string_view, ClientAnswerRoute> routes = {
        { "balances", { &ClientAnswers::balances_raw, true, nullptr } },
        { "api_option_init_all_result", { &ClientAnswers::api_option_init_all_result, false, nullptr } },
        { "initialization-data", { &ClientAnswers::api_option_init_all_result_v2, false, nullptr } },
        { "underlying-list", { &ClientAnswers::underlying_list_data, false, nullptr } },
        { "instruments", { &ClientAnswers::instruments, false, nullptr } },
        { "financial-information", { &ClientAnswers::financial_information, true, nullptr } },
        { "training-balance-reset", { &ClientAnswers::training_balance_reset_request, false, "isSuccessful" } },
        { "leaderboard-deals-client", { &ClientAnswers::leaderboard_deals_client, false, nullptr } },
        { "user-profile-client", { &ClientAnswers::user_profile_client, false, nullptr } },
        { "leaderboard-userinfo-deals-client", { &ClientAnswers::leaderboard_userinfo_deals_client, false, nullptr } },
        { "users-availability", { &ClientAnswers::users_availability, false, nullptr } },
        { "options", { &ClientAnswers::get_options_v2_data, true, nullptr } },
        { "strike-list", { &ClientAnswers::strike_list, true, nullptr } },
        { "order-placed-temp", { &ClientAnswers::buy_order_id, false, "id" } },
        { "order", { &ClientAnswers::order_data, true, nullptr } },
        { "deferred-orders", { &ClientAnswers::deferred_orders, true, nullptr } },
        { "position-history", { &ClientAnswers::position_history, true, nullptr } },
        { "available-leverages", { &ClientAnswers::available_leverages, true, nullptr } },
        { "order-canceled", { &ClientAnswers::order_canceled, true, nullptr } },
        { "overnight-fee", { &ClientAnswers::overnight_fee, true, nullptr } },
        { "api_game_getoptions_result", { &ClientAnswers::api_game_getoptions_result, true, nullptr } },
        { "sold-options", { &ClientAnswers::sold_options_respond, true, nullptr } },
        { "tpsl-changed", { &ClientAnswers::tpsl_changed_respond, true, nullptr } },
        { "auto-margin-call-changed", { &ClientAnswers::auto_margin_call_changed_respond, true, nullptr } },
        { "result", { &ClientAnswers::result, false, "success" } },
    };
    return routes.at(name);
}

} // namespace

void WebsocketClient::client_answer(const Json& frame)
{
    const ClientAnswerRoute& route = client_answer_route(frame.at("name").get<std::string>());
    // Three shapes come out of this choice. A "balances" frame is kept entire, with its request id
    // if it has one; "instruments" keeps only msg; "result" with msg {"success": true} keeps just
    // true. A missing member throws before the slot is written, so the previous answer stays.
    Json value = route.whole_frame ? frame : route.field ? frame.at("msg").at(route.field) : frame.at("msg");
    api.answers().*route.slot = std::move(value);
}

void WebsocketClient::time_sync(const Json& frame)
{
    const Json& milliseconds = frame.at("msg");
    // Throwing, rather than returning, makes on_message skip ringArrival, so nobody waiting on
    // "timeSync" wakes for a value that was not stored.
    if (!milliseconds.is_number())
        throw std::invalid_argument("timeSync without a number");
    if (!api.reply_slots().timesync().set_server_timestamp(milliseconds.get<double>()))
        throw std::invalid_argument("timeSync outside any plausible clock");
}

// Runs without the slot lock, because the reply is sent from inside this call. A failed send or a
// missing msg is swallowed, so the arrival is still rung.
void WebsocketClient::heartbeat(const Json& frame)
{
    swallowing_exceptions([&] { channels::Heartbeat { api.channel_api() }(frame.at("msg")); });
}

// Fills the Profile under the slot lock and, while the process-wide GlobalValue has no balance id
// yet, picks one from the list of balances. Stores wrapped in swallowing_exceptions fail one by
// one; a throw outside them ends the branch but keeps what was already stored.
void WebsocketClient::profile(const Json& frame)
{
    Profile& profile = api.reply_slots().profile();
    const Json& msg = frame.at("msg");
    profile.set_msg(msg);
    // A msg of plain false has no fields to read. It has been kept by set_msg, and the normal
    // return still lets the arrival ring.
    if (msg.is_boolean() && !msg.get<bool>())
        return;
    swallowing_exceptions([&] { profile.set_balance(msg.at("balance")); });
    GlobalValue& global = GlobalValue::instance();
    if (!global.balance_id()) {
        // Not wrapped, unlike the set_balances call below: while no balance id is chosen, a
        // missing or malformed list aborts the frame, and the id, type and list stores after the
        // loop are skipped.
        const Json& balances = msg.at("balances");
        if (!balances.is_array())
            throw std::invalid_argument("profile balances is not a list");
        for (const Json& balance : balances) {
            // The first entry of type 4 wins: with types 1, 4, 4 the second entry's id is taken
            // and the third is never read. If none matches, the global id stays unset and the next
            // profile frame tries again.
            if (balance.at("type") == 4) {
                global.set_balance_id_if_none(py_int(balance.at("id")));
                break;
            }
        }
    }
    swallowing_exceptions([&] { profile.set_balance_id(msg.at("balance_id")); });
    swallowing_exceptions([&] { profile.set_balance_type(msg.at("balance_type")); });
    swallowing_exceptions([&] { profile.set_balances(msg.at("balances")); });
}

// Updates the Profile only; the balance id in GlobalValue is left as it was. Each field is stored
// on its own, so a frame without "type" still updates amount and id, but one without
// current_balance throws before any store.
void WebsocketClient::balance_changed(const Json& frame)
{
    Profile& profile = api.reply_slots().profile();
    const Json& current = frame.at("msg").at("current_balance");
    swallowing_exceptions([&] { profile.set_balance(current.at("amount")); });
    swallowing_exceptions([&] { profile.set_balance_id(current.at("id")); });
    swallowing_exceptions([&] { profile.set_balance_type(current.at("type")); });
}

// Files the outcome as a pair of success flag and detail. Status 2000 with msg {"id": 7} gives
// [true, 7]; any other status gives [false, msg], so the waiter can read the whole refusal.
void WebsocketClient::alert(const Json& frame)
{
    const Json& msg = frame.at("msg");
    // Built element by element: a braced list inside a conditional keeps
    // references to temporaries that end before the array is copied from them.
    Json value = Json::array();
    if (frame.at("status") == 2000) {
        value.push_back(true);
        value.push_back(msg.at("id"));
    } else {
        value.push_back(false);
        value.push_back(msg);
    }
    auto& answers = api.reply_slots().alerts_user;
    // Looked up with find, not operator[], so an answer nobody reserved an entry for cannot grow
    // the map.
    const auto awaited = answers.find(frame.at("request_id"));
    if (awaited != answers.end()) // else no request waits under this id
        awaited->second = std::move(value);
}

void WebsocketClient::alert_triggered(const Json& frame)
{
    const Json& msg = frame.at("msg");
    // Throws for an unknown or fractional id. Since the record is built completely before the list
    // is touched, a bad frame neither adds a partial entry nor evicts an old one.
    const std::string asset = asset_name_of(msg.at("active_id"));
    Json record = Json::object();
    record["id"] = msg.at("id");
    record["active"] = asset;
    record["timestamp"] = msg.at("timestamp");
    record["value"] = msg.at("value");
    auto& triggers = api.reply_slots().alerts_user_triggers;
    // Evicting before the push keeps the list at the limit: with 5000 records held, the first goes
    // and the new one makes 5000 again.
    if (triggers.size() >= kPushedEntryLimit)
        triggers.erase(triggers.begin());
    triggers.push_back(std::move(record));
}

} // namespace robo::brokerapi
