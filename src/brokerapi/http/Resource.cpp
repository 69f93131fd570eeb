/*
 * Sends a resource's request through its client, passing the resource itself along so the client
 * can ask for its url.
 */
#include "brokerapi/http/Resource.h"

#include "brokerapi/BrokerAPI.h"

namespace robo::brokerapi::http {

HttpResponse Resource::send_http_request(
    const std::string& method, const HttpBody& data, const FormFields& params, const HeaderList& headers) const
{
    return m_api.send_http_request(*this, method, data, params, headers);
}

} // namespace robo::brokerapi::http
