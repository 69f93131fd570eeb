/*
 * Feeds raw JSON frames, as text, to a FakeHost and then checks which reply slots, client fields
 * and process-wide values they changed. Table entries pair a list of frames with a check and an
 * optional setup, and one parameterized test body runs them in the order setup, frames, check.
 * Setup often plants a null placeholder or a reservation under a request id, because many answers
 * are stored only when somebody waits for them. Separate tests cover what a table entry cannot
 * show well: limits on count, bytes and nesting depth, heartbeat answers, reading a frame's name
 * ahead of the parse, and the connection flags.
 */
#include "FakeHost.h"

#include "brokerapi/BoundedJson.h"
#include "brokerapi/ReportBound.h"
#include "brokerapi/ws/channels/PyConvert.h"
#include "brokerapi/ws/channels/RequestIdReservations.h"
#include "brokerapi/ws/objects/Candles.h"
#include "brokerapi/ws/objects/Game_betinfo_data.h"
#include "brokerapi/ws/objects/ListInfoData.h"
#include "brokerapi/ws/objects/Profile.h"
#include "brokerapi/ws/objects/TimeSync.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace robo::brokerapi::test {
namespace {

// One row of a table. The members are filled by position, so their order is part of every entry:
// label, frames, check, then setup.
struct DispatchCase
{
    const char* label;
    std::vector<const char*> frames;
    std::function<void(FakeHost&)> check;
    // Last and defaulted to a function that does nothing, so an entry can leave it out and the
    // test body can call it without testing for an empty std::function, which would throw when
    // called.
    std::function<void(FakeHost&)> setup = [](FakeHost&) {};
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages and
// test listings; without it the parameter would appear as a dump of its bytes.
void PrintTo(const DispatchCase& c, std::ostream* os)
{
    *os << c.label;
}

class Dispatch : public ::testing::TestWithParam<DispatchCase>
{
};

TEST_P(Dispatch, StoresWhatTheFramesSay)
{
    // The host is local to the test body, so the slots filled by one case are gone before the next
    // one starts.
    FakeHost host;
    GetParam().setup(host);
    // All frames of a case go to the same host in the order listed, and some cases depend on that:
    // a timeSync frame has to come before the commission change that is filed under its time.
    for (const char* frame : GetParam().frames)
        host.feed(frame);
    GetParam().check(host);
}

std::string dumped(const std::optional<Json>& value)
{
    // Keeps a missing value apart from a stored JSON null, which dumps as "null". A stored text
    // could not be mistaken for the marker either, since dump() would put quotes around it.
    return value ? value->dump() : "absent";
}

// A request waits under each id, as a channel's reservation does; the reservations
// are process-wide, so every case lets its own go in its check.
void reserve(FakeHost& h, channels::AwaitedSlot slot, const std::vector<std::string>& ids)
{
    // The generator passed to the reservation returns the listed id itself, so the frames written
    // in the tables can name it in advance.
    for (const std::string& id : ids)
        channels::RequestIdReservations::of(slot).reserve(h.sender, slot, [&] { return id; });
}

void release(channels::AwaitedSlot slot, const std::vector<std::string>& ids)
{
    for (const std::string& id : ids)
        channels::RequestIdReservations::of(slot).release(id);
}

// In the first case timeSync carries milliseconds while the slot gives seconds: 1767614410123 is
// read back as 1767614410.123.
const DispatchCase kSession[] = {
    { "time_sync_keeps_milliseconds", { R"({"name":"timeSync","msg":1767614410123})" },
        [](FakeHost& h) { EXPECT_EQ(h.slots.timesync().try_server_timestamp(), 1767614410.123); } },
    { "profile_refused_changes_only_msg", { R"({"name":"profile","msg":false})" },
        [](FakeHost& h) {
            // A msg of false is itself kept, which lets a reader tell a refusal from no answer
            // yet. Nothing else may move, neither the profile's balance nor the global balance id.
            EXPECT_EQ(dumped(h.slots.profile().msg()), "false");
            EXPECT_EQ(dumped(h.slots.profile().balance()), "absent");
            EXPECT_FALSE(GlobalValue::instance().balance_id());
        } },
    { "profile_first_practice_balance_wins",
        { R"({"name":"profile","msg":{"balance":10,"balance_id":11,"balance_type":1,"balances":[{"id":11,"type":1},{"id":22,"type":4},{"id":33,"type":4}]}})",
            R"({"name":"profile","msg":{"balances":[{"id":44,"type":4}]}})" },
        [](FakeHost& h) {
            // The global id comes from the first entry of type 4 in the list: 22, not 11, which
            // the profile names as its own balance_id, and not 33, which comes later. The second
            // frame offers 44, but an id once chosen is not replaced.
            EXPECT_EQ(GlobalValue::instance().balance_id(), 22);
            // The second frame has no balance_id, so the 11 from the first one stays. The balances
            // list is present in both and is therefore replaced whole.
            EXPECT_EQ(dumped(h.slots.profile().balance_id()), "11");
            EXPECT_EQ(dumped(h.slots.profile().balances()), R"([{"id":44,"type":4}])");
        } },
    { "profile_without_balance_keeps_the_rest",
        { R"({"name":"profile","msg":{"balance_id":5,"balance_type":4,"balances":[{"id":5,"type":1}]}})" },
        [](FakeHost& h) {
            // A missing balance does not stop the fields after it. The global id stays unset
            // because the list holds just an entry of type 1; the profile's own balance_type of 4
            // does not count for that choice.
            EXPECT_EQ(dumped(h.slots.profile().balance()), "absent");
            EXPECT_EQ(dumped(h.slots.profile().balance_type()), "4");
            EXPECT_FALSE(GlobalValue::instance().balance_id());
        } },
    { "profile_without_balances_stops_after_balance", { R"({"name":"profile","msg":{"balance":3,"balance_id":5}})" },
        [](FakeHost& h) {
            // Shows the order of the work: the balance is stored first, then the missing balances
            // list ends the handling, so the balance_id of 5 is not taken although the frame
            // carries it.
            EXPECT_EQ(dumped(h.slots.profile().balance()), "3");
            EXPECT_EQ(dumped(h.slots.profile().balance_id()), "absent");
        } },
    { "balance_changed_leaves_global_id",
        { R"({"name":"balance-changed","msg":{"current_balance":{"amount":9.5,"id":7}}})" },
        [](FakeHost& h) {
            // The amount and the id come from current_balance and go into the profile slot. Its
            // type stays absent, and the global id, which selects the account in use elsewhere, is
            // not moved by this push.
            EXPECT_EQ(dumped(h.slots.profile().balance()), "9.5");
            EXPECT_EQ(dumped(h.slots.profile().balance_id()), "7");
            EXPECT_EQ(dumped(h.slots.profile().balance_type()), "absent");
            EXPECT_FALSE(GlobalValue::instance().balance_id());
        } },
    { "whole_answers_land_in_the_client",
        { R"({"name":"balances","msg":[1]})", R"({"name":"instruments","msg":{"a":1}})",
            R"({"name":"training-balance-reset","msg":{"isSuccessful":true}})",
            R"({"name":"result","msg":{"success":false}})", R"({"name":"order-placed-temp","msg":{"id":31}})" },
        [](FakeHost& h) {
            // The balances field keeps the whole frame, name included, while instruments keeps
            // just the msg. Code reading these two must unwrap them differently. The three fields
            // below take a single member out of their msg.
            EXPECT_EQ(h.own.balances_raw.dump(), R"({"name":"balances","msg":[1]})");
            EXPECT_EQ(h.own.instruments.dump(), R"({"a":1})");
            EXPECT_EQ(h.own.training_balance_reset_request, true);
            EXPECT_EQ(h.own.result, false);
            EXPECT_EQ(h.own.buy_order_id, 31);
        } },
    { "alert_pairs_by_request_id_as_received",
        { R"({"name":"alert","msg":{"id":7},"status":2000,"request_id":"5"})",
            R"({"name":"alert","msg":{"err":1},"status":4000,"request_id":5})",
            R"({"name":"alert","msg":{},"status":2000,"request_id":"6"})",
            R"({"name":"alert","msg":{"id":8},"status":2000,"request_id":"9"})" },
        [](FakeHost& h) {
            // The key is the JSON value as it arrived, so the text "5" and the number 5 are two
            // requests. Status 2000 with an id gives [true, id], and status 4000 gives [false,
            // msg].
            EXPECT_EQ(h.slots.alerts_user.at(Json("5")).dump(), "[true,7]");
            EXPECT_EQ(h.slots.alerts_user.at(Json(5)).dump(), R"([false,{"err":1}])");
            // A status of 2000 without an id in msg gives no result, so the placeholder planted by
            // the setup is still null and the request still counts as unanswered.
            EXPECT_TRUE(h.slots.alerts_user.at(Json("6")).is_null());
            EXPECT_FALSE(h.slots.alerts_user.contains(Json("9"))) << "nobody asked under 9";
        },
        [](FakeHost& h) {
            // A null entry means that a request is waiting under this id. No entry is made for
            // "9", which is why its answer must not appear.
            for (const Json& id : { Json("5"), Json(5), Json("6") })
                h.slots.alerts_user[id] = nullptr;
        } },
    { "alert_triggered_names_the_asset",
        { R"({"name":"alert-triggered","msg":{"id":1,"active_id":1,"timestamp":2,"value":1.5}})",
            R"({"name":"alert-triggered","msg":{"id":2,"active_id":999999,"timestamp":2,"value":1.5}})" },
        [](FakeHost& h) {
            // The second alert names active_id 999999, which has no name in the asset table, and
            // is dropped. This must be an ASSERT because the next check indexes element 0.
            ASSERT_EQ(h.slots.alerts_user_triggers.size(), 1u);
            // The number 1 under active_id is replaced by the asset name under the key active; the
            // other members pass through unchanged.
            EXPECT_EQ(
                h.slots.alerts_user_triggers[0].dump(), R"({"id":1,"active":"EURUSD","timestamp":2,"value":1.5})");
        } },
};
INSTANTIATE_TEST_SUITE_P(Session, Dispatch, ::testing::ValuesIn(kSession));

const DispatchCase kOrders[] = {
    { "option_keyed_by_request_id_text",
        { R"({"name":"option","msg":{"id":1},"request_id":12})",
            R"({"name":"option","msg":{"id":2},"request_id":"13"})",
            R"({"name":"option","msg":{"id":3},"request_id":"14"})" },
        [](FakeHost& h) {
            // Here the key is text whatever the frame sent: the number 12 finds the placeholder
            // "12". This differs from the alert and position slots, which keep the id's JSON type.
            EXPECT_EQ(h.slots.buy_multi_option.at("12").dump(), R"({"id":1})");
            EXPECT_EQ(h.slots.buy_multi_option.at("13").dump(), R"({"id":2})");
            EXPECT_FALSE(h.slots.buy_multi_option.contains("14")) << "no order waits under 14";
            // An answer that matches a waiting request also marks its order id as placed by this
            // process. The unasked answer with order id 3 must not, since placed orders are kept
            // under a larger bound than strangers' orders.
            EXPECT_TRUE(h.slots.placed(1));
            EXPECT_FALSE(h.slots.placed(3));
        },
        [](FakeHost& h) {
            h.slots.buy_multi_option["12"] = nullptr;
            h.slots.buy_multi_option["13"] = nullptr;
        } },
    { "positions_keyed_as_received",
        { R"({"name":"positions","msg":1,"request_id":"7"})", R"({"name":"positions","msg":2,"request_id":7})",
            R"({"name":"position","msg":3,"request_id":123})",
            R"({"name":"history-positions","msg":4,"request_id":"h"})",
            R"({"name":"positions","msg":5,"request_id":"8"})", R"({"name":"position","msg":6,"request_id":"123"})" },
        [](FakeHost& h) {
            // The text "7" and the number 7 fill two separate entries, and the answer under "8" is
            // dropped because no placeholder was planted for it.
            EXPECT_EQ(h.slots.positions.size(), 2u);
            // These slots hold the whole frame, so the payload has to be reached through "msg".
            EXPECT_EQ(h.slots.positions.at(Json(7))["msg"], 2);
            EXPECT_EQ(h.slots.position.at(Json(123))["msg"], 3);
            // The wait was for the number 123. The same digits sent as text are another key, so
            // that frame neither lands nor overwrites the 3 stored above.
            EXPECT_FALSE(h.slots.position.contains(Json("123")));
            EXPECT_EQ(h.slots.position_history_v2.at(Json("h"))["msg"], 4);
        },
        [](FakeHost& h) {
            for (const Json& id : { Json("7"), Json(7) })
                h.slots.positions[id] = nullptr;
            h.slots.position[Json(123)] = nullptr;
            h.slots.position_history_v2[Json("h")] = nullptr;
        } },
    { "position_changed_key_rules",
        { R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"digital-options","raw_event":{"order_ids":[555,556]}}})",
            R"({"name":"position-changed","microserviceName":"other","msg":{"source":"trading","raw_event":{"order_ids":["600"]}}})",
            R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"binary-options","external_id":"700"}})",
            R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"margin","external_id":800}})",
            R"({"name":"position-changed","msg":{"source":"trading","raw_event":{"order_ids":[900]}}})",
            R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"digital-options","raw_event":{"order_ids":[]}}})" },
        [](FakeHost& h) {
            // Six frames leave three entries. The margin report, the one without a
            // microserviceName and the one with an empty order_ids list store nothing.
            EXPECT_EQ(h.slots.order_async.size(), 3u);
            // Digital and trading reports are filed under the first of their order_ids, so 555
            // gets an entry and 556 does not. The binary-options report uses external_id. Ids sent
            // as text, "600" and "700", become integers, since this slot has integer keys.
            for (std::int64_t id : { 555, 600, 700 })
                EXPECT_TRUE(h.slots.order_async.at(id).contains("position-changed")) << id;
        } },
    { "option_closed_binary_also_fills_order_binary",
        { R"({"name":"option-closed","microserviceName":"binary-options","msg":{"option_id":"42"}})",
            R"({"name":"option-closed","msg":{"option_id":43}})",
            R"({"name":"option-opened","msg":{"option_id":44.0}})" },
        [](FakeHost& h) {
            // The option id may come as the text "42", the integer 43 or the floating 44.0; each
            // ends up as an integer key in order_async.
            EXPECT_TRUE(h.slots.order_async.at(42).contains("option-closed"));
            EXPECT_TRUE(h.slots.order_async.at(43).contains("option-closed"));
            EXPECT_TRUE(h.slots.order_async.at(44).contains("option-opened"));
            // The second closed report lacks the binary-options microservice name, so it reaches
            // order_async but not order_binary. That store keeps the id as received, hence the
            // text key "42".
            EXPECT_EQ(h.slots.order_binary.size(), 1u);
            EXPECT_TRUE(h.slots.order_binary.contains(Json("42")));
        } },
    { "digital_placement_id_or_error_record",
        { R"({"name":"digital-option-placed","msg":{"id":991},"request_id":"1"})",
            R"({"name":"digital-option-placed","msg":{"id":null,"message":"no money"},"request_id":"2"})",
            R"({"name":"digital-option-placed","msg":{},"request_id":"3"})",
            R"({"name":"digital-option-placed","msg":{"id":992},"request_id":"4"})",
            R"({"name":"digital-option-placed","msg":{"id":993},"request_id":1})" },
        [](FakeHost& h) {
            // The reservations go first, so that a check failing by exception further down cannot
            // leave them behind for a later case. Releasing an id does not remove the answer
            // already stored under it, as the next lines show.
            release(channels::AwaitedSlot::digital_option_placed_id, { "1", "2", "3" });
            EXPECT_EQ(h.slots.digital_option_placed_id.get(Json("1")), Json(991));
            // A null id means the placement was refused: the slot then holds a record with a code
            // and the server's message instead of a number, and callers must tell the two apart.
            EXPECT_EQ(h.slots.digital_option_placed_id.get(Json("2"))->dump(),
                R"({"code":"error_place_digital_order","message":"no money"})");
            // An msg with neither an id nor a message yields no answer, so the request under "3"
            // looks the same as one not yet answered.
            EXPECT_FALSE(h.slots.digital_option_placed_id.contains(Json("3")));
            EXPECT_FALSE(h.slots.digital_option_placed_id.contains(Json("4"))) << "no placement waits under 4";
            EXPECT_FALSE(h.slots.digital_option_placed_id.contains(Json(1))) << "awaited as text, not as a number";
            // The accepted placement notes its order id as this process's own. The id 992 came
            // under a request id that nobody reserved and is not noted.
            EXPECT_TRUE(h.slots.placed(991));
            EXPECT_FALSE(h.slots.placed(992));
        },
        [](FakeHost& h) {
            reserve(h, channels::AwaitedSlot::digital_option_placed_id, { "1", "2", "3" });
        } },
    { "list_info_data_stops_at_a_bad_item",
        { R"({"name":"listInfoData","msg":[{"win":"win","game_state":0,"id":1},{"win":"loose","game_state":1,"id":1},{"win":"x","id":2},{"win":"y","game_state":1,"id":3}]})" },
        [](FakeHost& h) {
            // Two items share id 1, and the later one replaces the earlier.
            EXPECT_EQ(h.slots.listinfodata().get(1).dump(), R"({"win":"loose","game_state":1})");
            // The third item has no game_state and ends the loop, so the item with id 3 behind it
            // is not reached. Items stored before the bad one stay.
            EXPECT_THROW(h.slots.listinfodata().get(3), KeyNotFoundError);
        } },
    { "betinfo_stored_together",
        { R"({"name":"api_game_betinfo_result","msg":{"isSuccessful":false,"result":{}}})",
            R"({"name":"api_game_betinfo_result","msg":{"result":{}}})" },
        [](FakeHost& h) {
            // The flag and the body are read in one snapshot, so they belong to the same frame.
            // The second frame has no isSuccessful and changes neither of them.
            const auto [flag, body] = h.slots.game_betinfo().snapshot();
            EXPECT_EQ(dumped(flag), "false");
            EXPECT_EQ(body.dump(), R"({"isSuccessful":false,"result":{}})");
        } },
    { "position_closed_fills_both_slots", { R"({"name":"position-closed","msg":{"x":1}})" },
        [](FakeHost& h) { EXPECT_EQ(h.own.close_position_data, h.own.sold_digital_options_respond); } },
    { "socket_option_slots_keep_the_id_as_received",
        { R"({"name":"socket-option-closed","msg":{"id":5,"win":"win"}})",
            R"({"name":"socket-option-opened","msg":{"id":"5"}})" },
        [](FakeHost& h) {
            // The number 5 and the text "5" stay different keys here, so a reader must look up the
            // id in the form in which the server sent it.
            EXPECT_TRUE(h.slots.socket_option_closed.contains(Json(5)));
            EXPECT_TRUE(h.slots.socket_option_opened.contains(Json("5")));
        } },
};
INSTANTIATE_TEST_SUITE_P(Orders, Dispatch, ::testing::ValuesIn(kOrders));

void register_bound(FakeHost& h)
{
    // Allows three candles for EURUSD at sizes 1 and 5. Size 60 is left out on purpose: the cases
    // below use it as the size nobody asked for.
    h.slots.real_time_candles_maxdict_table["EURUSD"][1] = 3;
    h.slots.real_time_candles_maxdict_table["EURUSD"][5] = 3;
}

const DispatchCase kMarket[] = {
    { "candle_bound_keeps_newest",
        { R"({"name":"candle-generated","msg":{"active_id":1,"size":1,"from":100}})",
            R"({"name":"candle-generated","msg":{"active_id":1,"size":1,"from":160}})",
            R"({"name":"candle-generated","msg":{"active_id":1,"size":1,"from":220}})",
            R"({"name":"candle-generated","msg":{"active_id":1,"size":1,"from":280}})",
            R"({"name":"candle-generated","msg":{"active_id":1,"size":1,"from":160,"close":9}})" },
        [](FakeHost& h) {
            // The starts 100, 160, 220 and 280 exceed the bound of three, so 100 is dropped. The
            // fifth frame repeats 160 and replaces that candle in place without pushing another
            // one out.
            const auto& candles = h.slots.real_time_candles.at("EURUSD").at(1);
            ASSERT_EQ(candles.size(), 3u);
            EXPECT_EQ(candles.begin()->first, 160);
            EXPECT_EQ(candles.at(160)["close"], 9);
            EXPECT_TRUE(h.slots.candle_generated_check.at("EURUSD").at(1));
        },
        register_bound },
    { "candle_without_bound_is_dropped",
        { R"({"name":"candle-generated","msg":{"active_id":1,"size":60,"from":100}})",
            R"({"name":"candle-generated","msg":{"active_id":999999,"size":1,"from":100}})" },
        [](FakeHost& h) {
            // The first frame has a known asset but a size without a bound, the second a bound
            // size but an unknown asset. Neither may create the outer EURUSD entry or set the
            // arrival flag.
            EXPECT_FALSE(h.slots.real_time_candles.contains("EURUSD"));
            EXPECT_FALSE(h.slots.candle_generated_check.contains("EURUSD"));
        },
        register_bound },
    { "all_sizes_completed_and_unbound_size_dropped",
        { R"({"name":"candles-generated","msg":{"active_id":1,"at":7,"ask":1.1,"bid":1.0,"value":1.05,"candles":{"1":{"from":100,"close":0},"60":{"from":60},"5":{"from":95}}}})" },
        [](FakeHost& h) {
            // The members shared by the whole frame are copied into the candle, and value
            // overwrites close, which goes from 0 to 1.05 without changing its position. The size
            // is taken from the key "1" and stored as a number. The dump compares member order
            // too.
            EXPECT_EQ(h.slots.real_time_candles.at("EURUSD").at(1).at(100).dump(),
                R"({"from":100,"close":1.05,"active_id":1,"at":7,"ask":1.1,"bid":1.0,"size":1})");
            // Size 5 follows the unbound size 60 in the frame, so this also shows that a dropped
            // size is skipped without ending the loop.
            EXPECT_TRUE(h.slots.real_time_candles.at("EURUSD").at(5).contains(95));
            EXPECT_FALSE(h.slots.real_time_candles.at("EURUSD").contains(60));
            EXPECT_TRUE(h.slots.candle_generated_all_size_check.at("EURUSD"));
        },
        register_bound },
    { "quotes_become_profit_percent",
        { R"({"name":"instrument-quotes-generated","msg":{"active":1,"expiration":{"period":300,"timestamp":9},"quotes":[{"price":{"ask":80},"symbols":["A","B"]},{"price":{"ask":null},"symbols":["C",[1]]},{"price":{"ask":"50"},"symbols":["D"]}]}})" },
        [](FakeHost& h) {
            // The percentage is (100 - ask) * 100 / ask: an ask of 80 gives 25.0 and the text "50"
            // gives 100.0. A null ask stores null for its symbol. The symbol [1] is not text and
            // adds no key.
            EXPECT_EQ(h.slots.instrument_quites_generated_data.at("EURUSD").at(300).dump(),
                R"({"A":25.0,"B":25.0,"C":null,"D":100.0})");
            EXPECT_EQ(h.slots.instrument_quites_generated_timestamp.at("EURUSD").at(300), 9);
            // The raw store keeps the whole frame, so its name is still there beside the payload.
            EXPECT_EQ(h.slots.instrument_quotes_generated_raw_data.at("EURUSD").at(300)["name"],
                "instrument-quotes-generated");
        } },
    { "quote_with_ask_zero_stores_nothing",
        { R"({"name":"instrument-quotes-generated","msg":{"active":1,"expiration":{"period":300,"timestamp":9},"quotes":[{"price":{"ask":80},"symbols":["A"]},{"price":{"ask":0},"symbols":["B"]}]}})" },
        [](FakeHost& h) {
            // An ask of 0 would divide by zero. The frame is dropped as a whole: the valid quote
            // for A, read before the bad one, must not be left behind as half a result.
            EXPECT_FALSE(h.slots.instrument_quites_generated_data.contains("EURUSD"));
            EXPECT_FALSE(h.slots.instrument_quites_generated_timestamp.contains("EURUSD"));
        } },
    { "candles_keyed_by_request_id_text",
        { R"({"name":"candles","msg":{"candles":[]},"request_id":42})",
            R"({"name":"candles","msg":{},"request_id":"43"})",
            R"({"name":"candles","msg":{"candles":[]},"request_id":"44"})" },
        [](FakeHost& h) {
            // Candles are keyed by text, so the number 42 answers the request marked as "42".
            EXPECT_EQ(dumped(h.slots.candles().get("42")), "[]");
            // An answer without a candles member is stored as JSON null. The waiting request thus
            // learns that its answer came, unlike "44", where nothing is stored.
            EXPECT_EQ(dumped(h.slots.candles().get("43")), "null");
            EXPECT_EQ(dumped(h.slots.candles().get("44")), "absent") << "nobody asked under 44";
        },
        [](FakeHost& h) {
            // Only ids marked here may be filled; marking has to come before the frames, as a real
            // request marks its id before the answer can arrive.
            h.slots.candles().mark_pending("42");
            h.slots.candles().mark_pending("43");
        } },
    { "commission_keyed_by_server_seconds",
        { R"({"name":"timeSync","msg":1500})",
            R"({"name":"commission-changed","msg":{"instrument_type":"forex","active_id":76,"commission":{"value":2.7}}})" },
        [](FakeHost& h) {
            // The key is the server time in seconds, 1500 ms giving 1.5, and the commission is cut
            // to a whole number, 2.7 giving 2. Asset 76 is looked up to get its name.
            EXPECT_EQ(h.slots.subscribe_commission_changed_data.at("forex").at("EURUSD-OTC").at(1.5), 2);
        } },
    { "commission_without_clock_is_dropped_without_waiting",
        { R"({"name":"commission-changed","msg":{"instrument_type":"forex","active_id":76,"commission":{"value":2}}})" },
        [](FakeHost& h) { EXPECT_FALSE(h.slots.subscribe_commission_changed_data.contains("forex")); },
        [](FakeHost& h) { h.slots.timesync().set_server_timestamp(std::nullopt); } },
    { "live_deals_newest_first",
        { R"({"name":"live-deal-digital-option","msg":1})", R"({"name":"live-deal-digital-option","msg":2})",
            R"({"name":"live-deal","msg":{"instrument_active_id":1,"instrument_type":"turbo","n":1}})" },
        [](FakeHost& h) {
            // New deals go in at the front, so 2, fed last, is read first. A plain live-deal is
            // filed further by asset name and instrument type.
            EXPECT_EQ(h.slots.live_deal_data_all.at("live-deal-digital-option").front(), 2);
            EXPECT_EQ(h.slots.live_deal_data.at("live-deal").at("EURUSD").at("turbo").size(), 1u);
        },
        [](FakeHost& h) {
            // Deals are stored for subscribed names only. Without this list both stores would stay
            // empty.
            h.slots.live_deal_subscriptions = { "live-deal-digital-option", "live-deal" };
        } },
    { "live_deals_nobody_asked_for_are_dropped",
        { R"({"name":"live-deal-digital-option","msg":1})", R"({"name":"live-deal-binary-option-placed","msg":2})",
            R"({"name":"live-deal","msg":{"instrument_active_id":1,"instrument_type":"turbo","n":1}})" },
        [](FakeHost& h) {
            EXPECT_FALSE(h.slots.live_deal_data_all.contains("live-deal-digital-option"));
            // Of the three names fed, the one subscribed to is stored; a deal does not create its
            // entry just by arriving.
            EXPECT_EQ(h.slots.live_deal_data_all.at("live-deal-binary-option-placed").size(), 1u);
            EXPECT_TRUE(h.slots.live_deal_data.empty());
        },
        [](FakeHost& h) { h.slots.live_deal_subscriptions = { "live-deal-binary-option-placed" }; } },
    { "indicators_or_error_record",
        { R"({"name":"technical-indicators","msg":{"indicators":[1]},"request_id":"a"})",
            R"({"name":"technical-indicators","msg":{"indicators":null,"message":"none"},"request_id":"b"})",
            R"({"name":"technical-indicators","msg":{"indicators":[2]},"request_id":"c"})" },
        [](FakeHost& h) {
            // The ids are released before the checks for the same reason as with digital
            // placements: the reservations outlive this host.
            release(channels::AwaitedSlot::technical_indicators, { "a", "b" });
            EXPECT_EQ(h.slots.technical_indicators.get(Json("a"))->dump(), "[1]");
            // Null indicators become an error record carrying the server's message, so the waiting
            // caller gets an answer it can report.
            EXPECT_EQ(h.slots.technical_indicators.get(Json("b"))->dump(),
                R"({"code":"no_technical_indicator_available","message":"none"})");
            EXPECT_FALSE(h.slots.technical_indicators.contains(Json("c")));
        },
        [](FakeHost& h) {
            reserve(h, channels::AwaitedSlot::technical_indicators, { "a", "b" });
        } },
    { "mood_and_top_assets",
        { R"({"name":"traders-mood-changed","msg":{"asset_id":1,"value":0.6}})",
            R"({"name":"top-assets-updated","msg":{"instrument_type":"digital-option","data":[1]}})" },
        [](FakeHost& h) {
            // The mood is keyed by the numeric asset id, while the top assets are keyed by the
            // instrument type and hold just the data member.
            EXPECT_EQ(h.slots.traders_mood.at(Json(1)), 0.6);
            EXPECT_EQ(h.slots.top_assets_updated_data.at("digital-option").dump(), "[1]");
        } },
};
INSTANTIATE_TEST_SUITE_P(Market, Dispatch, ::testing::ValuesIn(kMarket));

// Pushed frames come whether or not anybody reads them: their stores stop
// growing at the limit, keeping the newest entries.
TEST(DispatchBounds, PushedStoresKeepTheNewestUpToTheLimit)
{
    FakeHost host;
    host.slots.live_deal_subscriptions = { "live-deal-binary-option-placed", "live-deal" };
    const std::size_t limit = WebsocketClient::kPushedEntryLimit;
    // Alert answers are stored only under awaited ids. Placeholders for 1 to limit fill the store,
    // so the answer to limit + 1 below has no place.
    for (std::size_t n = 1; n <= limit; ++n)
        host.slots.alerts_user[Json(n)] = nullptr; // awaited
    // Runs one step past the limit, so exactly the first entry of each pushed store has to give
    // way.
    for (std::size_t n = 1; n <= limit + 1; ++n) {
        const std::string i = std::to_string(n);
        host.feed(R"({"name":"live-deal-binary-option-placed","msg":)" + i + "}");
        host.feed(R"({"name":"live-deal","msg":{"instrument_active_id":1,"instrument_type":"turbo","n":)" + i + "}}");
        host.feed(R"({"name":"alert-triggered","msg":{"id":)" + i + R"(,"active_id":1,"timestamp":2,"value":1.5}})");
        host.feed(R"({"name":"alert","msg":{"id":)" + i + R"(},"status":2000,"request_id":)" + i + "}");
    }
    const auto& all = host.slots.live_deal_data_all.at("live-deal-binary-option-placed");
    ASSERT_EQ(all.size(), limit);
    // Deals are newest first: limit + 1 stands at the front and 2 at the back, 1 having been
    // pushed out.
    EXPECT_EQ(all.front(), Json(limit + 1));
    EXPECT_EQ(all.back(), Json(2));
    const auto& byAsset = host.slots.live_deal_data.at("live-deal").at("EURUSD").at("turbo");
    ASSERT_EQ(byAsset.size(), limit);
    EXPECT_EQ(byAsset.back().at("n"), Json(2));
    ASSERT_EQ(host.slots.alerts_user_triggers.size(), limit);
    // Triggered alerts are appended instead, so here the oldest survivor, 2, stands at the front.
    EXPECT_EQ(host.slots.alerts_user_triggers.front().at("id"), Json(2));
    EXPECT_EQ(host.slots.alerts_user.size(), limit);
    EXPECT_FALSE(host.slots.alerts_user.contains(Json(limit + 1)));
    // An answer to a request already in the store still lands.
    host.feed(R"({"name":"alert","msg":{"id":0},"status":2000,"request_id":1})");
    EXPECT_EQ(host.slots.alerts_user.at(Json(1)).dump(), "[true,0]");
}

// Pushed frames that name their own key (an instrument type, a quote period,
// an asset) add a new key only up to the limit, and the commission changes of
// one asset keep the newest.
TEST(DispatchBounds, PushedFramesNamingTheirOwnKeysStopAtTheKeyLimit)
{
    FakeHost host;
    host.slots.live_deal_subscriptions = { "live-deal" };
    const std::size_t keys = WebsocketClient::kPushedKeyLimit;
    // Twice as many keys as allowed are offered, each frame with a new instrument type or quote
    // period, so that the stores would clearly outgrow the limit if new keys were not refused.
    for (std::size_t n = 0; n < 2 * keys; ++n) {
        const std::string i = std::to_string(n);
        host.feed(R"({"name":"top-assets-updated","msg":{"instrument_type":"t)" + i + R"(","data":[1]}})");
        host.feed(R"({"name":"instrument-quotes-generated","msg":{"active":1,"expiration":{"period":)" + i
            + R"(,"timestamp":9},"quotes":[{"price":{"ask":80},"symbols":["A"]}]}})");
        host.feed(R"({"name":"live-deal","msg":{"instrument_active_id":1,"instrument_type":"t)" + i + R"("}})");
        // The clock moves on before each commission change, because the change is filed under the
        // server time; step n stands at n + 1 seconds.
        host.feed(R"({"name":"timeSync","msg":)" + std::to_string(1000 * (n + 1)) + "}");
        host.feed(R"({"name":"commission-changed","msg":{"instrument_type":"t)" + i
            + R"(","active_id":1,"commission":{"value":2}}})");
    }
    host.feed(R"({"name":"traders-mood-changed","msg":{"asset_id":999999,"value":0.6}})");
    // At the key limit the newcomers are refused, the opposite of the entry limit, where the
    // oldest goes. That is why "t0", the first key, is still there for the checks below.
    EXPECT_EQ(host.slots.top_assets_updated_data.size(), keys);
    EXPECT_EQ(host.slots.instrument_quites_generated_data.at("EURUSD").size(), keys);
    EXPECT_EQ(host.slots.instrument_quites_generated_timestamp.at("EURUSD").size(), keys);
    EXPECT_EQ(host.slots.live_deal_data.at("live-deal").at("EURUSD").size(), keys);
    EXPECT_EQ(host.slots.subscribe_commission_changed_data.size(), keys);
    EXPECT_TRUE(host.slots.traders_mood.empty()) << "no asset of the table";
    // A key already held still takes its news.
    host.feed(R"({"name":"top-assets-updated","msg":{"instrument_type":"t0","data":[2]}})");
    EXPECT_EQ(host.slots.top_assets_updated_data.at("t0").dump(), "[2]");

    // The change filed under 1 second by the first loop is replaced by this loop's first step. The
    // loop then runs to limit + 1 seconds, one distinct time more than the limit.
    for (std::size_t n = 0; n <= WebsocketClient::kPushedEntryLimit; ++n) {
        host.feed(R"({"name":"timeSync","msg":)" + std::to_string(1000 * (n + 1)) + "}");
        host.feed(
            R"({"name":"commission-changed","msg":{"instrument_type":"t0","active_id":1,"commission":{"value":3}}})");
    }
    const auto& changes = host.slots.subscribe_commission_changed_data.at("t0").at("EURUSD");
    EXPECT_EQ(changes.size(), WebsocketClient::kPushedEntryLimit);
    // The map is ordered by time, so its last key is the newest change: the limit was kept by
    // dropping the earliest second.
    EXPECT_EQ(changes.rbegin()->first, static_cast<double>(WebsocketClient::kPushedEntryLimit + 1));
}

// Frames that must be dropped without a crash and without touching a slot.
class BadFrame : public ::testing::TestWithParam<const char*>
{
};

TEST_P(BadFrame, IsDroppedAndTheNextFrameStillWorks)
{
    FakeHost host;
    host.feed(GetParam());
    // A good frame after the bad one shows that the host still takes and routes frames.
    host.feed(R"({"name":"timeSync","msg":2000})");
    EXPECT_EQ(host.slots.timesync().try_server_timestamp(), 2.0);
    EXPECT_TRUE(host.slots.order_async.empty());
    EXPECT_TRUE(host.slots.buy_multi_option.empty());
    EXPECT_TRUE(host.slots.real_time_candles.empty());
    EXPECT_TRUE(host.own.balances_raw.is_null());
    // Includes the heartbeat frames with a null or a text body: they must not be answered.
    EXPECT_TRUE(host.sender.sent.empty());
}

// The samples fail at different stages: text that is not JSON, JSON that is not an object, a
// missing, non-text or unknown name, and known names with a body of the wrong shape. The order id
// 1.5e300 is a valid JSON number that no 64-bit integer can hold.
INSTANTIATE_TEST_SUITE_P(Dispatch, BadFrame,
    ::testing::Values("not json", "", "[1,2]", "null", R"({"msg":1})", R"({"name":7,"msg":1})",
        R"({"name":"","msg":1})", R"({"name":"unknown","msg":1})", R"({"name":"timeSync","msg":"soon"})",
        R"({"name":"instruments"})", R"({"name":"option","msg":{}})", R"({"name":"profile"})",
        R"({"name":"profile","msg":null})", R"({"name":"candle-generated","msg":null})",
        R"({"name":"candle-generated","msg":{"active_id":"1","size":1,"from":1}})",
        R"({"name":"candles-generated","msg":{"active_id":1,"candles":[1]}})",
        R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"digital-options","raw_event":{"order_ids":[1.5e300]}}})",
        R"({"name":"option-opened","msg":{"option_id":"x"}})", R"({"name":"listInfoData","msg":{"win":1}})",
        R"({"name":"heartbeat","msg":null})", R"({"name":"heartbeat","msg":"7.9"})",
        R"({"name":"instrument-quotes-generated","msg":{"active":1,"expiration":{"period":300},"quotes":[]}})",
        R"({"name":"alert","msg":{"id":1},"status":2000})"));

TEST(DispatchHeartbeat, AnswersWithoutWaitingForItsOwnHandlingOrTheSlotLock)
{
    FakeHost host;
    host.feed(R"({"name":"timeSync","msg":1767614410123})");
    bool slot_lock_free = false;
    // Stands in for the channel that sends the answer and runs a callback in the middle of the
    // send, the one moment at which the state of the slot lock is of interest. It then passes the
    // call on, so the message is still recorded.
    struct Probe : FakeChannelApi
    {
        std::function<void()> on_send;
        void send_websocket_request(const std::string& n, const Json& m, const Json& r, bool f) override
        {
            on_send();
            FakeChannelApi::send_websocket_request(n, m, r, f);
        }
    };
    Probe probe;
    // The answer takes userTime from the sending side's clock, which is why the probe needs its
    // own value: 1767614410123.0 comes out as the integer 1767614410123.
    probe.clock.set_server_timestamp(1767614410123.0);
    probe.on_send = [&] {
        slot_lock_free = host.slots.mutex().try_lock();
        // A lock gained by the try is given back at once, so the rest of the handling is not held
        // up by the test.
        if (slot_lock_free)
            host.slots.mutex().unlock();
    };
    // Routes the host's answers to the probe. The pointer starts as null, so it must be set before
    // the first frame is fed.
    struct ProbeHost : FakeHost
    {
        channels::ChannelApi* api = nullptr;
        channels::ChannelApi& channel_api() override { return *api; }
    } probe_host;
    probe_host.api = &probe;
    probe_host.feed(R"({"name":"heartbeat","msg":7.9})");
    ASSERT_EQ(probe.sent.size(), 1u);
    EXPECT_FALSE(probe.sent[0].no_force_send);
    // The heartbeat's 7.9 is cut to 7, not rounded to 8.
    EXPECT_EQ(probe.sent[0].msg.dump(), R"({"msg":{"heartbeatTime":7,"userTime":1767614410123}})");
    EXPECT_TRUE(slot_lock_free);
}

TEST(DispatchHeartbeat, GoesUnansweredWhileNoServerTimeIsKnown)
{
    FakeHost host;
    // With no server time there is nothing to put into userTime, so the heartbeat gets no answer
    // instead of one with a made-up time.
    host.sender.clock.set_server_timestamp(std::nullopt);
    host.feed(R"({"name":"heartbeat","msg":7})");
    EXPECT_TRUE(host.sender.sent.empty());
}

std::string nested(std::size_t depth, const std::string& inner = "1")
{
    // Puts depth arrays around the inner text: nested(2) is "[[1]]".
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The frame's own braces are its first level: "msg" at depth d makes a frame d + 1 deep.
TEST(DispatchDepth, AFrameDeeperThanTheBoundIsDroppedUnreadAndTheConnectionGoesOn)
{
    FakeHost host;
    // Clears the clock so that the later check can tell whether the deep timeSync frame was
    // applied.
    host.slots.timesync().set_server_timestamp(std::nullopt);
    const std::size_t bound = kJsonDepthLimit;
    // The frame's object adds one level, so bound - 1 arrays make a frame exactly at the bound,
    // and bound arrays one level too deep.
    host.feed(R"({"name":"instruments","msg":)" + nested(bound - 1) + "}");
    EXPECT_EQ(host.own.instruments, Json::parse(nested(bound - 1))) << "a frame at the bound is read";
    host.feed(R"({"name":"instruments","msg":)" + nested(bound) + "}");
    EXPECT_EQ(host.own.instruments, Json::parse(nested(bound - 1))) << "one level more is dropped";
    // What crashed the receive thread: a heartbeat nested 70,000 deep, and a deep member of any frame.
    host.feed(R"({"name":"heartbeat","msg":)" + nested(70000) + "}");
    host.feed(R"({"name":"timeSync","msg":1767614410123,"x":)" + nested(70000, R"({"a":{"b":"c"}})") + "}");
    EXPECT_TRUE(host.sender.sent.empty());
    // The msg of that timeSync frame was valid; the deep member beside it, which no handler reads,
    // is enough to drop the whole frame.
    EXPECT_FALSE(host.slots.timesync().try_server_timestamp());
    host.feed(R"({"name":"timeSync","msg":2000})");
    EXPECT_EQ(host.slots.timesync().try_server_timestamp(), 2.0);
}

TEST(DispatchDepth, BracketsInsideTextDoNotCount)
{
    struct Case
    {
        std::string text;
        bool deeper;
    };
    const std::size_t bound = kJsonDepthLimit;
    // The bound itself is still allowed. Brackets inside a string count for nothing, also after an
    // escaped quote, and closing brackets ahead of the opening ones must not upset the count. In
    // the "\\\\" case the object plus bound arrays give bound + 1 levels.
    const Case cases[] = {
        { nested(bound), false },
        { nested(bound + 1), true },
        { R"({"k":")" + std::string(100, '[') + R"("})", false },
        { R"({"k":"\")" + std::string(100, '{') + R"("})", false },
        { R"({"k":"\\")" + nested(bound) + "}", true }, // the escape ends before the quote: the string is over
        { std::string(100, ']') + nested(bound), false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(nested_deeper_than(c.text), c.deeper) << c.text.substr(0, 60);
}

TEST(DispatchDepth, TextFormsRefuseValuesNestedPastTheBound)
{
    Json deep = 1;
    // The loop runs from 0 through the limit, that is limit + 1 times, so deep is one level past
    // the bound and deep[0] lies exactly on it.
    for (std::size_t i = 0; i <= kJsonDepthLimit; ++i)
        deep = Json::array({ std::move(deep) });
    // The two writers refuse in different ways, one with ConversionError and the other with
    // std::invalid_argument, so a caller of both has to handle both types.
    EXPECT_THROW(py_str(deep), ConversionError);
    EXPECT_THROW(py_json_dumps(deep), std::invalid_argument);
    EXPECT_EQ(py_str(deep[0]), nested(kJsonDepthLimit));
    EXPECT_EQ(py_json_dumps(deep[0]), nested(kJsonDepthLimit));
    // The parser does not throw on text that is too deep; it returns a discarded value, which
    // callers must test for before use.
    EXPECT_TRUE(parse_bounded(nested(kJsonDepthLimit + 1)).is_discarded());
    EXPECT_EQ(parse_bounded(nested(2)), Json::parse("[[1]]"));
}

// Reports on orders come whether or not anybody placed them: those on this
// process's orders stay, the others stop at their bound, oldest out first.
TEST(DispatchBounds, ReportsOnUnknownOrdersStopAtTheBoundAndNeverPushOutAPlacedOne)
{
    FakeHost host;
    // The placeholder makes the next frame an awaited answer, and that is what marks order 7 as
    // placed by this process.
    host.slots.buy_multi_option["1"] = nullptr;
    host.feed(R"({"name":"option","request_id":"1","msg":{"id":7,"value":1.1,"exp":60}})");
    // Settled before anybody waits for it: the answer gave the id, so it is kept.
    host.feed(R"({"name":"socket-option-closed","msg":{"id":7,"win":"win"}})");
    host.feed(R"({"name":"option-closed","microserviceName":"binary-options","msg":{"option_id":7}})");
    host.feed(
        R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"binary-options","external_id":7}})");
    const std::size_t stray = ReplySlots::kStrayReportLimit;
    // Three times the stray limit, with ids from 100 on so that none of them is the placed order
    // 7.
    for (std::size_t n = 100; n < 100 + 3 * stray; ++n) {
        const std::string i = std::to_string(n);
        host.feed(R"({"name":"socket-option-closed","msg":{"id":)" + i + R"(,"win":"win"}})");
        host.feed(R"({"name":"socket-option-opened","msg":{"id":)" + i + "}}");
        host.feed(R"({"name":"option-closed","microserviceName":"binary-options","msg":{"option_id":)" + i + "}}");
        host.feed(
            R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"digital-options","raw_event":{"order_ids":[)"
            + i + "]}}}");
        host.feed(R"({"name":"option-opened","msg":{"option_id":)" + i + "}}");
    }
    // The extra entry is order 7. No socket-option-opened report came for it, so the next store
    // holds strays alone.
    EXPECT_EQ(host.slots.socket_option_closed.size(), stray + 1);
    EXPECT_EQ(host.slots.socket_option_opened.size(), stray);
    EXPECT_EQ(host.slots.order_binary.size(), stray + 1);
    // The three kinds of report on one order share a single key here, so the count is one of
    // orders and not of reports.
    EXPECT_EQ(host.slots.order_async.size(), stray + 1);
    EXPECT_TRUE(host.slots.socket_option_closed.contains(Json(7)));
    EXPECT_TRUE(host.slots.order_binary.contains(Json(7)));
    EXPECT_TRUE(host.slots.order_async.at(7).contains("position-changed"));
    EXPECT_TRUE(host.slots.socket_option_closed.contains(Json(100 + 3 * stray - 1))) << "the newest stay";
    EXPECT_FALSE(host.slots.socket_option_closed.contains(Json(100)));
    // An order found by other means is noted when its wait begins: what came of it stays from then on.
    host.slots.note_placed(100 + 3 * stray - 1);
    for (std::size_t n = 0; n < stray; ++n)
        host.feed(R"({"name":"socket-option-closed","msg":{"id":)" + std::to_string(5000 + n) + R"(,"win":"win"}})");
    EXPECT_TRUE(host.slots.socket_option_closed.contains(Json(100 + 3 * stray - 1)));
    // Orders 7 and the one just noted, plus a full tier of strays.
    EXPECT_EQ(host.slots.socket_option_closed.size(), stray + 2);
}

// A frame's name is read before anything else of it: no route for it, or no
// name at all, and the frame goes unparsed; escapes leave it to the parse.
TEST(DispatchHelpers, TheNameIsPeekedWithoutReadingTheRestOfTheFrame)
{
    using Look = PeekedName::Look;
    // Named means the name can be used as read, Unsure leaves the decision to the full parse, and
    // Nameless means the frame can be dropped unparsed.
    struct Case
    {
        std::string text;
        Look look;
        const char* name;
    };
    // Long enough to make the unterminated and the late-named frames large, so the scan is tried
    // on more than short texts.
    const std::string padding(100000, 'x');
    // A name inside msg does not count, and brackets within a string must not end the skipping of
    // a value. With two names the first is taken. Escapes in a key or in the name, and a byte
    // order mark in front, give Unsure; a missing comma or a name that is not text gives Nameless.
    const Case cases[] = {
        { R"({"name":"timeSync","msg":1})", Look::Named, "timeSync" },
        { " \n{ \"name\" :\t\"a b\" }", Look::Named, "a b" },
        { R"({"msg":{"name":"inner"},"request_id":"1","n":[1,{"x":"]}"}],"name":"last"})", Look::Named, "last" },
        { R"({"name":"first","name":"second"})", Look::Named, "first" },
        { R"({"name":"tail)" + padding, Look::Nameless, "" }, // never closes
        { R"({"name":"time\u0053ync","msg":1})", Look::Unsure, "" },
        { R"({"n\u0061me":"timeSync"})", Look::Unsure, "" },
        { "\xef\xbb\xbf{\"name\":\"timeSync\"}", Look::Unsure, "" },
        { R"({"msg":1})", Look::Nameless, "" },
        { R"({"name":7})", Look::Nameless, "" },
        { R"({})", Look::Nameless, "" },
        { R"([{"name":"timeSync"}])", Look::Nameless, "" },
        { "", Look::Nameless, "" },
        { R"({"msg":1 "name":"timeSync"})", Look::Nameless, "" },
        { R"({"msg":")" + padding, Look::Nameless, "" },
    };
    for (const auto& c : cases) {
        // Cut to 60 characters because some texts carry the long padding, which would flood a
        // failure message.
        SCOPED_TRACE(c.text.substr(0, 60));
        const PeekedName peeked = peek_frame_name(c.text);
        EXPECT_EQ(peeked.look, c.look);
        if (c.look == Look::Named) {
            EXPECT_EQ(peeked.name, c.name);
        }
    }

    // Routed as before: a known name with escapes still lands, an unknown one
    // whose name comes after a long message is dropped.
    FakeHost host;
    host.feed(R"({"msg":{"pad":")" + padding + R"("},"name":"no-such-frame"})");
    host.feed(R"({"name":"time\u0053ync","msg":3000})");
    EXPECT_EQ(host.slots.timesync().try_server_timestamp(), 3.0);
}

// The reports of one store hold at most 4 MiB of other orders' reports and
// 32 MiB of this process's, by their size in memory: the broker's long reports
// on unknown orders push out the oldest of their own tier, never a placed one.
TEST(DispatchBounds, ReportsAreBoundedInBytesAsWellAsInNumber)
{
    FakeHost host;
    // Noted before its report arrives, so the report is filed in the placed tier from the start.
    host.slots.note_placed(7);
    // The 1000 characters taken off leave room for the rest of the report, so that four of them
    // still fit in 4 MiB.
    const std::string mebibyte(1024 * 1024 - 1000, 'x'); // a report of about 1 MiB once stored
    const auto closed = [&](int id) {
        return R"({"name":"socket-option-closed","msg":{"id":)" + std::to_string(id) + R"(,"pad":")" + mebibyte
            + R"("}})";
    };
    host.feed(closed(7));
    for (int id = 100; id < 104; ++id)
        host.feed(closed(id));
    // Order 7 and the strays 100 to 103.
    EXPECT_EQ(host.slots.socket_option_closed.size(), 5u) << "four strays of about 1 MiB fit in 4 MiB";
    EXPECT_LE(host.slots.socket_option_closed_keys.bytes(), 5u * 1024 * 1024);
    // A fifth stray of this size passes 4 MiB, although the number of reports is still small: the
    // byte limit acts here, not the count.
    host.feed(closed(104));
    EXPECT_EQ(host.slots.socket_option_closed.size(), 5u);
    EXPECT_FALSE(host.slots.socket_option_closed.contains(Json(100))) << "the oldest stray went";
    EXPECT_TRUE(host.slots.socket_option_closed.contains(Json(104)));
    EXPECT_TRUE(host.slots.socket_option_closed.contains(Json(7)));

    // One report longer than its tier holds is not kept, and takes nothing with it.
    const std::string fiveMebibytes(5 * 1024 * 1024, 'y');
    // A report of 5 MiB could not fit even with the stray tier emptied. Refusing it first avoids
    // dropping all the other strays for nothing.
    host.feed(R"({"name":"socket-option-closed","msg":{"id":200,"pad":")" + fiveMebibytes + R"("}})");
    EXPECT_FALSE(host.slots.socket_option_closed.contains(Json(200)));
    EXPECT_EQ(host.slots.socket_option_closed.size(), 5u);

    // Placed orders: 32 reports of about 1 MiB fit in 32 MiB, the 33rd pushes out the oldest.
    for (int id = 1000; id < 1033; ++id) {
        // Noted before each frame, so these reports count against the 32 MiB of placed orders and
        // not against the 4 MiB of strays.
        host.slots.note_placed(id);
        host.feed(R"({"name":"option-opened","msg":{"option_id":)" + std::to_string(id) + R"(,"pad":")" + mebibyte
            + R"("}})");
        // Ids 1000 to 1031 are 32 reports, the last moment at which all of them fit.
        if (id == 1031) {
            EXPECT_EQ(host.slots.order_async.size(), 32u);
        }
    }
    EXPECT_EQ(host.slots.order_async.size(), 32u);
    EXPECT_FALSE(host.slots.order_async.contains(1000));
    EXPECT_TRUE(host.slots.order_async.contains(1032));
}

TEST(ReportBound, ATierKeepsItsNewestWithinBothItsCountAndItsBytes)
{
    // The first pair bounds the placed tier to 3 keys and 100 bytes, the second the stray tier to
    // 2 keys and 50 bytes.
    ReportBound bound({ 3, 100 }, { 2, 50 });
    // filed returns the keys that the caller must now drop from its store, oldest first. The bound
    // does its own accounting and holds no reports, so a caller that ignored the list would drift
    // out of step with it.
    const auto filed = [&](int key, bool placed, std::size_t bytes) {
        std::vector<int> gone;
        for (const Json& k : bound.filed(Json(key), placed, bytes))
            gone.push_back(k.get<int>());
        return gone;
    };
    using V = std::vector<int>;
    EXPECT_EQ(filed(1, false, 20), V {});
    EXPECT_EQ(filed(2, false, 30), V {}) << "50 bytes: at the bound";
    EXPECT_EQ(filed(3, false, 1), V { 1 }) << "a third key";
    EXPECT_EQ(filed(3, false, 20), V {}) << "filed again: its size is new, 50 bytes";
    // The refused key comes back in the list itself, telling the caller not to keep what it has
    // just offered.
    EXPECT_EQ(filed(4, false, 51), V { 4 }) << "alone past the bytes: refused, nothing else goes";
    EXPECT_EQ(filed(3, false, 21), V { 2 }) << "51 bytes: the oldest goes";
    // After 2 has gone, key 3 with its 21 bytes is all that is left.
    EXPECT_EQ(bound.bytes(), 21u);

    EXPECT_EQ(filed(10, true, 60), V {});
    // Key 3 brings its 21 bytes to the 60 of key 10, so the placed tier stands at 81 and key 11
    // with 19 fills it to exactly 100.
    bound.promote(Json(3)); // placed after all: its bytes move along
    EXPECT_EQ(filed(11, true, 19), V {}) << "100 bytes in the placed tier";
    EXPECT_EQ(filed(12, true, 1), V { 10 }) << "101 bytes";
    EXPECT_EQ(filed(13, false, 50), V {}) << "the stray tier is empty again";
    bound.forget(Json(13));
    // Left are keys 3, 11 and 12 with 21 + 19 + 1 bytes. Forgetting 13 gave back its 50, which
    // must be done whenever a report is removed for another reason than the bound.
    EXPECT_EQ(bound.bytes(), 41u);
    EXPECT_EQ(bound.size(), 3u);
}

TEST(DispatchHelpers, RequestIdMapIsTrimmedOneEntryPastFiveThousand)
{
    // Keeps its entries in the order of insertion, so the first one added is the one trimmed.
    InsertionOrderedMap<Json, Json> map;
    for (int i = 0; i < 5000; ++i)
        map.set(i, i);
    WebsocketClient::api_dict_clean(map);
    // Exactly 5000 entries are left alone; the map is trimmed when it holds 5001, and key 0 goes.
    EXPECT_EQ(map.size(), 5000u);
    map.set(5000, 5000);
    WebsocketClient::api_dict_clean(map);
    EXPECT_EQ(map.size(), 5000u);
    EXPECT_FALSE(map.contains(0));
    EXPECT_TRUE(map.contains(1));
}

TEST(DispatchHelpers, ErrorThenCloseLeavesTheReasonAndConnectZero)
{
    // The connection flags live in a process-wide object, so values left by an earlier test have
    // to be cleared first.
    GlobalValue::instance().reset_for_tests();
    WebsocketClient::on_open();
    EXPECT_EQ(GlobalValue::instance().check_websocket_if_connect(), 1);
    WebsocketClient::on_error("boom");
    // An error alone does not mark the connection as down; that happens on close.
    EXPECT_EQ(GlobalValue::instance().check_websocket_if_connect(), 1);
    WebsocketClient::on_close();
    // Closing resets the connect flag but not the error, so whoever sees the connection gone can
    // still read why.
    EXPECT_TRUE(GlobalValue::instance().check_websocket_if_error());
    EXPECT_EQ(GlobalValue::instance().websocket_error_reason(), "boom");
    EXPECT_EQ(GlobalValue::instance().check_websocket_if_connect(), 0);
}

} // namespace
} // namespace robo::brokerapi::test
