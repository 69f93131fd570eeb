/*
 * Sends the account requests through the client's REST base: the reads go out as a bare GET, the
 * others as a POST with one form field.
 */
#include "brokerapi/http/AccountResources.h"

#include "brokerapi/ws/channels/PyConvert.h"

namespace robo::brokerapi::http {

// The joined parts are compile-time constants, so these three strings depend on no other file's
// start-up order.
const std::string Token::kUrl = std::string(Auth::kUrl) + "/token";
const std::string Buyback::kUrl = std::string(Billing::kUrl) + "/buyback";
const std::string Changebalance::kUrl = std::string(Profile::kUrl) + "/changebalance";

HttpResponse Appinit::operator()() const
{
    return send_http_request("GET");
}

HttpResponse Getprofile::operator()() const
{
    return send_http_request("GET");
}

HttpResponse Token::operator()() const
{
    return send_http_request("GET");
}

HttpResponse Buyback::operator()(const Json& option_id) const
{
    // Form values are text, so the id is turned into its text form first.
    return send_http_request("POST", FormFields { { "option_id", py_str(option_id) } });
}

HttpResponse Changebalance::operator()(const Json& balance_id) const
{
    return send_http_request("POST", FormFields { { "balance_id", py_str(balance_id) } });
}

} // namespace robo::brokerapi::http
