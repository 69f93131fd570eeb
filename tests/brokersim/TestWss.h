#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace robo::sim::test {

// A small WebSocket-over-TLS client for the tests: verifies the server against `caFile`
// and `verifyHost`, reads on its own io thread and queues every text frame it receives.
class TestWss
{
public:
    TestWss();
    ~TestWss();
    TestWss(const TestWss&) = delete;
    TestWss& operator=(const TestWss&) = delete;

    // Empty on success, otherwise the reason the TLS or WebSocket handshake failed.
    std::string connect(
        std::uint16_t port, const std::filesystem::path& caFile, const std::string& verifyHost = "localhost");
    void send(const std::string& text);
    void send_frame(const std::string& name, const nlohmann::json& msg, const nlohmann::json& requestId);

    // The next received text frame, or nullopt once the wait or the connection ended.
    std::optional<std::string> next_text(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Skips frames until one parses and satisfies `pred`.
    std::optional<nlohmann::json> next_matching(const std::function<bool(const nlohmann::json&)>& pred,
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::optional<nlohmann::json> next_named(
        const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True once the server ended the connection (within the bound).
    bool wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void close();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace robo::sim::test
