/*
 * Runs channels over a real TLS connection against a simulated broker and checks that each request
 * has its effect. A table row pairs a send function, called once, with a landed predicate,
 * repeated under the slot lock until it holds or the bound passes. Where the broker answers, the
 * predicate reads the client's slots; otherwise it looks at the frames and subscriptions the
 * broker has recorded. Rows that need a request id or a flag in both functions pass it through
 * LoopbackClient. SetUp builds a fresh broker and client for each test, and returns only once the
 * connection is up and the server clock is known.
 */
#include "LoopbackClient.h"

#include "brokerapi/GlobalValue.h"
#include "brokerapi/ws/channels/AlertRequests.h"
#include "brokerapi/ws/channels/BinaryOrders.h"
#include "brokerapi/ws/channels/DigitalOptionRequests.h"
#include "brokerapi/ws/channels/LegacyOptionRequests.h"
#include "brokerapi/ws/channels/MarginRequests.h"
#include "brokerapi/ws/channels/MarketDataQueries.h"
#include "brokerapi/ws/channels/PositionRequests.h"
#include "brokerapi/ws/channels/SessionRequests.h"
#include "brokerapi/ws/channels/Subscriptions.h"
#include "brokerapi/ws/channels/Unsubscriptions.h"
#include "brokerapi/ws/channels/UserRequests.h"
#include "brokerapi/ws/objects/Candles.h"
#include "brokerapi/ws/objects/Game_betinfo_data.h"
#include "brokerapi/ws/objects/Profile.h"
#include "brokerapi/ws/objects/TimeSync.h"
#include "brokersim/channels/ChannelHandlers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>

namespace robo::brokerapi::test {
namespace {

using namespace channels;
using namespace std::chrono_literals;

// Upper limit for one wait, not a delay. A cancel row can use it twice, once for its subscription
// and once for its result.
constexpr auto kBound = 10s;

// A "stored whole" answer: the frame of that name, as received.
bool stored_whole(const Json& slot, const char* name)
{
    // The object test comes first because value() throws on other types, and a slot still null
    // must simply read as not landed. With a literal as default, value() returns a std::string, so
    // the text is compared and not the pointers.
    return slot.is_object() && slot.value("name", "") == name;
}

// What the alert answer under this request id left: [ok, id or refusal], null when none.
Json alert_answer(const LoopbackClient& c, const char* request_id)
{
    // find leaves the map unchanged where operator[] would add an entry. An id preset by awaiting
    // but not yet answered also yields null, so callers can treat both states as "not yet".
    const auto found = c.slots.alerts_user.find(Json(request_id));
    return found == c.slots.alerts_user.end() ? Json() : found->second;
}

// A waiter presets its request id: only then is the answer filed.
void awaiting(LoopbackClient& c, RidMap ReplySlots::*slot, const Json& request_id)
{
    // The send functions run without the slot lock, so this write takes it itself. It is released
    // on return, before the channel sends, because LoopbackClient::holds_answer takes the same
    // mutex.
    std::lock_guard lock(c.slots.mutex());
    (c.slots.*slot)[request_id] = nullptr;
}

// Orders are keyed by text even when the channel takes a number: Buyv3 is called with 7 and its
// answer is looked up under "7". The null set here marks an order still waiting.
void awaiting_order(LoopbackClient& c, const std::string& request_id)
{
    std::lock_guard lock(c.slots.mutex());
    c.slots.buy_multi_option[request_id] = nullptr;
}

// Matches on the event name alone, over all of the broker's connections. Routing filters are not
// compared, so a subscription to the same event for another asset would count too; the frame text
// is what pins the filters down.
bool peer_subscribed(const LoopbackClient& c, const std::string& event)
{
    for (const auto& connection : c.sim.connections())
        if (connection->is_subscribed(event))
            return true;
    return false;
}

// True when the peer received a `name` frame whose text is exactly the one
// with this msg (keys in this order) and the frame's own request id. Members
// of msg that only the broker clock decides are named in `taken` (JSON
// pointers into msg) and copied from the received frame.
bool peer_received(
    const LoopbackClient& c, const std::string& name, const char* msg, std::initializer_list<const char*> taken = {})
{
    for (const std::string& text : c.sim.received_frames()) {
        // With exceptions turned off, text that is not JSON parses to a discarded value, which
        // fails is_object() and is skipped instead of ending the search.
        const Json frame = Json::parse(text, nullptr, false);
        if (!frame.is_object() || frame.value("name", "") != name || !frame.contains("msg")
            || !frame.contains("request_id"))
            continue;
        Json expected = Json::object();
        expected["name"] = name;
        expected["msg"] = Json::parse(msg);
        // The id is copied from the frame, so only its presence is required and its value is not
        // checked.
        expected["request_id"] = frame["request_id"];
        bool complete = true;
        for (const char* pointer : taken) {
            const Json::json_pointer member(pointer);
            // Once one pointer is missing, complete stays false and no later member is copied, so
            // the frame cannot match. The members in taken must also be written in msg: assigning
            // to a key that exists keeps its position, while a new key would be added at the end
            // and change the text.
            complete = complete && frame["msg"].contains(member);
            if (complete)
                expected["msg"][member] = frame["msg"][member];
        }
        // Comparing the serialised text makes key order, extra keys and the difference between 1
        // and "1" count. It works because LoopbackClient writes its frames with the same
        // py_json_dumps.
        if (complete && py_json_dumps(expected) == text)
            return true;
    }
    return false;
}

// A cancel is only observable against a subscription the peer already keeps.
void subscribe_first(LoopbackClient& c, const std::function<void()>& subscribe, const std::string& event)
{
    subscribe();
    // A timeout does not fail the test here. The flag stays false, the cancel is still sent, and
    // cancelled can then never hold, so the row fails in its own wait.
    c.peer_subscribed_first = c.sim.wait_until([&] { return peer_subscribed(c, event); }, kBound);
}

bool cancelled(const LoopbackClient& c, const std::string& event, const char* msg)
{
    // All three parts are needed. "Not subscribed" is also true of a stream that never started,
    // and the frame alone does not show that the broker acted on it.
    return c.peer_subscribed_first && peer_received(c, "unsubscribeMessage", msg) && !peer_subscribed(c, event);
}

struct LoopbackCase
{
    // Becomes part of the test name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* label;
    std::function<void(LoopbackClient&)> send;
    // Read under the slot lock until it holds: the answer in its slot, or for
    // a channel the peer does not answer, what the peer received and keeps.
    std::function<bool(LoopbackClient&)> landed;
};

// GoogleTest finds this overload through the parameter's namespace and prints the label in its
// messages. Without it the struct would be shown as raw bytes.
void PrintTo(const LoopbackCase& c, std::ostream* os)
{
    *os << c.label;
}

class Loopback : public ::testing::TestWithParam<LoopbackCase>
{
protected:
    void SetUp() override
    {
        // GlobalValue outlives a single test. Without the reset, a connected state left by the
        // previous one could satisfy the first wait below before this client has connected.
        GlobalValue::instance().reset_for_tests();
        sim = std::make_unique<robo::sim::SimBroker>(robo::sim::SimOptions { dir.path() });
        robo::sim::register_channel_handlers(*sim);
        // The broker is started before the client is built, because LoopbackClient's constructor
        // reads port() and ca_file() to set up its connection.
        sim->start();
        client = std::make_unique<LoopbackClient>(*sim);
        client->start();
        // A failed ASSERT leaves SetUp at once and GoogleTest skips the test body, so a broken
        // connection is reported here and not as a missing answer. TearDown still runs.
        ASSERT_TRUE(sim->wait_until([] { return GlobalValue::instance().check_websocket_if_connect() == 1; }, kBound));
        // Connected does not yet mean synchronised. Some requests carry broker time, such as the
        // exp and time members of Buyv2, so no test starts before a server timestamp has arrived.
        ASSERT_TRUE(
            sim->wait_until([&] { return client->slots.timesync().try_server_timestamp().has_value(); }, kBound));
    }

    void TearDown() override
    {
        // The client goes first, since it holds a reference to the broker and a connection to it.
        client.reset();
        sim.reset();
    }

    bool landed(const std::function<bool(LoopbackClient&)>& check)
    {
        return sim->wait_until(
            [&] {
                // The lock is taken inside the predicate and not around the wait, so it is free
                // between two checks and the answer can be filed meanwhile. The checks in the
                // table therefore read the slots without locking.
                std::lock_guard lock(client->slots.mutex());
                return check(*client);
            },
            kBound);
    }

    // Declared before sim so that it is destroyed after it: the broker is given this directory's
    // path.
    robo::test::TempDir dir;
    std::unique_ptr<robo::sim::SimBroker> sim;
    std::unique_ptr<LoopbackClient> client;
};

TEST_P(Loopback, AnswerLandsInItsSlot)
{
    // Called once and outside the slot lock; only the predicate is repeated.
    GetParam().send(*client);
    EXPECT_TRUE(landed(GetParam().landed));
}

// The functions in these rows capture nothing, because the table is built before any client
// exists. What send must hand to landed goes into the client it is given, as drawn_request_id or
// peer_subscribed_first.
const LoopbackCase kCases[] = {
    // Alerts and the deals leaderboard.
    { "CreateAlert",
        [](LoopbackClient& c) {
            awaiting(c, &ReplySlots::alerts_user, "a1");
            CreateAlert { c }(1, "forex", 1.5, 0, "a1");
        },
        [](LoopbackClient& c) {
            // The new alert's id is chosen by the broker, so only the success flag is compared.
            // Update and delete name alert 77 themselves and can expect exactly [true, 77].
            const Json answer = alert_answer(c, "a1");
            return answer.is_array() && answer[0] == true;
        } },
    { "UpdateAlert",
        [](LoopbackClient& c) {
            awaiting(c, &ReplySlots::alerts_user, "u1");
            UpdateAlert { c }(1, 77, 1.6, 0, "u1");
        },
        [](LoopbackClient& c) {
            return alert_answer(c, "u1") == Json::array({ true, 77 });
        } },
    { "DeleteAlert",
        [](LoopbackClient& c) {
            awaiting(c, &ReplySlots::alerts_user, "d1");
            DeleteAlert { c }(77, "d1");
        },
        [](LoopbackClient& c) {
            return alert_answer(c, "d1") == Json::array({ true, 77 });
        } },
    { "Leader_Board", [](LoopbackClient& c) { Leader_Board { c }(0, 0, 1, 10, 0, 0, 0, 10, "country"); },
        [](LoopbackClient& c) { return c.own.leaderboard_deals_client.contains("result"); } },

    // Binary and turbo orders.
    { "Buyv3",
        [](LoopbackClient& c) {
            awaiting_order(c, "7");
            Buyv3 { c }(1, 1, "CALL", 1, 7);
        },
        [](LoopbackClient& c) { return !c.slots.buy_multi_option["7"].is_null(); } },
    { "Buyv3_by_raw_expired",
        [](LoopbackClient& c) {
            awaiting_order(c, "8");
            Buyv3_by_raw_expired { c }(1, 1, "put", "binary", 1767614400, 8);
        },
        [](LoopbackClient& c) {
            // is_object() must come first. The entry starts as null, and indexing a null Json with
            // a key would turn it into an object, so the mark for "still waiting" would be lost.
            return c.slots.buy_multi_option["8"].is_object() && c.slots.buy_multi_option["8"]["exp"] == 1767614400;
        } },
    // Nothing keeps the legacy purchase answer, so only the order itself shows.
    { "Buyv2", [](LoopbackClient& c) { Buyv2 { c }(1, 1, "CALL", 1); },
        [](LoopbackClient& c) {
            // The zeros for exp and time never take part in the comparison: both members are
            // overwritten with the received values. The other members must match as written,
            // including "call" in lower case although the channel was given "CALL".
            return peer_received(c, "sendMessage",
                R"({"price":1,"act":1,"exp":0,"type":3,"direction":"call",)"
                R"("user_balance_id":4001,"time":0})",
                { "/exp", "/time" });
        } },

    // Digital options.
    { "Digital_options_place_digital_option",
        [](LoopbackClient& c) {
            // The channel draws the id and returns it, so it cannot be preset. The predicate looks
            // for the key itself, not for a value other than null.
            c.drawn_request_id = Digital_options_place_digital_option { c }("do1A20260105D120500T5MCSPT", 10);
        },
        [](LoopbackClient& c) { return c.slots.digital_option_placed_id.contains(Json(c.drawn_request_id)); } },
    { "Digital_options_close_position", [](LoopbackClient& c) { Digital_options_close_position { c }(5); },
        [](LoopbackClient& c) {
            // result is tested first, so close_position_data is not indexed while result is still
            // unset.
            return c.own.result == true && c.own.close_position_data["msg"]["position_id"] == 5;
        } },
    { "Sell_Digital_Option",
        [](LoopbackClient& c) {
            Sell_Digital_Option { c }(Json::array({ 5, 6 }));
        },
        [](LoopbackClient& c) { return stored_whole(c.own.sold_digital_options_respond, "position-closed"); } },
    { "Strike_list", [](LoopbackClient& c) { Strike_list { c }("EURUSD", 1); },
        [](LoopbackClient& c) { return stored_whole(c.own.strike_list, "strike-list"); } },

    // Older option queries.
    { "Game_betinfo", [](LoopbackClient& c) { Game_betinfo { c }(Json::array({ 11 })); },
        [](LoopbackClient& c) { return c.slots.game_betinfo().isSuccessful() == Json(true); } },
    { "Get_options", [](LoopbackClient& c) { Get_options { c }(10); },
        [](LoopbackClient& c) {
            return stored_whole(c.own.api_game_getoptions_result, "api_game_getoptions_result");
        } },
    { "Get_options_v2", [](LoopbackClient& c) { Get_options_v2 { c }(10, "turbo-option"); },
        [](LoopbackClient& c) { return stored_whole(c.own.get_options_v2_data, "options"); } },

    // Margin trading.
    { "Buy_place_order_temp",
        [](LoopbackClient& c) {
            Buy_place_order_temp { c }("crypto", 1, "buy", 10, 2, "market", nullptr, nullptr, "percent", 50, "percent",
                50, false, false, false);
        },
        [](LoopbackClient& c) { return c.own.buy_order_id.is_number_integer(); } },
    { "Cancel_order", [](LoopbackClient& c) { Cancel_order { c }(5); },
        [](LoopbackClient& c) { return stored_whole(c.own.order_canceled, "order-canceled"); } },
    { "Close_position", [](LoopbackClient& c) { Close_position { c }(5); },
        [](LoopbackClient& c) { return stored_whole(c.own.close_position_data, "position-closed"); } },
    { "Change_Tpsl",
        [](LoopbackClient& c) { Change_Tpsl { c }("position_id", 5, "percent", 50, "percent", 50, false); },
        [](LoopbackClient& c) { return stored_whole(c.own.tpsl_changed_respond, "tpsl-changed"); } },
    { "ChangeAutoMarginCall", [](LoopbackClient& c) { ChangeAutoMarginCall { c }("position_id", 5, true); },
        [](LoopbackClient& c) {
            return stored_whole(c.own.auto_margin_call_changed_respond, "auto-margin-call-changed");
        } },
    { "Get_order", [](LoopbackClient& c) { Get_order { c }(5); },
        [](LoopbackClient& c) { return !c.own.order_data.is_null() && c.own.order_data["msg"]["id"] == 5; } },
    { "GetDeferredOrders", [](LoopbackClient& c) { GetDeferredOrders { c }("crypto"); },
        [](LoopbackClient& c) { return stored_whole(c.own.deferred_orders, "deferred-orders"); } },
    { "Get_available_leverages", [](LoopbackClient& c) { Get_available_leverages { c }("crypto", 1); },
        [](LoopbackClient& c) { return stored_whole(c.own.available_leverages, "available-leverages"); } },
    { "Get_overnight_fee", [](LoopbackClient& c) { Get_overnight_fee { c }("crypto", 1); },
        [](LoopbackClient& c) { return stored_whole(c.own.overnight_fee, "overnight-fee"); } },

    // Market data.
    { "GetCandles",
        [](LoopbackClient& c) {
            // Marked before the request goes out, so the answer cannot arrive ahead of the mark.
            c.slots.candles().mark_pending("EURUSD");
            GetCandles { c }(1, 60, 3, 1767614400, "EURUSD");
        },
        [](LoopbackClient& c) {
            // get may still return nothing, so list is tested before it is used. The size must
            // equal the 3 passed to GetCandles.
            const auto list = c.slots.candles().get("EURUSD");
            return list && list->size() == 3;
        } },
    { "Get_instruments", [](LoopbackClient& c) { Get_instruments { c }("crypto"); },
        [](LoopbackClient& c) { return c.own.instruments.contains("instruments"); } },
    { "GetFinancialInformation", [](LoopbackClient& c) { GetFinancialInformation { c }(1); },
        [](LoopbackClient& c) {
            const Json& answer = c.own.financial_information;
            return stored_whole(answer, "financial-information") && answer["msg"]["data"]["active"]["id"] == 1;
        } },

    // Sales and positions.
    { "Sell_Option", [](LoopbackClient& c) { Sell_Option { c }(11); },
        [](LoopbackClient& c) { return stored_whole(c.own.sold_options_respond, "sold-options"); } },
    { "Get_positions",
        [](LoopbackClient& c) {
            // The id is preset to null and the predicate waits for another value. Testing only for
            // the key would succeed at once, before any answer. The other rows that preset a
            // position id work the same way.
            awaiting(c, &ReplySlots::positions, "g1");
            Get_positions { c }("digital-option", "g1");
        },
        [](LoopbackClient& c) { return !c.slots.positions[Json("g1")].is_null(); } },
    { "Get_position",
        [](LoopbackClient& c) {
            awaiting(c, &ReplySlots::position, "p2");
            Get_position { c }(5, "p2");
        },
        [](LoopbackClient& c) { return !c.slots.position[Json("p2")].is_null(); } },
    { "Get_digital_position",
        [](LoopbackClient& c) {
            awaiting(c, &ReplySlots::position, "p1");
            Get_digital_position { c }(5, "p1");
        },
        [](LoopbackClient& c) { return !c.slots.position[Json("p1")].is_null(); } },
    { "Get_position_history", [](LoopbackClient& c) { Get_position_history { c }("digital-option"); },
        [](LoopbackClient& c) { return stored_whole(c.own.position_history, "position-history"); } },
    { "Get_position_history_v2",
        [](LoopbackClient& c) {
            awaiting(c, &ReplySlots::position_history_v2, "h1");
            Get_position_history_v2 { c }("digital-option", 10, 0, 0, 0, "h1");
        },
        [](LoopbackClient& c) { return !c.slots.position_history_v2[Json("h1")].is_null(); } },

    // Session and account.
    { "Ssid",
        [](LoopbackClient& c) {
            // The account is added first because open_session is then asked for a session by its
            // name. The channel thus presents a session the broker issued itself.
            c.sim.add_account("loop@example.com", "secret");
            Ssid { c }(c.sim.accounts().open_session("loop@example.com"));
        },
        [](LoopbackClient& c) {
            // The practice balance becomes the one orders go to, as the facade's connect awaits.
            return c.slots.profile().balances().has_value() && GlobalValue::instance().balance_id().has_value();
        } },
    { "Heartbeat", [](LoopbackClient& c) { Heartbeat { c }(123); },
        [](LoopbackClient& c) {
            // The pointer is relative to the frame's msg, which holds a second msg: /msg/userTime
            // is frame["msg"]["msg"]["userTime"]. Its 0 is replaced by the received value, while
            // heartbeatTime must be 123.
            return peer_received(c, "heartbeat", R"({"msg":{"heartbeatTime":123,"userTime":0}})", { "/msg/userTime" });
        } },
    { "Get_Balances", [](LoopbackClient& c) { Get_Balances { c }(); },
        [](LoopbackClient& c) { return !c.own.balances_raw.is_null(); } },
    { "SetActives",
        [](LoopbackClient& c) {
            SetActives { c }(Json::array({ 1, 76 }));
        },
        [](LoopbackClient& c) { return peer_received(c, "setActives", R"({"actives":[1,76]})"); } },

    // Streams: the first frame lands and the peer keeps the subscription.
    { "Subscribe",
        [](LoopbackClient& c) {
            {
                // The inner block releases the lock before Subscribe sends. The entry is filed
                // under size 1, the same size that is subscribed next.
                std::lock_guard lock(c.slots.mutex());
                c.slots.real_time_candles_maxdict_table["EURUSD"][1] = 10;
            }
            Subscribe { c }(1, 1);
        },
        [](LoopbackClient& c) {
            return c.slots.candle_generated_check["EURUSD"][1] && peer_subscribed(c, "candle-generated");
        } },
    { "Subscribe_candles", [](LoopbackClient& c) { Subscribe_candles { c }(1); },
        [](LoopbackClient& c) {
            return c.slots.candle_generated_all_size_check["EURUSD"] && peer_subscribed(c, "candles-generated");
        } },
    { "Subscribe_Instrument_Quites_Generated",
        [](LoopbackClient& c) { Subscribe_Instrument_Quites_Generated { c }("EURUSD", 5); },
        [](LoopbackClient& c) {
            // The channel takes 5 but the table is keyed by 300: 5 minutes times 60 seconds. The
            // value is a computed double, hence the tolerance around 80.
            const auto& table = c.slots.instrument_quites_generated_data["EURUSD"][300];
            return table.contains("SYM") && std::abs(table["SYM"].get<double>() - 80.0) < 0.001
                && peer_subscribed(c, "instrument-quotes-generated");
        } },
    { "Subscribe_top_assets_updated", [](LoopbackClient& c) { Subscribe_top_assets_updated { c }("forex"); },
        [](LoopbackClient& c) {
            return c.slots.top_assets_updated_data.contains("forex") && peer_subscribed(c, "top-assets-updated");
        } },
    { "Subscribe_commission_changed", [](LoopbackClient& c) { Subscribe_commission_changed { c }("forex"); },
        [](LoopbackClient& c) {
            // operator[] creates an empty map when nothing has been filed yet, so empty() must be
            // tested before begin() is dereferenced.
            const auto& filed = c.slots.subscribe_commission_changed_data["forex"]["EURUSD"];
            return !filed.empty() && filed.begin()->second == 2 && peer_subscribed(c, "commission-changed");
        } },
    { "Subscribe_live_deal",
        [](LoopbackClient& c) {
            {
                std::lock_guard lock(c.slots.mutex());
                c.slots.live_deal_subscriptions.insert("live-deal"); // as the facade asks before it subscribes
            }
            Subscribe_live_deal { c }("live-deal");
        },
        [](LoopbackClient& c) {
            return !c.slots.live_deal_data["live-deal"]["EURUSD"]["turbo-option"].empty()
                && peer_subscribed(c, "live-deal");
        } },

    // Cancels: the exact frame arrives and the peer drops the stream it names.
    { "Unsubscribe",
        [](LoopbackClient& c) {
            subscribe_first(
                c, [&] { Subscribe { c }(1, 60); }, "candle-generated");
            // Sent only after subscribe_first has returned, so the broker is known to have kept
            // the stream, or the flag records that it did not.
            Unsubscribe { c }(1, 60);
        },
        [](LoopbackClient& c) {
            // active_id is the text "1" here although the channel is called with the number 1. An
            // unquoted 1 would make the comparison fail.
            return cancelled(c, "candle-generated",
                R"({"name":"candle-generated","params":{"routingFilters":{"active_id":"1","size":60}}})");
        } },
    { "Unsubscribe_candles",
        [](LoopbackClient& c) {
            subscribe_first(
                c, [&] { Subscribe_candles { c }(1); }, "candles-generated");
            Unsubscribe_candles { c }(1);
        },
        [](LoopbackClient& c) {
            return cancelled(c, "candles-generated",
                R"({"name":"candles-generated","params":{"routingFilters":{"active_id":"1"}}})");
        } },
    { "Unsubscribe_Instrument_Quites_Generated",
        [](LoopbackClient& c) {
            const auto subscribe = [&] { Subscribe_Instrument_Quites_Generated { c }("EURUSD", 5); };
            subscribe_first(c, subscribe, "instrument-quotes-generated");
            Unsubscribe_Instrument_Quites_Generated { c }("EURUSD", 5);
        },
        [](LoopbackClient& c) {
            // Here active is a plain number, unlike active_id in the candle cancels, and the
            // argument 5 appears as 300. The version follows params, and that order counts as
            // well.
            return cancelled(c, "instrument-quotes-generated",
                R"({"name":"instrument-quotes-generated","params":{"routingFilters":)"
                R"({"active":1,"expiration_period":300,"kind":"digital-option"}},"version":"1.0"})");
        } },
    { "Unsubscribe_top_assets_updated",
        [](LoopbackClient& c) {
            subscribe_first(
                c, [&] { Subscribe_top_assets_updated { c }("forex"); }, "top-assets-updated");
            Unsubscribe_top_assets_updated { c }("forex");
        },
        [](LoopbackClient& c) {
            // This stream is cancelled with version 1.2, whereas the quotes and commission cancels
            // carry 1.0. The text must match the version of its own stream.
            return cancelled(c, "top-assets-updated",
                R"({"name":"top-assets-updated","params":{"routingFilters":{"instrument_type":"forex"}},)"
                R"("version":"1.2"})");
        } },
    { "Unsubscribe_commission_changed",
        [](LoopbackClient& c) {
            subscribe_first(
                c, [&] { Subscribe_commission_changed { c }("forex"); }, "commission-changed");
            Unsubscribe_commission_changed { c }("forex");
        },
        [](LoopbackClient& c) {
            return cancelled(c, "commission-changed",
                R"({"name":"commission-changed","params":{"routingFilters":{"instrument_type":"forex"}},)"
                R"("version":"1.0"})");
        } },
    { "Unscribe_live_deal",
        [](LoopbackClient& c) {
            subscribe_first(
                c, [&] { Subscribe_live_deal { c }("live-deal-digital-option"); }, "live-deal-digital-option");
            Unscribe_live_deal { c }("live-deal-digital-option");
        },
        [](LoopbackClient& c) {
            // This cancel has no params member at all, so a frame with an empty one would not
            // match.
            return cancelled(c, "live-deal-digital-option", R"({"name":"live-deal-digital-option","version":"2.0"})");
        } },

    // Indicators, traders' mood and user queries.
    { "Technical_indicators", [](LoopbackClient& c) { c.drawn_request_id = Technical_indicators { c }(1); },
        [](LoopbackClient& c) { return c.slots.technical_indicators.contains(Json(c.drawn_request_id)); } },
    { "Traders_mood_subscribe", [](LoopbackClient& c) { Traders_mood_subscribe { c }(1); },
        [](LoopbackClient& c) {
            // contains() is tested first so that the lookup does not add an entry. The key is the
            // number 1, which differs from the text "1" as a Json key, and 0.5 is exact in binary,
            // so plain equality is enough.
            return c.slots.traders_mood.contains(Json(1)) && c.slots.traders_mood[Json(1)] == 0.5
                && peer_subscribed(c, "traders-mood-changed");
        } },
    { "Traders_mood_unsubscribe",
        [](LoopbackClient& c) {
            subscribe_first(
                c, [&] { Traders_mood_subscribe { c }(1); }, "traders-mood-changed");
            Traders_mood_unsubscribe { c }(1);
        },
        [](LoopbackClient& c) {
            // The channel is called with the asset id alone, so "turbo-option" in the expected
            // filters is supplied by the channel's own default.
            return cancelled(c, "traders-mood-changed",
                R"({"name":"traders-mood-changed","params":{"routingFilters":)"
                R"({"instrument":"turbo-option","asset_id":1}}})");
        } },
    { "Get_user_profile_client", [](LoopbackClient& c) { Get_user_profile_client { c }(5); },
        [](LoopbackClient& c) { return c.own.user_profile_client.contains("user_id"); } },
    { "Request_leaderboard_userinfo_deals_client",
        [](LoopbackClient& c) { Request_leaderboard_userinfo_deals_client { c }(5, 1); },
        [](LoopbackClient& c) { return c.own.leaderboard_userinfo_deals_client.contains("result"); } },
    { "Get_users_availability", [](LoopbackClient& c) { Get_users_availability { c }(5); },
        [](LoopbackClient& c) { return c.own.users_availability.contains("statuses"); } },
};
// The label completes the test name, for example
// Channels/Loopback.AnswerLandsInItsSlot/CreateAlert, so a single channel can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(
    Channels, Loopback, ::testing::ValuesIn(kCases), [](const auto& info) { return std::string(info.param.label); });

// Covers the opposite direction: the broker speaks first and the client must reply unasked. It
// uses the fixture without a parameter, so GetParam() must not be called here.
TEST_F(Loopback, HeartbeatIsAnsweredWithTheServerClock)
{
    sim->push("heartbeat", 123);
    EXPECT_TRUE(sim->wait_for_frame(
        [](const nlohmann::json& f) {
            // The name is checked first so that only heartbeat frames are indexed; other frames
            // need not have these members. The reply must return the pushed 123, while userTime
            // depends on the clock and is checked for its type only.
            return f.value("name", "") == "heartbeat" && f["msg"]["msg"]["heartbeatTime"] == 123
                && f["msg"]["msg"]["userTime"].is_number_integer();
        },
        kBound));
}

} // namespace
} // namespace robo::brokerapi::test
