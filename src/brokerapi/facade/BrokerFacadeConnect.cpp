/*
 * Creates the broker client, logs it in and hands it to the rest of the facade. connect puts a new
 * BrokerAPI into m_api before login, since the subscriptions made afterwards find the client
 * through client(). m_apiMutex guards the pointer and not the client's work, so a caller that
 * already holds the old client keeps it alive across a reconnect. A two-factor login takes two
 * calls: the first returns "2FA" and keeps the SMS reply in m_respSms, the second brings the code
 * and uses that reply.
 */
#include "brokerapi/facade/BrokerFacade.h"
#include "brokerapi/facade/SlotAsk.h"

#include "brokerapi/BoundedJson.h"
#include "brokerapi/BrokerAPI.h"
#include "brokerapi/Constants.h"
#include "brokerapi/GlobalValue.h"
#include "brokerapi/facade/SlotWait.h"
#include "brokerapi/ws/channels/ChannelApi.h"
#include "brokerapi/ws/objects/TimeSync.h"

#include <algorithm>

namespace robo {

using brokerapi::BrokerAPI;
using brokerapi::GlobalValue;
using brokerapi::Json;

namespace {

const std::vector<std::string>& instrument_types()
{
    static const std::vector<std::string> types { "cfd", "forex", "crypto", "digital-option", "turbo-option",
        "binary-option" };
    return types;
}

// A start operation that meets a send error reconnects; inside connect's own stream
// restart that would close the client connect has just opened, so it is skipped there.
thread_local int t_connectDepth = 0;

// Counts down on every way out of connect, exceptions included; otherwise each later connect on
// this thread would be skipped.
struct ConnectDepth
{
    ConnectDepth() { ++t_connectDepth; }
    ~ConnectDepth() { --t_connectDepth; }
};

// Missing text, unparsable text and JSON that is no object, such as [1], all come back as nullopt,
// so callers need one test.
std::optional<Json> json_object(const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    Json parsed = brokerapi::parse_bounded(*text);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

const std::vector<std::int64_t>& BrokerFacade::candle_sizes()
{
    static const std::vector<std::int64_t> sizes { 1, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400,
        28800, 43200, 86400, 604800, 2592000 };
    return sizes;
}

// Opens no connection: client() throws until connect has stored a client. The default User-Agent
// stays until set_session replaces the whole header map.
BrokerFacade::BrokerFacade(std::string email, std::string password, FacadeTimings timings)
    : m_email(std::move(email))
    , m_password(std::make_shared<const SecretText>(std::move(password)))
    , m_timings(timings)
    , m_sessionHeader { { "User-Agent",
          "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/66.0.3359.139 Safari/537.36" } }
    , m_random(std::random_device {}())
{
}

BrokerFacade::~BrokerFacade()
{
    if (m_respSms) {
        std::fill(m_respSms->begin(), m_respSms->end(), '\0');
    }
}

std::shared_ptr<BrokerAPI> BrokerFacade::client() const
{
    std::lock_guard lock(m_apiMutex);
    if (!m_api) {
        throw FacadeError("the broker facade has not connected yet");
    }
    return m_api;
}

brokerapi::channels::ChannelApi& BrokerFacade::channel(BrokerAPI& api)
{
    return api;
}

std::int64_t BrokerFacade::active_id(const std::string& asset)
{
    // The brokerapi:: prefix is needed: without it the name would find this method and call
    // itself.
    const auto id = brokerapi::active_id(asset);
    if (!id) {
        throw FacadeError("asset not in the asset table: " + asset);
    }
    return *id;
}

// Draws numbers from 0 to upper, both included, until taken reports one as free. At least one must
// be free or the loop does not end, and taken runs with m_randomMutex held, so it must not call
// back into draw_key.
std::string BrokerFacade::draw_key(int upper, const std::function<bool(const std::string&)>& taken)
{
    std::lock_guard lock(m_randomMutex);
    std::uniform_int_distribution<int> pick(0, upper);
    for (;;) {
        std::string key = std::to_string(pick(m_random));
        if (!taken(key)) {
            return key;
        }
    }
}

void BrokerFacade::set_session(const HeaderMap& header, const CookieMap& cookie)
{
    // Taking the connection lock first, as connect does, keeps header and cookie from changing
    // while a connection is being made; new values count from the next connect.
    std::lock_guard connection(BrokerAPI::connection_lock());
    std::lock_guard lock(m_sessionMutex);
    m_sessionHeader = header;
    m_sessionCookie = cookie;
}

FacadeStatus BrokerFacade::connect(const std::optional<std::string>& sms_code)
{
    // Tested before the lock and the client swap, so a nested call returns without touching
    // either.
    if (t_connectDepth > 0) {
        return { false, "reconnect skipped inside connect" };
    }
    std::lock_guard connection(BrokerAPI::connection_lock());
    ConnectDepth depth;

    std::shared_ptr<BrokerAPI> old;
    {
        std::lock_guard lock(m_apiMutex);
        old = m_api;
    }
    if (old) {
        try {
            // Closed without m_apiMutex held, so other threads can still call client() while the
            // close takes its time.
            old->close();
        } catch (const std::exception&) {
            // A client whose socket never opened cannot be closed; the new one starts anyway.
        }
    }
    auto api = std::make_shared<BrokerAPI>("", m_email, m_password);
    {
        std::lock_guard lock(m_apiMutex);
        m_api = api;
        m_digitalLiveDealCb = nullptr;
        m_binaryLiveDealCb = nullptr;
    }

    if (sms_code) {
        if (!m_respSms) {
            throw FacadeError("a two-factor code was given but no SMS was requested");
        }
        // The stored SMS reply is passed on as an HTTP response with status 200. If the code is
        // rejected, the return below leaves m_respSms in place, so the caller can try another
        // code.
        api->setTokenSMS(brokerapi::HttpResponse { 200, {}, {}, *m_respSms });
        const auto verified = api->connect2fa(Json(*sms_code));
        if (!verified.ok) {
            return { false, verified.reason };
        }
        // The SMS token has served its purpose; keeping it would only keep a secret around.
        std::fill(m_respSms->begin(), m_respSms->end(), '\0');
        m_respSms.reset();
    }

    {
        std::lock_guard lock(m_sessionMutex);
        brokerapi::HeaderList headers(m_sessionHeader.begin(), m_sessionHeader.end());
        api->set_session(std::map<std::string, std::string>(m_sessionCookie.begin(), m_sessionCookie.end()), headers);
    }

    const auto login = api->connect();
    if (login.ok) {
        re_subscribe_stream();
        auto& flags = GlobalValue::instance();
        // The position subscription below needs the balance id, so it has to wait until the id is
        // known.
        if (!await_answer([&] { return flags.balance_id().has_value(); }, m_timings.balance_id, m_timings.recheck)) {
            return { false, "the broker named no balance after login" };
        }
        position_change_all("subscribeMessage", Json(*flags.balance_id()));
        order_changed_all("subscribeMessage");
        api->setOptions(Json(1), Json(true));
        return { true, std::nullopt };
    }

    // A refused login may carry JSON in its reason: code "verify" starts the SMS step, other codes
    // hand the reason back, and a reason without a code throws.
    const auto reply = json_object(login.reason);
    if (!reply || !reply->contains("code")) {
        throw FacadeError("connection failed: " + login.reason.value_or("no reason given"));
    }
    if ((*reply)["code"] == "verify") {
        if (!reply->contains("token")) {
            throw FacadeError("two-factor login reply without a token");
        }
        const auto sms = api->send_sms_code()((*reply)["token"]);
        const auto body = json_object(sms.body);
        if (!body || !body->contains("code") || !body->contains("message")) {
            throw FacadeError("unreadable answer to the SMS request");
        }
        if ((*body)["code"] != "success") {
            const Json& message = (*body)["message"];
            return { false, message.is_string() ? message.get<std::string>() : message.dump() };
        }
        m_respSms = sms.body;
        return { false, "2FA" };
    }
    return { false, login.reason };
}

bool BrokerFacade::check_connect()
{
    // Only a flag of exactly 0 settles the matter here; an unset flag goes on to the socket test
    // below.
    if (GlobalValue::instance().check_websocket_if_connect() == std::optional<int>(0)) {
        return false;
    }
    // The flag is set by the receive thread once it has seen the close; the socket
    // itself knows first. A caller told "connected" right after a drop would ask the
    // dead connection and take its silence for the broker's.
    std::shared_ptr<BrokerAPI> api;
    {
        std::lock_guard lock(m_apiMutex);
        api = m_api;
    }
    return !api || !connection_ended(*api);
}

double BrokerFacade::get_server_timestamp()
{
    return client()->timesync().server_timestamp();
}

// Unlike get_server_timestamp, this gives nullopt instead of throwing when there is no client yet.
std::optional<double> BrokerFacade::known_server_timestamp()
{
    std::shared_ptr<BrokerAPI> api;
    {
        std::lock_guard lock(m_apiMutex);
        api = m_api;
    }
    return api ? api->timesync().try_server_timestamp() : std::nullopt;
}

void BrokerFacade::position_change_all(const std::string& Main_Name, const FacadeJson& user_balance_id)
{
    auto api = client();
    for (const auto& type : instrument_types()) {
        api->portfolio(Main_Name, "portfolio.position-changed", Json(type), user_balance_id);
    }
}

void BrokerFacade::order_changed_all(const std::string& Main_Name)
{
    auto api = client();
    for (const auto& type : instrument_types()) {
        api->portfolio(Main_Name, "portfolio.order-changed", Json(type));
    }
}

} // namespace robo
