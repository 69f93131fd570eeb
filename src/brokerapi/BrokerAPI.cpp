#include "brokerapi/BrokerAPI.h"

#include "brokerapi/Constants.h"
#include "brokerapi/FrameText.h"
#include "brokerapi/GlobalValue.h"
#include "brokerapi/WssConnection.h"
#include "brokerapi/ws/WebsocketClient.h"
#include "brokerapi/ws/channels/PyConvert.h"
#include "brokerapi/ws/channels/SessionRequests.h"
#include "brokerapi/ws/objects/Profile.h"
#include "brokerapi/ws/objects/TimeSync.h"
#include "util/MomentGate.h"
#include "util/WakeSignal.h"

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace robo::brokerapi {

namespace {

constexpr const char* kCaFile = "cacert.pem";
// Every state these waits read is rung by the receive side when it changes;
// the steps only bound the time between two looks when nothing rings.
constexpr auto kPollStep = std::chrono::milliseconds(250);
constexpr auto kClockPollStep = std::chrono::milliseconds(200);

std::string pick_host(const std::string& host, const BrokerHosts& hosts)
{
    return host.empty() ? hosts.broker : host;
}

BrokerHosts with_broker(BrokerHosts hosts, const std::string& host)
{
    hosts.broker = pick_host(host, hosts);
    return hosts;
}

// Looks at `done` whenever the receive side rings, and at least every `step`,
// until it holds or `bound` runs out.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound, std::chrono::milliseconds step)
{
    return WakeSignal::arrivals().wait_for(
        [&] {
            try {
                return done();
            } catch (...) {
                return false; // a read that fails is tried again at the next look
            }
        },
        bound, step);
}

// Why the current connection can no longer answer, once it has ended.
std::optional<std::string> connection_lost()
{
    const auto& global = GlobalValue::instance();
    if (global.check_websocket_if_error())
        return global.websocket_error_reason().value_or("Websocket connection closed.");
    if (global.check_websocket_if_connect() == 0)
        return std::string("Websocket connection closed.");
    return std::nullopt;
}

// `required`: a reply without the member is malformed (the SMS step); the
// verification reply may lack it, which the caller reports as (false, none).
std::optional<std::string> json_token(const HttpResponse& response, bool required)
{
    Json body = response.json();
    if (!body.is_object())
        throw std::runtime_error("the two-factor reply is not a JSON object");
    auto found = body.find("token");
    if (found == body.end() && required)
        throw std::runtime_error("the two-factor reply carries no token");
    if (found == body.end() || found->is_null())
        return std::nullopt;
    return found->is_string() ? found->get<std::string>() : found->dump();
}

struct ExitLogouts
{
    std::mutex mutex;
    std::vector<std::function<void()>> actions;
};

ExitLogouts& exit_logouts()
{
    static ExitLogouts logouts;
    return logouts;
}

} // namespace

BrokerAPI::BrokerAPI(std::string host_, std::string username_, std::string password, BrokerHosts hosts_)
    : BrokerAPI(std::move(host_), std::move(username_), std::make_shared<const SecretText>(std::move(password)),
        std::move(hosts_))
{
}

BrokerAPI::BrokerAPI(
    std::string host_, std::string username_, std::shared_ptr<const SecretText> password, BrokerHosts hosts_)
    : https_url("https://" + pick_host(host_, hosts_) + "/api")
    , wss_url("wss://" + pick_host(host_, hosts_) + "/echo/websocket")
    , host(pick_host(host_, hosts_))
    , hosts(with_broker(std::move(hosts_), host_))
    , username(std::move(username_))
    , m_password(std::move(password))
    , m_session(
          std::make_shared<HttpSession>(std::vector<std::string> { hosts.broker, hosts.auth, hosts.event }, kCaFile))
{
}

BrokerAPI::~BrokerAPI()
{
    close_quietly();
    // Its callbacks point at the receive side: end it first, once the lock is
    // let go, since a connection's destructor may wait for its threads.
    std::shared_ptr<WssConnection> last = replace_websocket(nullptr);
    last.reset();
    m_websocketClient.reset();
}

// --- sending ---------------------------------------------------------------

std::string BrokerAPI::prepare_http_url(const http::Resource& resource) const
{
    return https_url + "/" + resource.url();
}

HttpResponse BrokerAPI::send_http_request(const http::Resource& resource, const std::string& method,
    const HttpBody& data, const FormFields& params, const HeaderList& headers)
{
    if (host.empty())
        throw TransportError(hosts.why_empty("the broker host is not configured (corretora in Servidores.ini)"));
    HttpResponse response = m_session->request(method, prepare_http_url(resource), data, params, headers);
    if (response.status >= 400 && response.status <= 599)
        throw HttpError(response.status);
    return response;
}

HttpResponse BrokerAPI::send_http_request_v2(const std::string& url, const std::string& method, const HttpBody& data,
    const FormFields& params, const HeaderList& headers)
{
    if (url.rfind("https:///", 0) == 0)
        throw TransportError(hosts.why_empty("the host of " + url + " is not configured (Servidores.ini)"));
    return m_session->request(method, url, data, params, headers);
}

std::shared_ptr<WssConnection> BrokerAPI::current_websocket() const
{
    std::lock_guard lock(m_wssMutex);
    return m_wss;
}

std::shared_ptr<WssConnection> BrokerAPI::replace_websocket(std::shared_ptr<WssConnection> next)
{
    std::lock_guard lock(m_wssMutex);
    m_wss.swap(next);
    return next;
}

std::shared_ptr<WssConnection> BrokerAPI::websocket() const
{
    auto connection = current_websocket();
    if (!connection)
        throw std::logic_error("no WebSocket connection was opened");
    return connection;
}

void BrokerAPI::send_websocket_request(const std::string& name, const Json& msg, const Json& request_id, bool)
{
    // The connection's one writer sends queued frames whole and in order, so
    // senders never take turns: each hands its frame over and waits for its
    // own write only; on the receive thread (an answer sent while a frame is
    // handled) it is only queued.
    std::string text = broker_frame_text(name, msg, request_id);
    MomentGate* gate = MomentGate::current();
    if (gate == nullptr) {
        const auto connection = websocket();
        connection->wait_written(connection->queue_text(std::move(text)), timeouts.send);
        return;
    }
    // An order due at a moment is queued at it, by whichever thread of that
    // moment's orders wakes first; the write is then waited for as usual.
    if (const auto current = current_websocket())
        current->expect_frames_at(gate->moment());
    std::shared_ptr<WssConnection> connection;
    std::optional<WssConnection::QueuedFrame> frame;
    std::exception_ptr failure;
    gate->pass([&]() noexcept {
        try {
            connection = websocket();
            frame = connection->queue_text(std::move(text));
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    connection->wait_written(*frame, timeouts.send);
}

// --- connection and login --------------------------------------------------

void BrokerAPI::set_session(const std::map<std::string, std::string>& cookies, const HeaderList& headers)
{
    m_session->merge_headers(headers);
    m_session->drop_session_cookies();
    for (const auto& [name, value] : cookies)
        m_session->set_cookie(name, value);
}

StatusPair BrokerAPI::start_websocket()
{
    auto& global = GlobalValue::instance();
    global.reset_connection_flags();
    if (host.empty())
        return StatusPair::failure(
            hosts.why_empty("The broker host is not configured: set corretora in Servidores.ini [SERVIDORES]."));

    std::shared_ptr<WssConnection> previous = replace_websocket(nullptr);
    // A sender may still hold the previous connection for its write: closed
    // here, it refuses the frame, and never calls the receive side replaced below.
    if (previous)
        previous->close();
    previous.reset();
    m_websocketClient = std::make_unique<WebsocketClient>(*this);
    WebsocketClient* receiver = m_websocketClient.get();
    WssCallbacks callbacks {
        [] { WebsocketClient::on_open(); },
        [receiver](const std::string& text) { receiver->on_message(text); },
        [](const std::string& error) { WebsocketClient::on_error(error); },
        [] { WebsocketClient::on_close(); },
    };
    auto connection = std::make_shared<WssConnection>(wss_url, std::move(callbacks), kCaFile);
    previous = replace_websocket(connection);
    previous.reset();
    connection->start();

    std::optional<StatusPair> outcome;
    wait_until(
        [&] {
            if (global.check_websocket_if_error())
                outcome = StatusPair::failure(global.websocket_error_reason());
            else if (global.check_websocket_if_connect() == 0)
                outcome = StatusPair::failure("Websocket connection closed.");
            else if (global.check_websocket_if_connect() == 1)
                outcome = StatusPair::success();
            return outcome.has_value();
        },
        timeouts.open, kPollStep);
    return outcome.value_or(StatusPair::failure("The WebSocket connection did not open in time."));
}

void BrokerAPI::setTokenSMS(const HttpResponse& response)
{
    token_sms = json_token(response, true);
}

void BrokerAPI::setToken2FA(const HttpResponse& response)
{
    token_login2fa = json_token(response, false);
}

std::optional<HttpResponse> BrokerAPI::get_ssid()
{
    m_loginFailure.clear();
    if (hosts.auth.empty()) {
        m_loginFailure = hosts.why_empty(
            "The authentication host is not configured: set autenticacao in Servidores.ini [SERVIDORES].");
        return std::nullopt;
    }
    try {
        if (!token_login2fa)
            return login()(username, m_password->reveal());
        return login_2fa()(username, m_password->reveal(), *token_login2fa);
    } catch (const std::exception& e) {
        m_loginFailure = std::string("The login request got no answer: ") + e.what();
        return std::nullopt;
    }
}

BrokerAPI::SsidAnswer BrokerAPI::authenticate()
{
    auto ssid = GlobalValue::instance().SSID(username);
    {
        auto lock = lock_slots();
        profile().set_msg(std::nullopt);
    }
    try {
        this->ssid()(ssid.value_or(""));
    } catch (const std::exception&) {
        return SsidAnswer::no_answer;
    }
    std::optional<Json> msg;
    // A connection that has ended can bring no answer: stop waiting then.
    wait_until(
        [&] {
            auto lock = lock_slots();
            msg = profile().msg();
            return msg.has_value() || connection_lost().has_value();
        },
        timeouts.ssid, kPollStep);
    if (!msg)
        return SsidAnswer::no_answer;
    return (msg->is_boolean() && !msg->get<bool>()) ? SsidAnswer::refused : SsidAnswer::accepted;
}

bool BrokerAPI::send_ssid()
{
    return authenticate() == SsidAnswer::accepted;
}

StatusPair BrokerAPI::refuse_and_close(std::optional<std::string> reason)
{
    close_quietly();
    return StatusPair::failure(std::move(reason));
}

StatusPair BrokerAPI::connect()
{
    std::lock_guard connection(connection_lock());
    auto& global = GlobalValue::instance();
    global.bind_account(username);
    close_quietly();
    if (auto opened = start_websocket(); !opened.ok)
        return refuse_and_close(opened.reason);

    const bool hadSession = global.SSID(username).has_value();
    if (!hadSession || authenticate() != SsidAnswer::accepted) {
        auto response = get_ssid();
        if (!response)
            return refuse_and_close(m_loginFailure);
        auto cookie = response->cookie("ssid");
        if (!cookie)
            return refuse_and_close(response->body);
        global.set_SSID(username, *cookie);
        register_exit_logout();
        if (hadSession) {
            close_quietly();
            if (auto reopened = start_websocket(); !reopened.ok)
                return refuse_and_close(reopened.reason);
        }
        // A session id the broker refuses right after it issued it cannot
        // make a working connection; no answer at all is left to the clock.
        if (authenticate() == SsidAnswer::refused)
            return refuse_and_close("The broker refused the new session id.");
    }

    m_session->set_cookie("ssid", *global.SSID(username));
    if (auto missing = wait_for_clock())
        return refuse_and_close(std::move(missing));
    return StatusPair::success();
}

std::optional<std::string> BrokerAPI::wait_for_clock()
{
    {
        auto lock = lock_slots();
        timesync().set_server_timestamp(std::nullopt);
    }
    // The bound decides unless the connection ends first: then no "timeSync"
    // can come, and waiting on would only delay the same failure.
    std::optional<std::string> lost;
    const bool known = wait_until(
        [&] {
            {
                auto lock = lock_slots();
                if (timesync().try_server_timestamp().has_value())
                    return true;
            }
            lost = connection_lost();
            return lost.has_value();
        },
        timeouts.clock, kClockPollStep);
    if (lost)
        return lost;
    if (!known)
        return "The broker's clock (timeSync) did not arrive in time.";
    return std::nullopt;
}

StatusPair BrokerAPI::connect2fa(const Json& sms_code)
{
    HttpResponse response = verify_2fa()(sms_code, token_sms ? Json(*token_sms) : Json());
    Json body = response.json();
    if (!body.is_object())
        throw std::runtime_error("the verification reply is not a JSON object");
    if (body.value("code", Json()) != Json("success")) {
        // A refusal without a message is a reply of the wrong shape, not the
        // tokenless success that (false, none) stands for.
        auto message = body.find("message");
        if (message == body.end())
            throw std::runtime_error("the verification refusal carries no message");
        if (message->is_null())
            return StatusPair::failure(std::nullopt);
        return StatusPair::failure(message->is_string() ? message->get<std::string>() : message->dump());
    }
    setToken2FA(response);
    if (!token_login2fa)
        return StatusPair::failure(std::nullopt);
    return StatusPair::success();
}

void BrokerAPI::close()
{
    websocket()->close();
}

void BrokerAPI::close_quietly()
{
    try {
        if (const auto connection = current_websocket())
            connection->close();
    } catch (...) {
        // Nothing to close is as good as closed.
    }
}

bool BrokerAPI::websocket_alive() const
{
    return websocket()->running();
}

std::recursive_mutex& BrokerAPI::connection_lock()
{
    static std::recursive_mutex lock;
    return lock;
}

void BrokerAPI::register_exit_logout()
{
    // The logout keeps this client's HTTP session (and so its "ssid" cookie),
    // not the client object, which may be gone by the time it runs.
    std::string address = http::logout_address(hosts.auth);
    auto& logouts = exit_logouts();
    std::lock_guard lock(logouts.mutex);
    logouts.actions.emplace_back([session = m_session, address] { session->request("POST", address); });
}

void BrokerAPI::run_exit_logouts()
{
    std::vector<std::function<void()>> actions;
    {
        auto& logouts = exit_logouts();
        std::lock_guard lock(logouts.mutex);
        actions.swap(logouts.actions);
    }
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
            // A failed logout does not stop the others.
        }
    }
}

std::size_t BrokerAPI::exit_logout_count()
{
    auto& logouts = exit_logouts();
    std::lock_guard lock(logouts.mutex);
    return logouts.actions.size();
}

// --- reply slots and the channels' needs -----------------------------------

std::optional<std::int64_t> BrokerAPI::balance_id() const
{
    return GlobalValue::instance().balance_id();
}

std::optional<std::int64_t> BrokerAPI::active_id_of(const std::string& asset) const
{
    return active_id(asset);
}

bool BrokerAPI::holds_answer(channels::AwaitedSlot slot, const Json& request_id) const
{
    auto& shared = ReplySlots::shared();
    std::lock_guard lock(shared.mutex());
    return slot == channels::AwaitedSlot::digital_option_placed_id
        ? shared.digital_option_placed_id.contains(request_id)
        : shared.technical_indicators.contains(request_id);
}

} // namespace robo::brokerapi
