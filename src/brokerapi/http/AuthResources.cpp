/*
 * Builds and sends the login, two-factor, logout and event requests to absolute https addresses on
 * the client's auth and event hosts, past the REST base that the account resources use. The login
 * requests send a form that is overwritten after use, while the two-factor requests send JSON text
 * with a fixed set of headers. SMS_Sender and Verify post to the same address and differ by body:
 * the first asks for a code by SMS, the second hands the code back with a token.
 */
#include "brokerapi/http/AuthResources.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/ws/channels/PyConvert.h"

namespace robo::brokerapi::http {

namespace {

// A login form: the request body is built from these copies of the password,
// and they are overwritten as soon as the request is done.
struct WipedFields
{
    HttpBody fields;

    // Each field is built in its place: no temporary copy is left behind.
    WipedFields(const std::string& username, const std::string& password)
    {
        auto& form = fields.emplace<FormFields>();
        // Room for identifier, password and the optional token. Growing the list later would move
        // the strings, and a short password held inside the string object could stay behind in the
        // freed block.
        form.reserve(3);
        form.emplace_back("identifier", username);
        form.emplace_back("password", password);
    }
    void add(const char* name, const std::string& value) { std::get<FormFields>(fields).emplace_back(name, value); }

    WipedFields(const WipedFields&) = delete;
    WipedFields& operator=(const WipedFields&) = delete;
    // Runs when the request returns and when it throws alike. The constructor put FormFields into
    // the body, so std::get finds it here; holding another alternative would throw out of the
    // destructor and end the program.
    ~WipedFields()
    {
        for (auto& field : std::get<FormFields>(fields))
            wipe_text(field.second);
    }
};

std::string login_address(const BrokerAPI& api)
{
    return "https://" + api.hosts.auth + "/api/v2/login";
}

std::string two_factor_address(const BrokerAPI& api)
{
    return "https://" + api.hosts.auth + "/api/v2/verify/2fa";
}

} // namespace

std::string logout_address(const std::string& auth_host)
{
    return "https://" + auth_host + "/api/v1.0/logout";
}

const std::string Loginv2::kUrl = std::string(Login::kUrl) + "/v2";

// The content type fits bodies written by py_json_dumps, so a form must not be sent with these
// headers.
HeaderList two_factor_headers(const std::string& broker_host)
{
    return {
        { "Accept", "application/json" },
        { "Content-Type", "application/json" },
        { "Referer", "https://" + broker_host + "/en/login" },
        { "Sec-Fetch-Mode", "cors" },
        { "User-Agent",
            "Mozilla/5.0 (Windows NT 6.3; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/77.0.3865.90 Safari/537.36" },
    };
}

HttpResponse Login::operator()(const std::string& username, const std::string& password) const
{
    WipedFields fields(username, password);
    return api().send_http_request_v2(login_address(api()), "POST", fields.fields);
}

HttpResponse Login2FA::operator()(
    const std::string& username, const std::string& password, const std::string& token_login) const
{
    WipedFields fields(username, password);
    fields.add("token", token_login);
    return api().send_http_request_v2(login_address(api()), "POST", fields.fields);
}

HttpResponse Logout::operator()() const
{
    return api().send_http_request_v2(logout_address(api().hosts.auth), "POST");
}

HttpResponse SMS_Sender::operator()(const Json& token_reason) const
{
    Json body = Json::object();
    body["method"] = "sms";
    body["token"] = token_reason;
    return api().send_http_request_v2(
        two_factor_address(api()), "POST", py_json_dumps(body), {}, two_factor_headers(api().host));
}

HttpResponse Verify::operator()(const Json& sms_received, const Json& token_sms) const
{
    Json body = Json::object();
    // Only the code is turned into text: 1234 goes out as "1234", while the token keeps the JSON
    // type it came with.
    body["code"] = py_str(sms_received);
    body["token"] = token_sms;
    return api().send_http_request_v2(
        two_factor_address(api()), "POST", py_json_dumps(body), {}, two_factor_headers(api().host));
}

HttpResponse Events::operator()(const std::string& method, const HttpBody& data, const HeaderList&) const
{
    // The caller's headers are not sent: the event request carries method,
    // address and body only.
    return api().send_http_request_v2("https://" + api().hosts.event + "/api/v1/events", method, data);
}

} // namespace robo::brokerapi::http
