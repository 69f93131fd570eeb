#pragma once

#include "brokerapi/BrokerHosts.h"
#include "brokerapi/HttpSession.h"
#include "brokerapi/Json.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/StatusPair.h"
#include "brokerapi/http/AccountResources.h"
#include "brokerapi/http/AuthResources.h"
#include "brokerapi/ws/WebsocketClientHost.h"
#include "brokerapi/ws/channels/ChannelApi.h"
#include "util/SecretText.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace robo::brokerapi {

class WebsocketClient;
class WssConnection;

namespace channels {
class Buy_place_order_temp;
class Buyv2;
class Buyv3;
class Buyv3_by_raw_expired;
class Cancel_order;
class ChangeAutoMarginCall;
class Change_Tpsl;
class Close_position;
class CreateAlert;
class DeleteAlert;
class Digital_options_close_position;
class Digital_options_place_digital_option;
class Game_betinfo;
class GetCandles;
class GetDeferredOrders;
class GetFinancialInformation;
class Get_Balances;
class Get_available_leverages;
class Get_digital_position;
class Get_instruments;
class Get_options;
class Get_options_v2;
class Get_order;
class Get_overnight_fee;
class Get_position;
class Get_position_history;
class Get_position_history_v2;
class Get_positions;
class Get_user_profile_client;
class Get_users_availability;
class Heartbeat;
class Leader_Board;
class Request_leaderboard_userinfo_deals_client;
class Sell_Digital_Option;
class Sell_Option;
class SetActives;
class Ssid;
class Strike_list;
class Subscribe;
class Subscribe_Instrument_Quites_Generated;
class Subscribe_candles;
class Subscribe_commission_changed;
class Subscribe_live_deal;
class Subscribe_top_assets_updated;
class Technical_indicators;
class Traders_mood_subscribe;
class Traders_mood_unsubscribe;
class Unscribe_live_deal;
class Unsubscribe;
class Unsubscribe_Instrument_Quites_Generated;
class Unsubscribe_candles;
class Unsubscribe_commission_changed;
class Unsubscribe_top_assets_updated;
class UpdateAlert;
} // namespace channels

// Bounds of the client's waits.
struct BrokerTimeouts
{
    std::chrono::milliseconds open { 15000 }; // WebSocket opening
    std::chrono::milliseconds ssid { 15000 }; // "profile" answer to "ssid"
    std::chrono::milliseconds clock { 15000 }; // first "timeSync" after the reset
    std::chrono::milliseconds send { 10000 }; // a sender's wait for its frame to be written
};

// The broker client: one object per connection attempt, with its HTTP session
// and at most one WebSocket connection and receive thread at a time.
class BrokerAPI final : public channels::ChannelApi, public WebsocketClientHost
{
public:
    // `hosts.broker` replaces `host` when `host` is empty. Opens nothing.
    BrokerAPI(
        std::string host, std::string username, std::string password, BrokerHosts hosts = BrokerHosts::from_settings());
    // The same with a password held elsewhere, so a reconnection copies none.
    BrokerAPI(std::string host, std::string username, std::shared_ptr<const SecretText> password,
        BrokerHosts hosts = BrokerHosts::from_settings());
    ~BrokerAPI();
    BrokerAPI(const BrokerAPI&) = delete;
    BrokerAPI& operator=(const BrokerAPI&) = delete;

    const std::string https_url; // "https://{host}/api"
    const std::string wss_url; // "wss://{host}/echo/websocket"
    const std::string host; // broker host
    const BrokerHosts hosts;
    const std::string username;
    std::optional<std::string> token_login2fa;
    std::optional<std::string> token_sms;

    BrokerTimeouts timeouts;

    HttpSession& session() { return *m_session; }

    // --- sending -----------------------------------------------------------
    std::string prepare_http_url(const http::Resource& resource) const;
    // Throws HttpError on 400..599 and TransportError without an answer.
    HttpResponse send_http_request(const http::Resource& resource, const std::string& method, const HttpBody& data = {},
        const FormFields& params = {}, const HeaderList& headers = {});
    // Throws TransportError only; any status comes back as a response.
    HttpResponse send_http_request_v2(const std::string& url, const std::string& method, const HttpBody& data = {},
        const FormFields& params = {}, const HeaderList& headers = {});

    // The current connection object, kept alive for its holder even if a
    // connect replaces it meanwhile; throws std::logic_error before the first opening.
    std::shared_ptr<WssConnection> websocket() const;

    // One broker frame, handed to the connection's writer. Throws
    // std::runtime_error when the connection is not open, or the write fails
    // or is not done within `timeouts.send` (the frame is then never written).
    // Sent under a MomentGate::Scope, the frame is queued at the gate's moment.
    void send_websocket_request(const std::string& name, const Json& msg, const Json& request_id = Json(""),
        bool no_force_send = true) override;

    // --- connection and login ----------------------------------------------
    void set_session(const std::map<std::string, std::string>& cookies, const HeaderList& headers);
    StatusPair start_websocket();
    void setTokenSMS(const HttpResponse& response); // throws when the body is no JSON object with "token"
    void setToken2FA(const HttpResponse& response);
    std::optional<HttpResponse> get_ssid();
    bool send_ssid();
    StatusPair connect();
    StatusPair connect2fa(const Json& sms_code);
    void close(); // throws std::logic_error if never opened
    bool websocket_alive() const; // throws std::logic_error if never opened

    // Connection sequences never overlap; the facade holds this around
    // replacing its client object too.
    static std::recursive_mutex& connection_lock();

    // Exit-time logouts, last registered first. Nothing runs them unless the
    // process ends in order and calls this.
    static void run_exit_logouts();
    static std::size_t exit_logout_count();

    // --- reply slots -------------------------------------------------------
    // Not named slots(): that word is a Qt macro.
    ReplySlots& reply_slots() override { return ReplySlots::shared(); }
    ClientAnswers& answers() override { return m_answers; } // under slots().mutex()
    std::unique_lock<std::mutex> lock_slots() { return std::unique_lock<std::mutex>(reply_slots().mutex()); }
    TimeSync& timesync() override { return reply_slots().timesync(); }
    Profile& profile() { return reply_slots().profile(); }
    // The order map every client shares (under the lock).
    std::map<std::string, Json>& buy_multi_option() override { return reply_slots().buy_multi_option; }

    // --- what the channels and the receive side need -----------------------
    std::optional<std::int64_t> balance_id() const override;
    std::optional<std::int64_t> active_id_of(const std::string& asset) const override;
    // Takes the slot lock itself: never call it while holding that lock.
    bool holds_answer(channels::AwaitedSlot slot, const Json& request_id) const override;
    channels::ChannelApi& channel_api() override { return *this; }

    // --- request factory: HTTP resources ----------------------------------
    http::Logout logout() { return http::Logout(*this); }
    http::Login login() { return http::Login(*this); }
    http::Login2FA login_2fa() { return http::Login2FA(*this); }
    http::SMS_Sender send_sms_code() { return http::SMS_Sender(*this); }
    http::Verify verify_2fa() { return http::Verify(*this); }
    http::Loginv2 loginv2() { return http::Loginv2(*this); }
    http::Auth auth() { return http::Auth(*this); }
    http::Appinit appinit() { return http::Appinit(*this); }
    http::Token token() { return http::Token(*this); }
    http::Changebalance changebalance() { return http::Changebalance(*this); }
    http::Events events() { return http::Events(*this); }
    http::Billing billing() { return http::Billing(*this); }
    http::Buyback buyback() { return http::Buyback(*this); }
    http::Getprofile getprofile() { return http::Getprofile(*this); }

    // --- request factory: WebSocket channels (include the channel's header to call it)
    channels::Get_Balances get_balances();
    channels::Get_instruments get_instruments();
    channels::GetFinancialInformation get_financial_information();
    channels::Ssid ssid();
    channels::Subscribe_live_deal Subscribe_Live_Deal();
    channels::Unscribe_live_deal Unscribe_Live_Deal();
    channels::Traders_mood_subscribe subscribe_Traders_mood();
    channels::Traders_mood_unsubscribe unsubscribe_Traders_mood();
    channels::Technical_indicators get_Technical_indicators();
    channels::Subscribe subscribe();
    channels::Subscribe_candles subscribe_all_size();
    channels::Unsubscribe unsubscribe();
    channels::Unsubscribe_candles unsubscribe_all_size();
    channels::CreateAlert create_alert();
    channels::UpdateAlert update_alert();
    channels::DeleteAlert delete_alert();
    channels::Subscribe_top_assets_updated Subscribe_Top_Assets_Updated();
    channels::Unsubscribe_top_assets_updated Unsubscribe_Top_Assets_Updated();
    channels::Subscribe_commission_changed Subscribe_Commission_Changed();
    channels::Unsubscribe_commission_changed Unsubscribe_Commission_Changed();
    channels::SetActives setactives();
    channels::Leader_Board Get_Leader_Board();
    channels::GetCandles getcandles();
    channels::Game_betinfo get_betinfo();
    channels::Get_options get_options();
    channels::Get_options_v2 get_options_v2();
    channels::Buyv3 buyv3();
    channels::Buyv3_by_raw_expired buyv3_by_raw_expired();
    channels::Buyv2 buy();
    channels::Sell_Option sell_option();
    channels::Sell_Digital_Option sell_digital_option();
    channels::Strike_list get_strike_list();
    channels::Subscribe_Instrument_Quites_Generated subscribe_instrument_quites_generated();
    channels::Unsubscribe_Instrument_Quites_Generated unsubscribe_instrument_quites_generated();
    channels::Digital_options_place_digital_option place_digital_option();
    channels::Digital_options_close_position close_digital_option();
    channels::Buy_place_order_temp buy_order();
    channels::Change_Tpsl change_order();
    channels::ChangeAutoMarginCall change_auto_margin_call();
    channels::Get_order get_order();
    channels::GetDeferredOrders get_pending();
    channels::Get_positions get_positions();
    channels::Get_position get_position();
    channels::Get_digital_position get_digital_position();
    channels::Get_position_history get_position_history();
    channels::Get_position_history_v2 get_position_history_v2();
    channels::Get_available_leverages get_available_leverages();
    channels::Cancel_order cancel_order();
    channels::Close_position close_position();
    channels::Get_overnight_fee get_overnight_fee();
    channels::Heartbeat heartbeat();
    channels::Get_user_profile_client Get_User_Profile_Client();
    channels::Request_leaderboard_userinfo_deals_client Request_Leaderboard_Userinfo_Deals_Client();
    channels::Get_users_availability Get_Users_Availability();

    // --- message builders --------------------------------------------------
    void reset_training_balance();
    // Throws std::invalid_argument for any other `name` (nothing sent).
    void portfolio(const std::string& Main_Name, const std::string& name, const Json& instrument_type,
        const Json& user_balance_id = Json(""), const Json& limit = 1, const Json& offset = 0,
        const Json& request_id = Json(""));
    void set_user_settings(const Json& balanceId, const Json& request_id = Json(""));
    void subscribe_position_changed(const std::string& name, const Json& instrument_type, const Json& request_id);
    void setOptions(const Json& request_id, const Json& sendResults);
    void get_api_option_init_all();
    void get_api_option_init_all_v2();
    void get_digital_underlying();

private:
    enum class SsidAnswer { accepted, refused, no_answer };

    // Sent with the login request only, never written anywhere; wiped when its last holder goes.
    const std::shared_ptr<const SecretText> m_password;
    std::shared_ptr<HttpSession> m_session; // shared with the exit-time logouts
    std::unique_ptr<WebsocketClient> m_websocketClient;
    // Replaced by a connect while other threads ask whether it is alive or
    // send on it: they take their own reference under the lock (a leaf), and
    // a connection replaced or dropped is let go after it (replace_websocket).
    mutable std::mutex m_wssMutex;
    std::shared_ptr<WssConnection> m_wss;
    ClientAnswers m_answers;
    std::string m_loginFailure; // why the last get_ssid() had no answer

    SsidAnswer authenticate();
    StatusPair refuse_and_close(std::optional<std::string> reason);
    void close_quietly();
    std::shared_ptr<WssConnection> current_websocket() const; // null before the first start
    // Puts `next` in place under the lock and returns the connection it
    // replaced, for the caller to let go after the lock: a connection's
    // destructor closes it and may wait for its threads.
    std::shared_ptr<WssConnection> replace_websocket(std::shared_ptr<WssConnection> next);
    void register_exit_logout();
    // nullopt once the clock is known, else why it never will be.
    std::optional<std::string> wait_for_clock();
};

} // namespace robo::brokerapi
