/*
 * Handles login, the two-factor steps, logout and the events endpoint. An account without a second
 * factor gets its ssid cookie from a single login call. With one, the first login returns a login
 * token, a two-factor call with a method trades it for an SMS token, another with the code trades
 * that for a verified token, and a second login carrying it opens the session. Tokens and sessions
 * live in the broker's AccountBook, so these functions keep no state between requests.
 */
#include "brokersim/DefaultHandlers.h"
#include "brokersim/SimBroker.h"

#include <string_view>

namespace robo::sim {

namespace {

// The broker's refusal text; the robot compares whole bodies, so it must stay byte-exact.
constexpr const char* kInvalidCredentials
    = R"({"code":"invalid_credentials","message":"You entered the wrong credentials. Please check that the login/password is correct."})";

bool has_content_type(const HttpRequest& request, std::string_view type)
{
    // Matching only the start lets parameters follow the type, as in "application/json;
    // charset=utf-8". The comparison is case-sensitive.
    return request.header("content-type").rfind(type, 0) == 0;
}

HttpReply refusal(int status, const std::string& code, const std::string& message)
{
    return make_reply(status, nlohmann::json { { "code", code }, { "message", message } }.dump());
}

HttpReply login(SimBroker& broker, const HttpRequest& request)
{
    if (!has_content_type(request, "application/x-www-form-urlencoded"))
        return refusal(400, "invalid_request", "Expected a form body.");
    const auto form = request.form();
    const auto identifier = form.find("identifier");
    const auto password = form.find("password");
    if (identifier == form.end() || password == form.end())
        return refusal(400, "validation_error", "identifier and password are required.");
    AccountBook& accounts = broker.accounts();
    if (!accounts.check_password(identifier->second, password->second))
        return make_reply(401, kInvalidCredentials);
    const auto account = accounts.find(identifier->second);
    // The password has been checked by now on either login, so the second one must repeat it: the
    // verified token adds to the credentials and does not replace them.
    if (account->two_factor) {
        const auto token = form.find("token");
        // A right password without a token is a normal step, hence status 200 with the code
        // "verify", but no cookie is set yet.
        if (token == form.end())
            return make_reply(200,
                nlohmann::json { { "code", "verify" }, { "token", accounts.issue_login_token(account->email) } }
                    .dump());
        if (!accounts.accepts_verified_token(account->email, token->second))
            return refusal(401, "invalid_token", "The token is invalid or has expired.");
    }
    HttpReply reply = make_reply(200, R"({"code":"success"})");
    // The session is opened after the last check, so a refused login leaves none behind.
    reply.headers.emplace_back(
        "Set-Cookie", "ssid=" + accounts.open_session(account->email) + "; Path=/; Secure; HttpOnly");
    return reply;
}

// One endpoint serves two steps: a body with a "method" key asks for an SMS code, one without it
// submits the code.
HttpReply two_factor(SimBroker& broker, const HttpRequest& request)
{
    if (!has_content_type(request, "application/json"))
        return refusal(400, "invalid_request", "Expected a JSON body.");
    // The false argument turns exceptions off, so malformed JSON comes back as a discarded value,
    // which the next check refuses.
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return refusal(400, "invalid_request", "Expected a JSON object.");
    // Gives a pointer into body, or null when the key is absent or its value is not a text.
    // contains has to come first, because operator[] on a const json must not be used with a
    // missing key.
    const auto text = [&](const char* key) -> const std::string* {
        return body.contains(key) && body[key].is_string() ? body[key].get_ptr<const std::string*>() : nullptr;
    };
    AccountBook& accounts = broker.accounts();
    // The key's presence alone picks this branch, so a method that is not a text is refused as
    // invalid_method and never taken for a code submission.
    if (body.contains("method")) {
        const std::string* method = text("method");
        if (method == nullptr || *method != "sms")
            return refusal(400, "invalid_method", "Unknown verification method.");
        const std::string* token = text("token");
        // An absent token and one that send_sms turns down both leave smsToken empty and get the
        // same reply.
        const auto smsToken = token != nullptr ? accounts.send_sms(*token) : std::nullopt;
        if (!smsToken)
            return refusal(400, "invalid_token", "The token is invalid or has expired.");
        return make_reply(200,
            nlohmann::json { { "code", "success" }, { "message", "The code was sent by SMS." }, { "token", *smsToken } }
                .dump());
    }
    const std::string* code = text("code");
    const std::string* token = text("token");
    if (code == nullptr)
        return refusal(400, "validation_error", "code must be a text.");
    if (token == nullptr)
        return refusal(400, "invalid_token", "The token is invalid or has expired.");
    const VerifyOutcome outcome = accounts.verify(*code, *token);
    if (!outcome.token)
        return refusal(400, outcome.code, outcome.message);
    return make_reply(200, nlohmann::json { { "code", "success" }, { "token", *outcome.token } }.dump());
}

HttpReply logout(SimBroker& broker, const HttpRequest& request)
{
    const std::string ssid = request.cookie("ssid");
    if (ssid.empty() || !broker.accounts().by_session(ssid))
        return refusal(401, "unauthorized", "Not logged in.");
    broker.accounts().close_session(ssid);
    return make_reply(200, R"({"code":"success"})");
}

} // namespace

void register_auth_routes(SimBroker& broker)
{
    broker.add_http_route("POST", "/api/v2/login", [&broker](const HttpRequest& r) { return login(broker, r); });
    broker.add_http_route(
        "POST", "/api/v2/verify/2fa", [&broker](const HttpRequest& r) { return two_factor(broker, r); });
    broker.add_http_route("POST", "/api/v1.0/logout", [&broker](const HttpRequest& r) { return logout(broker, r); });
    for (const char* method : { "GET", "POST" })
        broker.add_http_route(
            method, "/api/v1/events", [](const HttpRequest&) { return make_reply(200, R"({"code":"success"})"); });
}

} // namespace robo::sim
