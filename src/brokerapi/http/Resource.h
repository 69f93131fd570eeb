#pragma once

#include "brokerapi/HttpSession.h"

#include <string>

namespace robo::brokerapi {
class BrokerAPI;
}

namespace robo::brokerapi::http {

// One object per HTTP request, bound to the client that made it (not owned).
class Resource
{
public:
    Resource(BrokerAPI& api, std::string url)
        : m_api(api)
        , m_url(std::move(url))
    {
    }

    BrokerAPI& api() const { return m_api; }
    // Path relative to the client's REST base.
    const std::string& url() const { return m_url; }

    // Through the client's REST base; 400 to 599 throw HttpError.
    HttpResponse send_http_request(const std::string& method, const HttpBody& data = {}, const FormFields& params = {},
        const HeaderList& headers = {}) const;

private:
    BrokerAPI& m_api;
    std::string m_url;
};

} // namespace robo::brokerapi::http
