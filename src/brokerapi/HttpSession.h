#pragma once

#include "brokerapi/Json.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace robo::brokerapi {

using HeaderList = std::vector<std::pair<std::string, std::string>>; // in sending order
using FormFields = std::vector<std::pair<std::string, std::string>>; // in sending order

// A request body: none, form fields (sent form-encoded), or a text sent unchanged.
using HttpBody = std::variant<std::monostate, FormFields, std::string>;

struct HttpResponse
{
    long status = 0;
    HeaderList headers; // names as sent by the server
    std::vector<std::pair<std::string, std::string>> cookies; // set by this reply
    std::string body;

    std::optional<std::string> cookie(const std::string& name) const;
    // The body read as JSON; throws nlohmann::json::parse_error when it is not.
    Json json() const;
};

// No answer was obtained: host unreachable, TLS failure, broken connection.
class TransportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An answer with a status from 400 to 599 where the caller tests the status.
class HttpError : public std::runtime_error
{
public:
    explicit HttpError(long status);
    long status() const { return m_status; }

private:
    long m_status;
};

// The bounds of one request, on the real clock inside the transfer: the
// connection (TCP and TLS handshakes) and the whole exchange.
struct HttpTimeouts
{
    std::chrono::milliseconds connect { 15000 };
    std::chrono::milliseconds total { 60000 };
};

// One HTTP session: default headers, one cookie store shared by every request
// of the session (safe across threads), connection reuse. Peer and host name
// are always verified against `ca_file`; nothing comes from the environment
// (no proxy variables); redirects are not followed; cookies that the session
// adds itself are scoped to `hosts`.
class HttpSession
{
public:
    // No broker reply comes near this; a body past it is an error, not a buffer that grows.
    static constexpr std::size_t kMaxBodyBytes = 32u << 20;

    explicit HttpSession(
        std::vector<std::string> hosts, std::filesystem::path ca_file = "cacert.pem", HttpTimeouts timeouts = {});
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // The bounds every request of the session is sent with.
    HttpTimeouts timeouts() const;

    // Sends one request; `headers` lie over the default headers for this
    // request alone. Throws TransportError when no answer is obtained within
    // timeouts() or the answer's body is longer than kMaxBodyBytes.
    HttpResponse request(const std::string& method, const std::string& url, const HttpBody& data = {},
        const FormFields& params = {}, const HeaderList& headers = {});

    void merge_headers(const HeaderList& headers);
    HeaderList headers() const;

    // Removes the cookies that live only for the browsing session.
    void drop_session_cookies();
    // Adds a cookie for each of the session's hosts.
    void set_cookie(const std::string& name, const std::string& value);
    std::optional<std::string> cookie(const std::string& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace robo::brokerapi
