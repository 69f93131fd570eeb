#pragma once

#include "brokersim/TestAuthority.h"

#include <cstdint>
#include <memory>
#include <string>

namespace robo::brokerapi::test {

// A loopback peer that takes every connection and never sends a byte past
// `stage`: at `tcp` not even the TLS handshake is answered; at `tls` the
// handshake completes and then the request, or the WebSocket upgrade, is
// never answered. It reads what comes until the client goes, so only the
// client's own bound ends the wait. At `listen` it never finishes a TCP
// handshake: its listening queue is kept full, so the kernel drops every
// new connection's opening segment.
class SilentPeer
{
public:
    enum class Stage { listen, tcp, tls };

    SilentPeer(const robo::sim::TestAuthority& certificates, Stage stage);
    ~SilentPeer();
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    // "127.0.0.1:<port>"
    std::string host() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace robo::brokerapi::test
