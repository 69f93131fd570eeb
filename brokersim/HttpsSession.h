#pragma once

#include "brokersim/BeastTypes.h"
#include "brokersim/SimBrokerImpl.h"

#include <memory>
#include <optional>

namespace robo::sim {

// One TLS connection before (or instead of) a WebSocket upgrade: serves HTTP requests
// in turn until the client closes or asks for the upgrade.
class HttpsSession final : public std::enable_shared_from_this<HttpsSession>
{
public:
    HttpsSession(tcp::socket&& socket, net::ssl::context& tls, SimBroker::Impl& broker);
    void run();

private:
    void read_next();
    void on_read(beast::error_code ec);
    void upgrade(http::request<http::string_body>&& request);
    void answer(const http::request<http::string_body>& request);
    void write(HttpReply reply, unsigned version, bool keepAlive);
    void shut_down();

    TlsStream m_stream;
    SimBroker::Impl& m_broker;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::shared_ptr<http::response<http::string_body>> m_response;
};

HttpRequest to_sim_request(const http::request<http::string_body>& request);

} // namespace robo::sim
