/*
 * Answers the JSON account endpoints that a client calls once it is logged in over HTTP. Each
 * route registered here is wrapped by authenticated, which looks the ssid cookie up in the
 * broker's AccountBook and replies 401 before the inner handler runs if no session matches.
 * Handlers receive a copy of the account, so a change has to go back through the book, as
 * changebalance does with the account's email.
 */
#include "brokersim/DefaultHandlers.h"
#include "brokersim/RandomToken.h"
#include "brokersim/SimBroker.h"

#include "util/Numbers.h"

namespace robo::sim {

namespace {

HttpReply failure(int status, const std::string& message)
{
    return make_reply(status, nlohmann::json { { "isSuccessful", false }, { "message", message } }.dump());
}

HttpReply success(const nlohmann::json& result)
{
    // On success message is an empty array, while failure sends it as a text, so its JSON type
    // depends on isSuccessful.
    return make_reply(200,
        nlohmann::json { { "isSuccessful", true }, { "message", nlohmann::json::array() }, { "result", result } }
            .dump());
}

// Every account resource needs the session cookie of an HTTP login.
template <typename Handler> SimBroker::HttpHandler authenticated(SimBroker& broker, Handler handler)
{
    // The broker is held by reference and must outlive the route; the handler is copied into the
    // closure.
    return [&broker, handler](const HttpRequest& request) {
        const auto account = broker.accounts().by_session(request.cookie("ssid"));
        if (!account)
            return failure(401, "Unauthorized.");
        return handler(*account, request);
    };
}

// A missing field and one that parse_whole rejects both give nothing, so callers answer them
// alike.
std::optional<std::int64_t> form_id(const HttpRequest& request, const std::string& field)
{
    const auto form = request.form();
    const auto it = form.find(field);
    if (it == form.end())
        return std::nullopt;
    const auto value = parse_whole(it->second);
    if (!value)
        return std::nullopt;
    return *value;
}

} // namespace

void register_account_routes(SimBroker& broker)
{
    broker.add_http_route("GET", "/api/appinit", authenticated(broker, [](const SimAccount& a, const HttpRequest&) {
        return success({ { "user", a.profile() } });
    }));
    broker.add_http_route("GET", "/api/getprofile",
        authenticated(broker, [](const SimAccount& a, const HttpRequest&) { return success(a.profile()); }));
    broker.add_http_route("GET", "/api/auth/token", authenticated(broker, [](const SimAccount&, const HttpRequest&) {
        return success({ { "token", random_hex(16) } });
    }));
    broker.add_http_route(
        "POST", "/api/billing/buyback", authenticated(broker, [](const SimAccount&, const HttpRequest& r) {
            const auto optionId = form_id(r, "option_id");
            if (!optionId)
                return failure(400, "option_id must be a whole number.");
            return success({ { "option_id", *optionId } });
        }));
    broker.add_http_route("POST", "/api/profile/changebalance",
        authenticated(broker, [&broker](const SimAccount& a, const HttpRequest& r) {
            const auto balanceId = form_id(r, "balance_id");
            // The id is dereferenced only after the first test has shown that it is set.
            if (!balanceId || !broker.accounts().select_balance(a.email, *balanceId))
                return failure(400, "Unknown balance.");
            return success({ { "balance_id", *balanceId } });
        }));
}

} // namespace robo::sim
