/*
 * Checks the exact JSON that the channel requests put on the wire. Rows in five tables pair a
 * lambda that makes one request with the frame it must give. One parameterized test runs every row
 * under a frozen clock against a fresh FakeChannelApi, then compares the recorded frame with the
 * row's. The request-id counter is shared by the whole process, so the expected id is worked out
 * right before the call. A last test checks one long query document by its size, its two ends and
 * its key order.
 */
#include "FakeChannelApi.h"

#include "brokerapi/RequestId.h"
#include "brokerapi/ws/channels/AlertRequests.h"
#include "brokerapi/ws/channels/DigitalOptionRequests.h"
#include "brokerapi/ws/channels/LegacyOptionRequests.h"
#include "brokerapi/ws/channels/MarginRequests.h"
#include "brokerapi/ws/channels/MarketDataQueries.h"
#include "brokerapi/ws/channels/PositionRequests.h"
#include "brokerapi/ws/channels/SessionRequests.h"
#include "brokerapi/ws/channels/Subscriptions.h"
#include "brokerapi/ws/channels/Unsubscriptions.h"
#include "brokerapi/ws/channels/UserRequests.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <functional>

namespace robo::brokerapi::test {
namespace {

using namespace channels;
using namespace std::chrono_literals;

// Half a second past 12:00:10, so a time taken from this clock shows whether milliseconds survive:
// heartbeat_text_time sets no server time and expects userTime 1767614410500, which ends in this
// 500.
LocalDateTime frozen_now()
{
    return make_datetime(2026, 1, 5, 12, 0, 10) + 500ms;
}

struct GoldenCase
{
    const char* label;
    // Takes the plain ChannelApi, so a row can reach only that interface, such as timesync(), and
    // not the fake's own members.
    std::function<void(ChannelApi&)> call;
    // Must parse as JSON and hold a request_id: either the word next, which the test replaces, or
    // the literal value expected, such as "r1", 0 or null.
    const char* frame;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoldenCase. Without it a failing row would be shown as raw bytes instead of its label.
void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.label;
}

class ChannelGolden : public ::testing::TestWithParam<GoldenCase>
{
};

// Frames compared as text, so key order and int/float form both count. A
// request id written "next" is the next integer of the process-wide counter.
TEST_P(ChannelGolden, SendsExactlyOneFrameWithThisText)
{
    robo::test::FakeClockScope clock(frozen_now());
    FakeChannelApi api;
    Json expected = Json::parse(GetParam().frame);
    // next_request_id() itself uses up a number, so the request should get the one after it: if
    // this draws 41, the frame must carry 42. Nothing may draw an id between this line and the
    // call. Replacing the value leaves the key in its place, so key order still compares.
    if (expected["request_id"] == "next")
        expected["request_id"] = next_request_id() + 1;
    GetParam().call(api);
    // Stops the test when nothing was sent, since the next lines index sent[0].
    ASSERT_EQ(api.sent.size(), 1u);
    EXPECT_EQ(api.sent[0].frame().dump(), expected.dump());
    // The heartbeat is the one request expected with no_force_send off.
    EXPECT_EQ(api.sent[0].no_force_send, api.sent[0].name != "heartbeat");
}

// Conversion differs from request to request. Get_options turns the text "10" into 10, while
// Get_options_v2 sends it as text. Game_betinfo spreads its ids over numbered keys from id[0],
// treats a lone "33" as a list of one, and for an empty list sends only the currency. No row
// passes the balance id 4001, so it has to come from the API object.
const GoldenCase kSessionAndLegacy[] = {
    { "ssid", [](ChannelApi& a) { Ssid { a }("abc123"); }, R"({"name":"ssid","msg":"abc123","request_id":"next"})" },
    { "heartbeat_float_time_truncates",
        [](ChannelApi& a) {
            // The server time ends in 123 ms and the frozen clock in 500 ms, within the same
            // second, so userTime shows which one was used: the server time, once it is set. The
            // float 7.9 is cut to 7, not rounded to 8.
            a.timesync().set_server_timestamp(1767614410123.0);
            Heartbeat { a }(7.9);
        },
        R"({"name":"heartbeat","msg":{"msg":{"heartbeatTime":7,"userTime":1767614410123}},"request_id":"next"})" },
    { "heartbeat_text_time", [](ChannelApi& a) { Heartbeat { a }("7"); },
        R"({"name":"heartbeat","msg":{"msg":{"heartbeatTime":7,"userTime":1767614410500}},"request_id":"next"})" },
    { "get_balances_has_no_body", [](ChannelApi& a) { Get_Balances { a }(); },
        R"({"name":"sendMessage","msg":{"name":"get-balances","version":"1.0"},"request_id":"next"})" },
    { "set_actives",
        [](ChannelApi& a) {
            SetActives { a }(Json::array({ 1, 76 }));
        },
        R"({"name":"setActives","msg":{"actives":[1,76]},"request_id":"next"})" },
    { "betinfo_list",
        [](ChannelApi& a) {
            // One number and one numeric text: 11 stays and "22" becomes 22, so both go out as
            // integers.
            Game_betinfo { a }(Json::array({ 11, "22" }));
        },
        R"({"name":"api_game_betinfo","msg":{"currency":"USD","id[0]":11,"id[1]":22},"request_id":"next"})" },
    { "betinfo_single_text_id", [](ChannelApi& a) { Game_betinfo { a }("33"); },
        R"({"name":"api_game_betinfo","msg":{"currency":"USD","id[0]":33},"request_id":"next"})" },
    { "betinfo_empty_list", [](ChannelApi& a) { Game_betinfo { a }(Json::array()); },
        R"({"name":"api_game_betinfo","msg":{"currency":"USD"},"request_id":"next"})" },
    { "get_options_limit_as_int", [](ChannelApi& a) { Get_options { a }("10"); },
        R"({"name":"api_game_getoptions","msg":{"limit":10,"user_balance_id":4001},"request_id":"next"})" },
    { "get_options_v2_limit_unchanged", [](ChannelApi& a) { Get_options_v2 { a }("10", "binary,turbo"); },
        R"({"name":"sendMessage","msg":{"name":"get-options","body":{"limit":"10","instrument_type":"binary,turbo","user_balance_id":4001}},"request_id":"next"})" },
};
// No name generator is given, so GoogleTest numbers the rows from 0 in table order. A row added in
// the middle shifts the numbers after it, which matters to a filter that picks a test by number.
INSTANTIATE_TEST_SUITE_P(SessionAndLegacy, ChannelGolden, ::testing::ValuesIn(kSessionAndLegacy));

// Ids are not handled alike: closing a digital position turns "555" into 555, while
// Sell_Digital_Option and Get_position send "9" and "77" as text. Get_positions picks the message
// name by exact type: digital-option and fx-option have their own, and the upper-case form falls
// back to get-positions. An explicit request id goes out as given, even 0, "0" or null, so passing
// null does not mean drawing the next id.
const GoldenCase kDigitalAndPositions[] = {
    { "close_digital_position_text_id_to_int", [](ChannelApi& a) { Digital_options_close_position { a }("555"); },
        R"({"name":"sendMessage","msg":{"name":"digital-options.close-position","version":"1.0","body":{"position_id":555}},"request_id":"next"})" },
    { "sell_digital_batch",
        [](ChannelApi& a) {
            // A list selects the batch message and position_ids, even when it is empty, as the
            // next row shows; a single value selects close-position and position_id.
            Sell_Digital_Option { a }(Json::array({ 1, 2 }));
        },
        R"({"name":"sendMessage","msg":{"name":"digital-options.close-position-batch","version":"1.0","body":{"position_ids":[1,2]}},"request_id":"next"})" },
    { "sell_digital_empty_batch", [](ChannelApi& a) { Sell_Digital_Option { a }(Json::array()); },
        R"({"name":"sendMessage","msg":{"name":"digital-options.close-position-batch","version":"1.0","body":{"position_ids":[]}},"request_id":"next"})" },
    { "sell_digital_single_text_unchanged", [](ChannelApi& a) { Sell_Digital_Option { a }("9"); },
        R"({"name":"sendMessage","msg":{"name":"digital-options.close-position","version":"1.0","body":{"position_id":"9"}},"request_id":"next"})" },
    { "strike_list",
        [](ChannelApi& a) {
            // The server clock takes milliseconds, hence the factor 1000. At 12:34:49 with a 5
            // minute duration the next slot is 12:35:00, 11 seconds off, so expiration is
            // 1767616500000, also in milliseconds, while period is 5 * 60 = 300 seconds.
            a.timesync().set_server_timestamp(epoch_from_local(make_datetime(2026, 1, 5, 12, 34, 49)) * 1000);
            Strike_list { a }("EURUSD", 5);
        },
        R"({"name":"sendMessage","msg":{"name":"get-strike-list","body":{"type":"digital-option","underlying":"EURUSD","expiration":1767616500000,"period":300},"version":"4.0"},"request_id":"next"})" },
    { "sell_option_single_becomes_list", [](ChannelApi& a) { Sell_Option { a }(5); },
        R"({"name":"sendMessage","msg":{"name":"sell-options","version":"2.0","body":{"options_ids":[5]}},"request_id":"next"})" },
    { "get_positions_digital", [](ChannelApi& a) { Get_positions { a }("digital-option", "r1"); },
        R"({"name":"sendMessage","msg":{"name":"digital-options.get-positions","body":{"instrument_type":"digital-option","user_balance_id":4001}},"request_id":"r1"})" },
    { "get_positions_fx", [](ChannelApi& a) { Get_positions { a }("fx-option"); },
        R"({"name":"sendMessage","msg":{"name":"trading-fx-option.get-positions","body":{"instrument_type":"fx-option","user_balance_id":4001}},"request_id":"next"})" },
    { "get_positions_case_sensitive", [](ChannelApi& a) { Get_positions { a }("DIGITAL-OPTION", 0); },
        R"({"name":"sendMessage","msg":{"name":"get-positions","body":{"instrument_type":"DIGITAL-OPTION","user_balance_id":4001}},"request_id":0})" },
    { "get_position_keeps_text_id", [](ChannelApi& a) { Get_position { a }("77", "0"); },
        R"({"name":"sendMessage","msg":{"name":"get-position","body":{"position_id":"77"}},"request_id":"0"})" },
    { "get_digital_position", [](ChannelApi& a) { Get_digital_position { a }(77, nullptr); },
        R"({"name":"sendMessage","msg":{"name":"digital-options.get-position","body":{"position_id":77}},"request_id":null})" },
    { "position_history", [](ChannelApi& a) { Get_position_history { a }("turbo-option"); },
        R"({"name":"sendMessage","msg":{"name":"get-position-history","body":{"instrument_type":"turbo-option","user_balance_id":4001}},"request_id":"next"})" },
    { "position_history_v2_defaults", [](ChannelApi& a) { Get_position_history_v2 { a }("digital-option", 10, 0); },
        R"({"name":"sendMessage","msg":{"name":"portfolio.get-history-positions","body":{"instrument_types":["digital-option"],"limit":10,"offset":0,"start":0,"end":0,"user_balance_id":4001}},"request_id":"next"})" },
};
INSTANTIATE_TEST_SUITE_P(DigitalAndPositions, ChannelGolden, ::testing::ValuesIn(kDigitalAndPositions));

// Get_order turns "123" into 123, but Close_position keeps "8". A trailing-stop flag of 1 becomes
// true when an order is placed, yet stays 1 in Change_Tpsl, which also repeats both kinds under
// extra. Change_Tpsl and ChangeAutoMarginCall use their first argument as the key of the id that
// follows it.
const GoldenCase kMargin[] = {
    { "place_order_conversions",
        [](ChannelApi& a) {
            // The instrument id 76 becomes text, the amount "10.5" a float and the leverage "100"
            // an integer. Null prices and limits stay in the frame as null instead of being
            // dropped, while the null last flag becomes false.
            Buy_place_order_temp { a }("crypto", 76, "Buy", "10.5", "100", "market", nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, 1, "", nullptr);
        },
        R"({"name":"sendMessage","msg":{"name":"place-order-temp","version":"4.0","body":{"instrument_type":"crypto","instrument_id":"76","side":"Buy","amount":10.5,"leverage":100,"type":"market","limit_price":null,"stop_price":null,"stop_lose_kind":null,"stop_lose_value":null,"take_profit_kind":null,"take_profit_value":null,"use_trail_stop":true,"auto_margin_call":false,"use_token_for_commission":false,"user_balance_id":4001,"client_platform_id":"9"}},"request_id":"next"})" },
    { "place_order_whole_amount_as_float",
        [](ChannelApi& a) {
            // The whole amount 10 must go out as 10.0, which the text comparison tells from 10.
            // Leverage 2.9 is cut to 2, and the last flag, 0, becomes false.
            Buy_place_order_temp { a }(
                "forex", "X", "sell", 10, 2.9, "limit", 1.1, 1.2, "percent", 5, "percent", 7, false, true, 0);
        },
        R"({"name":"sendMessage","msg":{"name":"place-order-temp","version":"4.0","body":{"instrument_type":"forex","instrument_id":"X","side":"sell","amount":10.0,"leverage":2,"type":"limit","limit_price":1.1,"stop_price":1.2,"stop_lose_kind":"percent","stop_lose_value":5,"take_profit_kind":"percent","take_profit_value":7,"use_trail_stop":false,"auto_margin_call":true,"use_token_for_commission":false,"user_balance_id":4001,"client_platform_id":"9"}},"request_id":"next"})" },
    { "cancel_order", [](ChannelApi& a) { Cancel_order { a }(8); },
        R"({"name":"sendMessage","msg":{"name":"cancel-order","version":"1.0","body":{"order_id":8}},"request_id":"next"})" },
    { "close_position", [](ChannelApi& a) { Close_position { a }("8"); },
        R"({"name":"sendMessage","msg":{"name":"close-position","version":"1.0","body":{"position_id":"8"}},"request_id":"next"})" },
    { "change_tpsl", [](ChannelApi& a) { Change_Tpsl { a }("order_id", 5, "percent", 10, "price", 1.5, 1); },
        R"({"name":"sendMessage","msg":{"name":"change-tpsl","version":"2.0","body":{"order_id":5,"stop_lose_kind":"percent","stop_lose_value":10,"take_profit_kind":"price","take_profit_value":1.5,"use_trail_stop":1,"extra":{"stop_lose_kind":"percent","take_profit_kind":"price"}}},"request_id":"next"})" },
    { "auto_margin_call_truthiness", [](ChannelApi& a) { ChangeAutoMarginCall { a }("position_id", 6, 0); },
        R"({"name":"sendMessage","msg":{"name":"change-auto-margin-call","version":"2.0","body":{"position_id":6,"auto_margin_call":false}},"request_id":"next"})" },
    { "get_order_has_no_version", [](ChannelApi& a) { Get_order { a }("123"); },
        R"({"name":"sendMessage","msg":{"name":"get-order","body":{"order_id":123}},"request_id":"next"})" },
    { "deferred_orders", [](ChannelApi& a) { GetDeferredOrders { a }("crypto"); },
        R"({"name":"sendMessage","msg":{"name":"get-deferred-orders","version":"1.0","body":{"user_balance_id":4001,"instrument_type":"crypto"}},"request_id":"next"})" },
    { "leverages_empty_text_in_list", [](ChannelApi& a) { Get_available_leverages { a }("forex", ""); },
        R"({"name":"sendMessage","msg":{"name":"get-available-leverages","version":"2.0","body":{"instrument_type":"forex","actives":[""]}},"request_id":"next"})" },
    { "overnight_fee", [](ChannelApi& a) { Get_overnight_fee { a }("cfd", 76); },
        R"({"name":"sendMessage","msg":{"name":"get-overnight-fee","version":"1.0","body":{"user_group_id":1,"instrument_type":"cfd","active_id":76}},"request_id":"next"})" },
};
INSTANTIATE_TEST_SUITE_P(Margin, ChannelGolden, ::testing::ValuesIn(kMargin));

const GoldenCase kStreams[] = {
    { "subscribe_candle", [](ChannelApi& a) { Subscribe { a }(1, 60); },
        R"({"name":"subscribeMessage","msg":{"name":"candle-generated","params":{"routingFilters":{"active_id":"1","size":60}}},"request_id":"next"})" },
    { "subscribe_candle_size_text_and_float", [](ChannelApi& a) { Subscribe { a }(1.0, "60"); },
        R"({"name":"subscribeMessage","msg":{"name":"candle-generated","params":{"routingFilters":{"active_id":"1.0","size":60}}},"request_id":"next"})" },
    { "subscribe_all_sizes", [](ChannelApi& a) { Subscribe_candles { a }(76); },
        R"({"name":"subscribeMessage","msg":{"name":"candles-generated","params":{"routingFilters":{"active_id":"76"}}},"request_id":"next"})" },
    { "subscribe_quotes", [](ChannelApi& a) { Subscribe_Instrument_Quites_Generated { a }("EURUSD", 5); },
        R"({"name":"subscribeMessage","msg":{"name":"instrument-quotes-generated","params":{"routingFilters":{"active":1,"expiration_period":300,"kind":"digital-option"}},"version":"1.0"},"request_id":"next"})" },
    { "subscribe_top_assets", [](ChannelApi& a) { Subscribe_top_assets_updated { a }("forex"); },
        R"({"name":"subscribeMessage","msg":{"name":"top-assets-updated","params":{"routingFilters":{"instrument_type":"forex"}},"version":"1.2"},"request_id":"next"})" },
    { "subscribe_commission", [](ChannelApi& a) { Subscribe_commission_changed { a }("forex"); },
        R"({"name":"subscribeMessage","msg":{"name":"commission-changed","params":{"routingFilters":{"instrument_type":"forex"}},"version":"1.0"},"request_id":"next"})" },
    { "subscribe_live_deal", [](ChannelApi& a) { Subscribe_live_deal { a }("live-deal-digital-option"); },
        R"({"name":"subscribeMessage","msg":{"name":"live-deal-digital-option","version":"2.0"},"request_id":"next"})" },
    { "unsubscribe_default_size", [](ChannelApi& a) { Unsubscribe { a }(1); },
        R"({"name":"unsubscribeMessage","msg":{"name":"candle-generated","params":{"routingFilters":{"active_id":"1","size":1}}},"request_id":"next"})" },
    { "unsubscribe_float_size", [](ChannelApi& a) { Unsubscribe { a }(1, 60.0); },
        R"({"name":"unsubscribeMessage","msg":{"name":"candle-generated","params":{"routingFilters":{"active_id":"1","size":60}}},"request_id":"next"})" },
    { "unsubscribe_all_sizes", [](ChannelApi& a) { Unsubscribe_candles { a }(76); },
        R"({"name":"unsubscribeMessage","msg":{"name":"candles-generated","params":{"routingFilters":{"active_id":"76"}}},"request_id":"next"})" },
    { "unsubscribe_quotes_fractional_minutes",
        [](ChannelApi& a) { Unsubscribe_Instrument_Quites_Generated { a }("EURUSD", 1.5); },
        R"({"name":"unsubscribeMessage","msg":{"name":"instrument-quotes-generated","params":{"routingFilters":{"active":1,"expiration_period":90,"kind":"digital-option"}},"version":"1.0"},"request_id":"next"})" },
    { "unsubscribe_top_assets", [](ChannelApi& a) { Unsubscribe_top_assets_updated { a }("crypto"); },
        R"({"name":"unsubscribeMessage","msg":{"name":"top-assets-updated","params":{"routingFilters":{"instrument_type":"crypto"}},"version":"1.2"},"request_id":"next"})" },
    { "unsubscribe_commission", [](ChannelApi& a) { Unsubscribe_commission_changed { a }("crypto"); },
        R"({"name":"unsubscribeMessage","msg":{"name":"commission-changed","params":{"routingFilters":{"instrument_type":"crypto"}},"version":"1.0"},"request_id":"next"})" },
    { "unsubscribe_live_deal_text_form", [](ChannelApi& a) { Unscribe_live_deal { a }(7); },
        R"({"name":"unsubscribeMessage","msg":{"name":"7","version":"2.0"},"request_id":"next"})" },
    { "mood_subscribe_default_instrument", [](ChannelApi& a) { Traders_mood_subscribe { a }(1); },
        R"({"name":"subscribeMessage","msg":{"name":"traders-mood-changed","params":{"routingFilters":{"instrument":"turbo-option","asset_id":1}}},"request_id":"next"})" },
    { "mood_unsubscribe", [](ChannelApi& a) { Traders_mood_unsubscribe { a }(1); },
        R"({"name":"unsubscribeMessage","msg":{"name":"traders-mood-changed","params":{"routingFilters":{"instrument":"turbo-option","asset_id":1}}},"request_id":"next"})" },
};
INSTANTIATE_TEST_SUITE_P(Streams, ChannelGolden, ::testing::ValuesIn(kStreams));

// GetCandles cuts the end time 99.9 to 99 and turns the id "76" into 76, but its last body entry
// repeats the id as passed, and the size keeps its float form, 60.0, unlike in Subscribe. Without
// a request id it sends the text "0". The leaderboard request sends zeros and null rather than
// leaving them out. The user id "42" becomes 42 in requested_user_id yet stays text in user_ids.
const GoldenCase kQueries[] = {
    { "candles", [](ChannelApi& a) { GetCandles { a }(1, 60, 100, 99.9, "7"); },
        R"({"name":"sendMessage","msg":{"name":"get-candles","version":"2.0","body":{"active_id":1,"size":60,"to":99,"count":100,"":1}},"request_id":"7"})" },
    { "candles_text_id_kept_in_last_key", [](ChannelApi& a) { GetCandles { a }("76", 60.0, 10, 5); },
        R"({"name":"sendMessage","msg":{"name":"get-candles","version":"2.0","body":{"active_id":76,"size":60.0,"to":5,"count":10,"":"76"}},"request_id":"0"})" },
    { "instruments", [](ChannelApi& a) { Get_instruments { a }("crypto"); },
        R"({"name":"sendMessage","msg":{"name":"get-instruments","version":"4.0","body":{"type":"crypto"}},"request_id":"next"})" },
    { "create_alert", [](ChannelApi& a) { CreateAlert { a }(1, "forex", 1.5, 0, "17"); },
        R"({"name":"sendMessage","msg":{"name":"create-alert","version":"1.0","body":{"asset_id":1,"instrument_type":"forex","type":"price","value":1.5,"activations":0}},"request_id":"17"})" },
    { "update_alert_id_first", [](ChannelApi& a) { UpdateAlert { a }(1, 99, 1.5, 1, "18"); },
        R"({"name":"sendMessage","msg":{"name":"update-alert","version":"1.0","body":{"id":99,"asset_id":1,"type":"price","value":1.5,"activations":1}},"request_id":"18"})" },
    { "delete_alert_default_id", [](ChannelApi& a) { DeleteAlert { a }(99); },
        R"({"name":"sendMessage","msg":{"name":"delete-alert","version":"1.0","body":{"id":99}},"request_id":"next"})" },
    { "leader_board_keeps_zero_and_null", [](ChannelApi& a) { Leader_Board { a }(191, 0, 1, 64, 0, 0, 0, 0, nullptr); },
        R"({"name":"sendMessage","msg":{"name":"request-leaderboard-deals-client","version":"1.0","body":{"country_id":191,"user_country_id":0,"from_position":1,"to_position":64,"near_traders_country_count":0,"near_traders_count":0,"top_country_count":0,"top_count":0,"top_type":null}},"request_id":"next"})" },
    { "user_profile_float_id", [](ChannelApi& a) { Get_user_profile_client { a }(12.7); },
        R"({"name":"sendMessage","msg":{"name":"get-user-profile-client","body":{"user_id":12},"version":"1.0"},"request_id":"next"})" },
    { "leaderboard_userinfo", [](ChannelApi& a) { Request_leaderboard_userinfo_deals_client { a }("42", 191); },
        R"({"name":"sendMessage","msg":{"name":"request-leaderboard-userinfo-deals-client","body":{"country_ids":[191],"requested_user_id":42},"version":"1.0"},"request_id":"next"})" },
    { "users_availability_keeps_text", [](ChannelApi& a) { Get_users_availability { a }("42"); },
        R"({"name":"sendMessage","msg":{"name":"get-users-availability","body":{"user_ids":["42"]},"version":"1.0"},"request_id":"next"})" },
};
INSTANTIATE_TEST_SUITE_P(Queries, ChannelGolden, ::testing::ValuesIn(kQueries));

// Checks the long query document by parts and reads msg only, so the outer frame and the request
// id play no part here.
TEST(FinancialInformation, SendsTheFixedQueryDocument)
{
    FakeChannelApi api;
    GetFinancialInformation { api }(1);
    ASSERT_EQ(api.sent.size(), 1u);
    const Json& msg = api.sent[0].msg;
    EXPECT_EQ(msg["name"], "get-financial-information");
    EXPECT_EQ(msg["version"], "1.0");
    const std::string query = msg["body"]["query"];
    // Length and line count catch a lost space or line break in the middle, which the two end
    // checks would miss. With 65 line breaks and none at the end, the document has 66 lines. An
    // intended edit of the query may have to update both numbers.
    EXPECT_EQ(query.size(), 723u);
    EXPECT_EQ(std::count(query.begin(), query.end(), '\n'), 65);
    // In GraphQL the ! marks a variable that must be given. $activeId has it and $locale does not,
    // so the variables below may hold activeId alone.
    EXPECT_TRUE(query.starts_with(
        "query GetAssetProfileInfo($activeId:ActiveID!, $locale: LocaleName){\n active(id: $activeId) {"));
    EXPECT_TRUE(query.ends_with("\n }"));
    EXPECT_EQ(msg["body"]["operationName"], "GetAssetProfileInfo");
    EXPECT_EQ(msg["body"]["variables"].dump(), R"({"activeId":1})");
    // Sorted keys would put operationName first, so this holds only while the JSON type keeps
    // insertion order.
    EXPECT_EQ(msg["body"].begin().key(), "query");
}

} // namespace
} // namespace robo::brokerapi::test
