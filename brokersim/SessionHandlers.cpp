/*
 * Answers the frames that open a session, change subscriptions, reset the practice balance and ask
 * for market lists. A valid "ssid" stores the account's email on the connection, and the balance
 * reset later reads it from there. Answers carry the request id of the frame they belong to, so a
 * client can match them.
 */
#include "brokersim/DefaultHandlers.h"
#include "brokersim/LargeFrames.h"
#include "brokersim/SimBroker.h"

namespace robo::sim {

namespace {

// Refers into `frame`, or to a shared null when the id is absent, so the frame must outlive the
// result. A request without an id is answered with a null one.
const nlohmann::json& request_id(const nlohmann::json& frame)
{
    static const nlohmann::json none;
    return frame.contains("request_id") ? frame["request_id"] : none;
}

// A const json's operator[] must not meet a missing key, and clients may omit "msg".
const nlohmann::json& msg_of(const nlohmann::json& frame)
{
    static const nlohmann::json none;
    return frame.contains("msg") ? frame["msg"] : none;
}

// Only a session id handed out by this broker's own HTTP login opens the account.
void on_ssid(SimBroker& broker, SimConnection& conn, const nlohmann::json& frame)
{
    const auto& msg = msg_of(frame);
    std::optional<SimAccount> account;
    if (msg.is_string() && !broker.scenario().refuse_ssid.load())
        account = broker.accounts().by_session(msg.get<std::string>());
    // Empty for a "msg" that is not a string, for a refusal set by the scenario and for an unknown
    // session alike; the connection stays open and keeps its email as it was.
    if (!account) {
        SimBroker::reply(conn, "profile", false, request_id(frame));
        return;
    }
    conn.set_account_email(account->email);
    SimBroker::reply(conn, "profile", account->profile(), request_id(frame));
    // Reached after a successful login only, so refused ones use up no count. Closing returns
    // first, which leaves the oversize count for a later login.
    if (take_countdown(broker.scenario().close_after_session)) {
        conn.close();
        return;
    }
    if (take_countdown(broker.scenario().oversize_after_session))
        conn.send_text(LargeFrames::frame("large-frame", std::size_t { 5 } << 20));
}

void on_reset_training_balance(SimBroker& broker, SimConnection& conn, const nlohmann::json& frame)
{
    // Without an earlier "ssid" there is no email: && then skips the reset and the answer says
    // false.
    const auto email = conn.account_email();
    const bool done = email && broker.accounts().reset_practice_balance(*email);
    SimBroker::reply(conn, "training-balance-reset", { { "isSuccessful", done } }, request_id(frame));
}

} // namespace

void register_session_handlers(SimBroker& broker)
{
    broker.add_ws_handler("ssid", [&broker](SimConnection& c, const nlohmann::json& f) { on_ssid(broker, c, f); });
    // Subscriptions are only remembered: streams that need them look them up on the connection.
    broker.add_ws_handler("subscribeMessage", [](SimConnection& c, const nlohmann::json& f) {
        if (msg_of(f).is_object())
            c.add_subscription(msg_of(f));
    });
    broker.add_ws_handler("unsubscribeMessage", [](SimConnection& c, const nlohmann::json& f) {
        if (msg_of(f).is_object())
            c.remove_subscription(msg_of(f));
    });
    broker.add_ws_handler("sendMessage/reset-training-balance",
        [&broker](SimConnection& c, const nlohmann::json& f) { on_reset_training_balance(broker, c, f); });
    broker.add_ws_handler("api_option_init_all", [&broker](SimConnection& c, const nlohmann::json& f) {
        SimBroker::reply(c, "api_option_init_all_result", broker.market().init_all_result(), request_id(f));
    });
    broker.add_ws_handler("sendMessage/get-initialization-data", [&broker](SimConnection& c, const nlohmann::json& f) {
        SimBroker::reply(c, "initialization-data", broker.market().initialization_data(), request_id(f));
    });
    broker.add_ws_handler("sendMessage/get-underlying-list", [&broker](SimConnection& c, const nlohmann::json& f) {
        // Milliseconds become seconds with their fraction kept: 1500 gives 1.5.
        SimBroker::reply(c, "underlying-list",
            broker.market().underlying_list(static_cast<double>(broker.server_time_ms()) / 1000.0), request_id(f));
    });
}

} // namespace robo::sim
