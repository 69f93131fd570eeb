#pragma once

#include "brokerapi/Constants.h"
#include "brokerapi/Json.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/facade/FacadeTimings.h"
#include "brokerapi/facade/StreamCounts.h"
#include "brokerapi/facade/TradingFacade.h"
#include "util/SecretText.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <shared_mutex>
#include <string>
#include <variant>
#include <vector>

namespace robo::brokerapi {
class BrokerAPI;
namespace channels {
class ChannelApi;
}
} // namespace robo::brokerapi

namespace robo {

// A reply whose first member is a broker value rather than a plain flag: bet info
// (isSuccessful, data), a raw-expiration order (success, id), a strike list
// (message, strike map), the sale value's failure (false, text).
struct ReplyPair
{
    FacadeJson first;
    FacadeJson second;
};

// The one object through which the robot trades with the broker: turns each question or
// order into request frames on the current broker client and waits, always within a
// bound, until the receive thread has filed the answer. Made per account; every connect
// makes a new client. Any thread may call any operation; the facade has no thread.
class BrokerFacade final : public TradingFacade
{
public:
    static constexpr const char* kVersion = "6.8.9.1";
    static const std::vector<std::int64_t>& candle_sizes();

    BrokerFacade(std::string email, std::string password, FacadeTimings timings = {});
    ~BrokerFacade() override;
    BrokerFacade(const BrokerFacade&) = delete;
    BrokerFacade& operator=(const BrokerFacade&) = delete;

    // --- connection ---------------------------------------------------------
    void set_session(const HeaderMap& header, const CookieMap& cookie) override;
    FacadeStatus connect() override { return connect(std::nullopt); }
    FacadeStatus connect(const std::optional<std::string>& sms_code);
    FacadeStatus connect_2fa(const std::string& sms_code) { return connect(sms_code); }
    bool check_connect() override;
    double get_server_timestamp() override;
    std::optional<double> known_server_timestamp() override;
    void position_change_all(const std::string& Main_Name, const FacadeJson& user_balance_id);
    void order_changed_all(const std::string& Main_Name);

    // --- account ------------------------------------------------------------
    std::optional<FacadeJson> get_profile_ansyc();
    std::optional<std::int64_t> get_balance_id() const;
    FacadeJson get_balances();
    std::optional<Number> get_balance() override;
    std::optional<std::string> get_currency();
    std::optional<std::string> get_balance_mode();
    std::optional<FacadeStatus> change_balance(const std::string& Balance_MODE) override;
    // true or false as the broker answers; null when no answer came.
    FacadeJson reset_practice_balance();
    // (true, alert id) or (false, the broker's msg); (false, null) when no answer came.
    FlaggedReply create_alert(
        const std::string& active, const std::string& instrument_type, double price, bool permanent);
    FlaggedReply update_alert(const std::string& active, const FacadeJson& alert_id, double price, bool permanent);
    FlaggedReply delete_alert(const FacadeJson& alert_id);
    std::vector<FacadeJson> get_alerts_triggers();

    // --- asset tables and reference queries ------------------------------------
    std::shared_ptr<const brokerapi::ActivesTable> get_all_ACTIVES_OPCODE() const;
    void update_ACTIVES_OPCODE();
    void get_ALL_Binary_ACTIVES_OPCODE();
    void instruments_input_to_ACTIVES(const std::string& type);
    void instruments_input_all_in_ACTIVES();
    // The instrument list answer, or null when none came within the tries.
    FacadeJson get_instruments(const std::string& type);
    FacadeJson get_financial_information(const FacadeJson& activeId);
    FacadeJson get_name_by_activeId(const FacadeJson& activeId);
    FacadeJson get_leader_board(const std::string& country, std::int64_t from_position, std::int64_t to_position,
        std::int64_t near_traders_count, std::int64_t user_country_id = 0, std::int64_t near_traders_country_count = 0,
        std::int64_t top_country_count = 0, std::int64_t top_count = 0, std::int64_t top_type = 2);

    // --- start-up data, open times, payouts --------------------------------
    FacadeJson get_all_init();
    // The short start-up data, or nullopt after the 30-s limit.
    std::optional<FacadeJson> get_all_init_v2();
    FacadeJson get_digital_underlying_list_data();
    OpenTimeMap get_all_open_time() override { return get_all_open_time(false); }
    OpenTimeMap get_all_open_time(bool others);
    // Asset -> "turbo" or "binary" -> the active's whole record of the start-up data.
    nested_dict<FacadeJson, std::string, std::string> get_binary_option_detail();
    ProfitMap get_all_profit() override;

    // --- binary and turbo options --------------------------------------------
    BinaryBuyResult buy(double price, const std::string& ACTIVES, const std::string& ACTION, int expirations) override;
    BinaryBuyResult buy(
        double price, const std::string& ACTIVES, const std::string& ACTION, int expirations, double sleep_time);
    BinaryWinResult check_win_v4(std::int64_t id_number, double polling_time = 0.05) override;
    BinaryWinResult await_binary_settlement(
        std::int64_t id_number, double polling_time, std::chrono::duration<double> limit) override;
    FacadeJson sell_option(const std::vector<std::int64_t>& options_ids) override;
    // The three older result readers; each ends with its empty form at the bound.
    BinaryWinResult check_win_v3(std::int64_t id_number);
    std::optional<double> check_win_v2(std::int64_t id_number, double polling_time);
    FacadeJson check_win(std::int64_t id_number);
    FacadeJson check_binary_order(std::int64_t order_id);
    ReplyPair get_betinfo(const FacadeJson& id_number);
    FacadeJson get_optioninfo(std::int64_t limit);
    FacadeJson get_optioninfo_v2(std::int64_t limit);
    // Option ids in the order of the positions (null where none came), or the pair
    // (false, "buy_multi error please input all same len").
    std::variant<std::vector<FacadeJson>, FacadeStatus> buy_multi(const std::vector<double>& price,
        const std::vector<std::string>& ACTIVES, const std::vector<std::string>& ACTION,
        const std::vector<int>& expirations);
    // Seconds left to the expiry mark of `duration` minutes, or "ERROR duration".
    std::variant<std::int64_t, std::string> get_remaning(int duration);
    ReplyPair buy_by_raw_expirations(double price, const std::string& active, const std::string& direction,
        const std::string& option, std::int64_t expired);

    // --- digital options --------------------------------------------------------
    FlaggedReply buy_digital_spot(
        const std::string& active, double amount, const std::string& action, int duration) override;
    std::optional<bool> close_digital_option(std::int64_t position_id) override;
    std::optional<DigitalWinResult> check_win_digital_v2(std::int64_t buy_order_id) override;
    DigitalWinResult await_digital_settlement(std::int64_t buy_order_id, std::chrono::duration<double> limit) override;
    std::optional<std::vector<BrokerOption>> placed_options(
        char kind, std::chrono::duration<double> keep = std::chrono::duration<double>::zero()) override;
    std::vector<BrokerOption> pushed_options(char kind, std::chrono::duration<double> settled) override;
    std::optional<BinaryBuyResult> late_order_answer(char kind, const std::string& answer_key) override;
    void forget_order_answer(char kind, const std::string& answer_key) override;
    FacadeJson get_digital_position(std::int64_t order_id) override;
    FacadeJson get_async_order(std::int64_t buy_order_id);
    FlaggedReply buy_digital(double amount, const std::string& instrument_id);
    FacadeJson sell_digital_option(const FacadeJson& options_ids);
    std::optional<double> check_win_digital(std::int64_t buy_order_id, double polling_time);

    // --- digital quotes -----------------------------------------------------------
    void subscribe_strike_list(const std::string& ACTIVE, int expiration_period) override;
    void unsubscribe_strike_list(const std::string& ACTIVE, int expiration_period) override;
    std::optional<double> get_digital_current_profit(const std::string& ACTIVE, int duration) override;
    FacadeJson get_instrument_quites_generated_data(const std::string& ACTIVE, int duration);
    ReplyPair get_strike_list(const std::string& ACTIVES, int duration);
    FacadeJson get_realtime_strike_list(const std::string& ACTIVE, int duration);
    // The sale value (a number), the pair (false, error text) as a ReplyPair, or null at the bound.
    std::variant<FacadeJson, ReplyPair> get_digital_spot_profit_after_sale(std::int64_t position_id);

    // --- candles ------------------------------------------------------------------
    FacadeJson get_candles(
        const std::string& active, std::int64_t interval, std::int64_t count, double endtime) override;
    // true, or the pair (false, text) when no live candle came in time.
    FacadeStatus start_candles_one_stream(const std::string& ACTIVE, std::int64_t size);
    bool stop_candles_one_stream(const std::string& ACTIVE, std::int64_t size);
    std::optional<FacadeStatus> start_candles_stream(
        const std::string& ACTIVE, std::int64_t size, std::int64_t maxdict);
    std::optional<FacadeStatus> stop_candles_stream(const std::string& ACTIVE, std::int64_t size);
    // Start time -> candle record, or the failure pair for a size the broker has no stream of.
    std::variant<FacadeJson, FacadeStatus> get_realtime_candles(const std::string& ACTIVE, std::int64_t size);
    // The size "all" starts or stops the all-size stream; another text is the size error.
    std::optional<FacadeStatus> start_candles_stream(
        const std::string& ACTIVE, const std::string& size, std::int64_t maxdict);
    std::optional<FacadeStatus> stop_candles_stream(const std::string& ACTIVE, const std::string& size);
    // Asset -> size -> start time -> candle record (a copy).
    FacadeJson get_all_realtime_candles();
    void full_realtime_get_candle(const std::string& ACTIVE, std::int64_t size, std::int64_t maxdict);
    FacadeStatus start_candles_all_size_stream(const std::string& ACTIVE);
    // true once the stream has ceased, false at the bound.
    bool stop_candles_all_size_stream(const std::string& ACTIVE);
    void re_subscribe_stream();

    // --- what a signal worker and the trend filters read ------------------------------
    void start_live_candles(const std::string& active, int size, int buffer) override;
    void stop_live_candles(const std::string& active, int size) override;
    std::map<std::int64_t, FacadeJson> live_candles(const std::string& active, int size) override;
    int minimum_amount() override;
    std::vector<std::string> listed_assets() override;

    // --- market streams -------------------------------------------------------------
    void subscribe_top_assets_updated(const std::string& instrument_type);
    void unsubscribe_top_assets_updated(const std::string& instrument_type);
    FacadeJson get_top_assets_updated(const std::string& instrument_type);
    void subscribe_commission_changed(const std::string& instrument_type);
    void unsubscribe_commission_changed(const std::string& instrument_type);
    // Asset -> broker time (s) -> commission.
    std::map<std::string, std::map<double, std::int64_t>> get_commission_change(const std::string& instrument_type);
    FacadeJson get_traders_mood(const std::string& ACTIVES);
    std::map<FacadeJson, FacadeJson> get_all_traders_mood();
    // true once a mood value of the asset is stored, false at the bound.
    bool start_mood_stream(const std::string& ACTIVES, const std::string& instrument = "turbo-option");
    void stop_mood_stream(const std::string& ACTIVES, const std::string& instrument = "turbo-option");

    // --- indicators ------------------------------------------------------------------
    // The indicator list, the broker's "no indicators" map, or null when no answer came.
    FacadeJson get_technical_indicators(const std::string& ACTIVES) override;

    // --- margin orders -----------------------------------------------------------------
    FlaggedReply buy_order(const std::string& instrument_type, const std::string& instrument_id,
        const std::string& side, double amount, int leverage, const std::string& type,
        std::optional<double> limit_price, std::optional<double> stop_price, std::optional<std::string> stop_lose_kind,
        std::optional<double> stop_lose_value, std::optional<std::string> take_profit_kind,
        std::optional<double> take_profit_value, bool use_trail_stop, bool auto_margin_call,
        bool use_token_for_commission) override;
    FlaggedReply get_order(std::int64_t buy_order_id);
    FlaggedReply get_position(std::int64_t buy_order_id) override;
    bool close_position(std::int64_t position_id) override;
    bool close_position_v2(std::int64_t position_id);
    FlaggedReply change_order(const std::string& ID_Name, std::int64_t order_id, const FacadeJson& stop_lose_kind,
        const FacadeJson& stop_lose_value, const FacadeJson& take_profit_kind, const FacadeJson& take_profit_value,
        bool use_trail_stop, bool auto_margin_call);
    FlaggedReply change_auto_margin_call(const std::string& ID_Name, const FacadeJson& ID, bool auto_margin_call);
    // With `keep`, an unanswered query stays awaited that long (ask_keyed).
    FlaggedReply get_positions(
        const std::string& instrument_type, std::chrono::duration<double> keep = std::chrono::duration<double>::zero());
    FacadeJson get_digital_position_by_position_id(const FacadeJson& position_id);
    FlaggedReply get_pending(const std::string& instrument_type);
    FlaggedReply get_position_history(const std::string& instrument_type);
    FlaggedReply get_position_history_v2(const std::string& instrument_type, std::int64_t limit, std::int64_t offset,
        std::int64_t start, std::int64_t end,
        std::chrono::duration<double> keep = std::chrono::duration<double>::zero());
    FlaggedReply get_available_leverages(const std::string& instrument_type, const std::string& actives = "");
    bool cancel_order(std::int64_t buy_order_id);
    FlaggedReply get_overnight_fee(const std::string& instrument_type, const std::string& active);

    // --- live deals, options opened elsewhere, other users ------------------------------
    std::map<FacadeJson, FacadeJson> get_option_open_by_other_pc();
    void del_option_open_by_other_pc(const FacadeJson& id);
    static std::string opcode_to_name(std::int64_t opcode);
    // Deals of `name` are kept from the subscription until its cancellation.
    void subscribe_live_deal(const std::string& name);
    void unscribe_live_deal(const std::string& name);
    // Kept for the current connection only (a reconnect drops them); nothing calls them yet.
    using LiveDealCallback = std::function<void(const FacadeJson& deal)>;
    void set_digital_live_deal_cb(LiveDealCallback cb);
    void set_binary_live_deal_cb(LiveDealCallback cb);
    std::vector<FacadeJson> get_live_deal(const std::string& name);
    FacadeJson pop_live_deal(const std::string& name);
    void clear_live_deal(const std::string& name);
    void remove_trade_live_deal(const std::string& name, const FacadeJson& trade);
    FacadeJson get_user_profile_client(const FacadeJson& user_id);
    FacadeJson request_leaderboard_userinfo_deals_client(const FacadeJson& user_id, const FacadeJson& country_id);
    FacadeJson get_users_availability(const FacadeJson& user_id);

private:
    std::shared_ptr<brokerapi::BrokerAPI> client() const;
    // A keyed request-and-wait (positions, histories, alerts): draws a key up to `upper`
    // that no waiter holds, presets it to null, sends with it, waits for the answer.
    FlaggedReply alert_request(const std::function<void(const FacadeJson& key)>& send);
    // With `endsWithConnection` the wait ends, null, as soon as the connection does.
    // With `keep`, a request left unanswered keeps its key awaited (and preset) that
    // much longer, on the connection that sent it: the next request of the slot takes
    // its answer, should it have come, or waits for it beside its own.
    FacadeJson ask_keyed(brokerapi::RidMap brokerapi::ReplySlots::*slot, int upper,
        const std::function<void(const FacadeJson& key)>& send, bool endsWithConnection = false,
        std::chrono::duration<double> keep = std::chrono::duration<double>::zero());
    // A keyed request left awaited past its wait (ask_keyed's `keep`).
    struct KeptRequest
    {
        brokerapi::RidMap brokerapi::ReplySlots::*slot = nullptr;
        std::string key;
        std::shared_ptr<brokerapi::BrokerAPI> api;
        std::chrono::steady_clock::time_point until {}; // on the process clock (Clock::steady_now)
    };
    // A key of `slot` no longer awaited: its preset goes, so a late answer is not filed.
    void let_go(brokerapi::BrokerAPI& api, brokerapi::RidMap brokerapi::ReplySlots::*slot, const std::string& key);
    // At most this many requests of one slot stay awaited past their wait; the oldest goes first.
    static constexpr std::size_t kKeptRequests = 8;
    // The option history as get_optioninfo_v2 asks for it, given up when the connection ends.
    FacadeJson option_history(std::int64_t limit);
    static brokerapi::channels::ChannelApi& channel(brokerapi::BrokerAPI& api);
    static std::int64_t active_id(const std::string& asset);
    std::string draw_key(int upper, const std::function<bool(const std::string&)>& taken);
    // A binary order's request id, awaited and preset in the reply slots; none
    // when every key is awaited or retired (bounded: never a spin).
    std::optional<std::string> reserve_buy_key(brokerapi::BrokerAPI& api);
    bool claim_buy_key(brokerapi::BrokerAPI& api, const std::string& key);
    void retire_buy_key(const std::string& key);
    static constexpr int kBuyKeyDraws = 64;
    static constexpr int kHighestBuyKey = 11100; // the highest sum of the three draws
    static constexpr std::size_t kRetiredBuyKeyLimit = 1000;
    // A binary order's answer as the slot holds it; empty while it is incomplete.
    static std::optional<BinaryBuyResult> binary_answer(const FacadeJson& entry);
    // An order left without an answer keeps its key awaited on the connection
    // that sent it, until forget_order_answer.
    void keep_awaiting(char kind, const std::string& key, std::shared_ptr<brokerapi::BrokerAPI> api);
    // True once a reconnect replaced `api` as this facade's connection.
    bool superseded(const brokerapi::BrokerAPI& api) const;

    // Lock order where one is taken under another (docs/architecture.md ranks every
    // mutex): BrokerAPI::connection_lock() -> order map -> a single-reply slot lock
    // (m_resultSlot, m_closeSlot, ..., one at a time); the order map -> keys ->
    // random; the order map and a single-reply slot each -> slot lock
    // (ReplySlots::mutex()); a single-reply slot never takes the keys. A binary
    // order takes its keys and the slot lock one after the other, never nested. A
    // retry path lets its single-reply slot go before it reconnects. No wait,
    // sleep or send happens while the slot lock is held.
    std::string m_email;
    // Shared with every client object this facade makes: never copied per connection.
    std::shared_ptr<const SecretText> m_password;
    const FacadeTimings m_timings;

    mutable std::mutex m_apiMutex; // guards the pointer and the callbacks of its client
    std::shared_ptr<brokerapi::BrokerAPI> m_api;
    LiveDealCallback m_digitalLiveDealCb;
    LiveDealCallback m_binaryLiveDealCb;
    std::mutex m_sessionMutex;
    HeaderMap m_sessionHeader;
    CookieMap m_sessionCookie;
    std::optional<std::string> m_respSms; // body of the last SMS reply; holds a token, never logged

    // Locks of the single reply slots: held from the reset until the answer is taken.
    std::mutex m_balancesSlot, m_initSlot, m_initV2Slot, m_underlyingSlot, m_soldOptionsSlot, m_resultSlot, m_closeSlot,
        m_orderDataSlot, m_buyOrderSlot;

    // Unanswered orders' keys ('B' buy key, 'D' placement request id) -> the connection
    // that sent them. A leaf lock: taken alone, or under the order map when a
    // binary order's key stays awaited.
    std::mutex m_lateMutex;
    std::map<std::pair<char, std::string>, std::shared_ptr<brokerapi::BrokerAPI>> m_lateAnswers;

    std::mutex m_keysMutex; // awaited and retired keys of the keyed slots
    std::set<std::string> m_awaitedBuyKeys;
    std::set<std::string> m_retiredBuyKeys; // answers may still come for these: not drawn again
    std::deque<std::string> m_retiredBuyOrder; // the same, oldest first: the last 1000 stay retired
    std::map<std::string, int> m_candleKeyUsers;
    std::condition_variable_any m_candleKeyFree;
    std::set<std::string> m_awaitedKeys; // keys of every keyed request still waiting
    // Keyed requests awaited past their wait, oldest first (their keys are in m_awaitedKeys).
    // A leaf lock: a request takes its slot's entries out and puts back what still waits.
    std::mutex m_keptMutex;
    std::vector<KeptRequest> m_kept;

    // Remembered streams (stream-list lock) and who uses each shared stream.
    std::mutex m_streamListMutex;
    std::vector<std::string> m_subscribeCandle;
    std::vector<std::string> m_subscribeCandleAllSize;
    std::vector<std::string> m_subscribeMood;
    StreamCounts m_candleStreams; // "asset,size"
    StreamCounts m_quoteStreams; // "asset,period"

    // buy shares the order map; buy_multi and buy_by_raw_expirations empty and read it whole.
    std::shared_mutex m_orderMapMutex;
    std::mutex m_resetSlot, m_instrumentsSlot, m_financialSlot, m_leaderBoardSlot, m_pendingSlot, m_historySlot,
        m_leveragesSlot, m_canceledSlot, m_feeSlot, m_tpslSlot, m_marginCallSlot, m_userProfileSlot, m_userDealsSlot,
        m_availabilitySlot;
    std::mutex m_betinfoSlot, m_getoptionsSlot, m_optionsV2Slot, m_strikeListSlot;

    // The strike map get_realtime_strike_list fetched last and its expiration.
    std::mutex m_strikeCacheMutex;
    FacadeJson m_strikeCache = FacadeJson::object();
    FacadeJson m_strikeCacheExpiration = 0;
    // Last bids seen per order for the sale value: [order]["f"] / ["f2"].
    std::mutex m_saleBidsMutex;
    std::map<std::int64_t, std::map<std::string, double>> m_saleBids;

    std::mutex m_randomMutex;
    std::mt19937_64 m_random;
};

} // namespace robo
