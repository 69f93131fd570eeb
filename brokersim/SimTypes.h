#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace robo::sim {

struct SimOptions
{
    std::filesystem::path dir; // state folder; "cacert.pem" is written here at start
    std::uint16_t port = 0; // 0 = ephemeral
    std::uint64_t seed = 1; // deterministic market
    // The real peer sends its clock about once a second; tests may ask for a faster beat.
    std::chrono::milliseconds timesync_interval { 1000 };
    // Names the server certificate is valid for; a test of the client's host check
    // passes names that do not include the one the client dials.
    std::vector<std::string> certificate_names { "localhost", "127.0.0.1" };
};

// What an HTTP route handler sees.
struct HttpRequest
{
    std::string method, target, path; // target = path + query
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;
    std::map<std::string, std::string> cookies;

    // The x-www-form-urlencoded body decoded ("+" and "%20" both give a blank).
    std::map<std::string, std::string> form() const;
    std::string header(const std::string& lowerName) const;
    std::string cookie(const std::string& name) const;
};

struct HttpReply
{
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers; // e.g. {"Set-Cookie", "ssid=...; Path=/"}
};

inline HttpReply make_reply(int status, std::string body)
{
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// Orders the broker received in one minute of its clock: the order frames and the
// options they opened (a refused order counts as a frame only).
struct OrderTally
{
    int frames = 0;
    int options = 0;
};

// One option the broker opened, as its books hold it.
struct OpenedOption
{
    std::int64_t id = 0; // option id (binary, turbo) or order id (digital)
    std::string asset; // e.g. "EURUSD"
    std::string kind; // "binary", "turbo" or "digital"
    std::string direction; // "call" or "put"
    double amount = 0.0;
    std::int64_t expiry = 0; // epoch seconds
    std::int64_t opened_at_ms = 0; // broker clock
    bool settled = false;
    std::string result; // "win", "loose", "equal"; empty while open
    double profit = 0.0; // net gain or loss of the account; 0 while open
};

// Splits "a=b; c=d" cookie headers and decodes form bodies; shared by the router and its tests.
std::map<std::string, std::string> parse_cookie_header(const std::string& value);
std::map<std::string, std::string> decode_form(const std::string& body);

} // namespace robo::sim
