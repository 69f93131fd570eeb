#pragma once

#include "brokerapi/InsertionOrderedMap.h"
#include "brokerapi/Json.h"
#include "brokerapi/ReportBound.h"
#include "util/NestedDict.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace robo::brokerapi {

class TimeSync;
class Profile;
class Candles;
class ListInfoData;
class Game_betinfo_data;

// Keys "as received" (a request id or a broker id): 123 and "123" are
// different keys, 123 and 123.0 the same.
using RidMap = std::map<Json, Json>;

// The reply slots shared by every client object and kept across reconnections.
// One lock, `mutex()`, guards every slot here and every client's own answers
// (ClientAnswers). The receive thread holds it while it stores one frame; a
// caller holds it for one reset, preset, read or poll step, never while it
// sends, sleeps or waits. Lock order: slot lock, then a state object's own lock.
class ReplySlots
{
public:
    static ReplySlots& shared();
    std::mutex& mutex() { return m_mutex; }

    TimeSync& timesync() { return *m_timesync; }
    Profile& profile() { return *m_profile; }
    Candles& candles() { return *m_candles; }
    ListInfoData& listinfodata() { return *m_listinfodata; }
    Game_betinfo_data& game_betinfo() { return *m_gameBetinfo; }

    // Orders and results. An answer is filed only under a request id its
    // waiter preset or reserved; reports on orders are bounded by the keys below.
    std::map<std::string, Json> buy_multi_option; // text of the request id -> msg; preset by its waiter
    RidMap socket_option_closed; // msg "id" -> whole frame
    RidMap socket_option_opened; // msg "id" -> whole frame
    RidMap order_binary; // msg "option_id" -> msg
    // order id -> frame name -> whole frame; a null leaf means nothing arrived.
    nested_dict<Json, std::int64_t, std::string> order_async;
    InsertionOrderedMap<Json, Json> digital_option_placed_id; // trimmed past 5000

    // Reports on orders this process placed are kept for the last this many of
    // them; reports on other orders for the last kStrayReportLimit, per store.
    // Each tier also holds at most so many bytes per store: an honest report is
    // some kB, so the counts bind first; a broker's long reports meet the bytes.
    static constexpr std::size_t kPlacedLimit = 5000;
    static constexpr std::size_t kStrayReportLimit = 500;
    static constexpr std::size_t kPlacedReportBytes = 32 * 1024 * 1024;
    static constexpr std::size_t kStrayReportBytes = 4 * 1024 * 1024;
    static constexpr ReportBound::Limits kPlacedReports { kPlacedLimit, kPlacedReportBytes };
    static constexpr ReportBound::Limits kStrayReports { kStrayReportLimit, kStrayReportBytes };
    ReportBound socket_option_closed_keys { kPlacedReports, kStrayReports };
    ReportBound socket_option_opened_keys { kPlacedReports, kStrayReports };
    ReportBound order_binary_keys { kPlacedReports, kStrayReports };
    ReportBound order_async_keys { kPlacedReports, kStrayReports };
    // An order of this process: its answer gave the id, or a wait for its result
    // began. Its reports are kept even when they come before that wait.
    void note_placed(std::int64_t id);
    bool placed(std::int64_t id) const { return m_placed.contains(id); }

    // Positions: filed only under a request id preset by its waiter.
    RidMap position;
    RidMap positions;
    RidMap position_history_v2;

    // Candles and quotes.
    // asset name -> candle size -> start time -> candle record.
    nested_dict<Json, std::string, std::int64_t, std::int64_t> real_time_candles;
    std::map<std::string, std::map<std::int64_t, std::int64_t>> real_time_candles_maxdict_table;
    nested_dict<bool, std::string, std::int64_t> candle_generated_check; // false = empty leaf
    nested_dict<bool, std::string> candle_generated_all_size_check;
    // asset name -> quote period -> {symbol: profit percent or null}.
    nested_dict<Json, std::string, std::int64_t> instrument_quites_generated_data;
    nested_dict<Json, std::string, std::int64_t> instrument_quites_generated_timestamp;
    nested_dict<Json, std::string, std::int64_t> instrument_quotes_generated_raw_data;
    InsertionOrderedMap<Json, Json> technical_indicators; // trimmed past 5000
    RidMap traders_mood; // msg "asset_id" -> msg "value"

    // Market tables.
    std::map<std::string, Json> top_assets_updated_data;
    // instrument type -> asset name -> server time (s) -> commission.
    nested_dict<std::map<double, std::int64_t>, std::string, std::string> subscribe_commission_changed_data;

    // Alerts and traders.
    RidMap alerts_user; // request id -> [ok, value] (null = preset; none filed without)
    std::vector<Json> alerts_user_triggers;
    // Live deals are kept only under a frame name a subscription asked for
    // (BrokerFacade::subscribe_live_deal); the broker's others are dropped.
    std::set<std::string> live_deal_subscriptions;
    nested_dict<std::deque<Json>, std::string> live_deal_data_all; // newest first
    // "live-deal": frame name -> asset name -> instrument type -> msgs, newest first.
    nested_dict<std::deque<Json>, std::string, std::string, std::string> live_deal_data;

    // Back to the values of a fresh process (tests).
    void reset_for_tests();

    ReplySlots();
    ~ReplySlots();
    ReplySlots(const ReplySlots&) = delete;
    ReplySlots& operator=(const ReplySlots&) = delete;

private:
    std::mutex m_mutex;
    InsertionOrderedMap<std::int64_t, bool> m_placed; // the last kPlacedLimit orders
    std::unique_ptr<TimeSync> m_timesync;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<Candles> m_candles;
    std::unique_ptr<ListInfoData> m_listinfodata;
    std::unique_ptr<Game_betinfo_data> m_gameBetinfo;
};

// Answers stored whole: they belong to the client object that received them,
// so a client made at a reconnection starts without them. Null means none.
// Guarded by ReplySlots::mutex().
struct ClientAnswers
{
    Json balances_raw;
    Json training_balance_reset_request;
    Json api_game_getoptions_result;
    Json get_options_v2_data;
    Json buy_order_id;
    Json order_data;
    Json result;
    Json sold_options_respond;
    Json sold_digital_options_respond;
    Json close_position_data;
    Json order_canceled;
    Json tpsl_changed_respond;
    Json auto_margin_call_changed_respond;
    Json position_history;
    Json deferred_orders;
    Json available_leverages;
    Json overnight_fee;
    Json strike_list;
    Json api_option_init_all_result = Json::array();
    Json api_option_init_all_result_v2 = Json::array();
    Json underlying_list_data;
    Json instruments;
    Json financial_information;
    Json leaderboard_deals_client;
    Json leaderboard_userinfo_deals_client;
    Json user_profile_client;
    Json users_availability;
};

} // namespace robo::brokerapi
