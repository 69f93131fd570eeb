#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace robo::test {

// A loopback TCP server for what a broker port can wrongly be: with an answer,
// one that speaks something else (plain HTTP) and answers every connection's
// first bytes with it, then closes; without one, a port that accepts and
// never says a word, holding each connection open until the peer goes.
class PlainPeer
{
public:
    explicit PlainPeer(std::optional<std::string> answer);
    ~PlainPeer();
    PlainPeer(const PlainPeer&) = delete;
    PlainPeer& operator=(const PlainPeer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "127.0.0.1:<port>"
    std::string host() const;

private:
    void serve();

    std::optional<std::string> m_answer;
    int m_listener = -1;
    int m_wake[2] = { -1, -1 };
    std::uint16_t m_port = 0;
    std::vector<int> m_held;
    std::thread m_thread;
};

} // namespace robo::test
