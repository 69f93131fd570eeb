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

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace robo::brokerapi {

class WebsocketClient;
class WssConnection;

// Bounds of the client's waits.
struct BrokerTimeouts
{
    std::chrono::milliseconds open{15000};   // WebSocket opening
    std::chrono::milliseconds ssid{15000};   // "profile" answer to "ssid"
    std::chrono::milliseconds clock{15000};  // first "timeSync" after the reset
    std::chrono::milliseconds send{10000};   // a sender's wait for the send exclusion
};

// The broker client: one object per connection attempt, with its HTTP session
// and at most one WebSocket connection and receive thread at a time.
class BrokerAPI final : public channels::ChannelApi, public WebsocketClientHost
{
public:
    // `hosts.broker` replaces `host` when `host` is empty. Opens nothing.
    BrokerAPI(std::string host, std::string username, std::string password,
              BrokerHosts hosts = BrokerHosts::from_settings());
    ~BrokerAPI();
    BrokerAPI(const BrokerAPI&) = delete;
    BrokerAPI& operator=(const BrokerAPI&) = delete;

    const std::string https_url;   // "https://{host}/api"
    const std::string wss_url;     // "wss://{host}/echo/websocket"
    const std::string host;        // broker host
    const BrokerHosts hosts;
    const std::string username;
    std::optional<std::string> token_login2fa;
    std::optional<std::string> token_sms;

    BrokerTimeouts timeouts;

    HttpSession& session() { return *m_session; }

    // --- sending -----------------------------------------------------------
    std::string prepare_http_url(const http::Resource& resource) const;
    // Throws HttpError on 400..599 and TransportError without an answer.
    HttpResponse send_http_request(const http::Resource& resource, const std::string& method,
                                   const HttpBody& data = {}, const FormFields& params = {},
                                   const HeaderList& headers = {});
    // Throws TransportError only; any status comes back as a response.
    HttpResponse send_http_request_v2(const std::string& url, const std::string& method,
                                      const HttpBody& data = {}, const FormFields& params = {},
                                      const HeaderList& headers = {});

    // The current connection object; throws std::logic_error before the first opening.
    WssConnection& websocket();
    WebsocketClient* websocket_client() { return m_websocketClient.get(); }

    // One broker frame under the send exclusion. Throws std::runtime_error when
    // the wait for the exclusion runs out (nothing written) or the write fails;
    // both markers are clear again either way.
    void send_websocket_request(const std::string& name, const Json& msg, const Json& request_id = Json(""),
                                bool no_force_send = true) override;

    // --- connection and login ----------------------------------------------
    void set_session(const std::map<std::string, std::string>& cookies, const HeaderList& headers);
    StatusPair start_websocket();
    void setTokenSMS(const HttpResponse& response);   // throws when the body is no JSON object with "token"
    void setToken2FA(const HttpResponse& response);
    std::optional<HttpResponse> get_ssid();
    bool send_ssid();
    StatusPair connect();
    StatusPair connect2fa(const Json& sms_code);
    void close();                                      // throws std::logic_error if never opened
    bool websocket_alive() const;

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
    // This client's own order map once it has one, else the shared one (under the lock).
    std::map<std::string, Json>& buy_multi_option() override;
    void give_own_buy_multi_option();                     // under the lock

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

    const std::string m_password; // sent with the login request only, never written anywhere
    std::shared_ptr<HttpSession> m_session; // shared with the exit-time logouts
    std::unique_ptr<WebsocketClient> m_websocketClient;
    std::unique_ptr<WssConnection> m_wss;
    ClientAnswers m_answers;
    std::string m_loginFailure; // why the last get_ssid() had no answer

    SsidAnswer authenticate();
    StatusPair refuse_and_close(std::optional<std::string> reason);
    void close_quietly();
    void register_exit_logout();
    bool wait_for_clock();
};

} // namespace robo::brokerapi
