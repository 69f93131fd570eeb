#pragma once

#include "brokersim/TestAuthority.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct ssl_ctx_st;

namespace robo::brokerapi::test {

// What a script can make the peer do on one open WebSocket connection.
class PeerSession
{
public:
    virtual ~PeerSession() = default;
    // The next frame from the client (throws when the connection ends first).
    virtual std::string receive_text() = 0;
    virtual void send_text(const std::string& text) = 0;
    virtual void send_binary(const std::string& bytes) = 0;
    // Bytes written on the TLS layer as they are, outside any WebSocket framing.
    virtual void send_raw(const std::string& bytes) = 0;
    // Closes the TCP socket at once: no WebSocket close, no TLS close_notify.
    virtual void cut() = 0;
};

// A loopback TLS WebSocket server whose every connection runs one script, for
// what the simulated broker never does (wrong certificates, binary frames,
// broken frames). Connections are served one after the other on its thread;
// after the script it reads until the client closes (unless the script cut).
class ScriptedWssPeer
{
public:
    using Script = std::function<void(PeerSession&)>;
    // Changes the server's TLS context once the certificates are in (its versions, say).
    using TlsSetup = std::function<void(ssl_ctx_st*)>;

    ScriptedWssPeer(const robo::sim::TestAuthority& certificates, Script script, const TlsSetup& setup = nullptr);
    ~ScriptedWssPeer();
    ScriptedWssPeer(const ScriptedWssPeer&) = delete;
    ScriptedWssPeer& operator=(const ScriptedWssPeer&) = delete;

    std::uint16_t port() const;
    // "127.0.0.1:<port>"
    std::string host() const;
    // TLS handshakes completed so far: a client that refused the certificate
    // completed none, and so sent nothing over it.
    int handshakes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace robo::brokerapi::test
