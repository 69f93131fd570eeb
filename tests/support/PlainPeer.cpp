/*
 * Listens on a loopback port and serves it from one thread, either sending a fixed answer after
 * the client's first bytes and closing, or, with no answer given, accepting connections and
 * keeping them open in silence. A pipe wakes the thread when the destructor wants it to end.
 */
#include "support/PlainPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace robo::test {

PlainPeer::PlainPeer(std::optional<std::string> answer)
    : m_answer(std::move(answer))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at zero, so bind lets the system pick a free one and getsockname reads it
    // back for host().
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("the loopback peer cannot listen");
    }
    m_port = ntohs(address.sin_port);
    // Started last, because serve() uses the listener and the pipe at once.
    m_thread = std::thread([this] { serve(); });
}

PlainPeer::~PlainPeer()
{
    const char stop = 's';
    [[maybe_unused]] const auto written = ::write(m_wake[1], &stop, 1);
    // Joined before anything is closed, as the thread still polls these descriptors and adds to
    // m_held.
    m_thread.join();
    for (int fd : m_held) {
        ::close(fd);
    }
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string PlainPeer::host() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

void PlainPeer::serve()
{
    for (;;) {
        pollfd watched[] = { { m_listener, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (::poll(watched, 2, -1) < 0 || (watched[1].revents & POLLIN) != 0) {
            return;
        }
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        if (!m_answer) {
            m_held.push_back(connection);
            continue;
        }
        // Answered once the client has spoken, as a server of another protocol would.
        pollfd spoken[] = { { connection, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        // The stop byte is never read, so it stays visible to this poll and the outer one; a
        // silent client cannot hold up the destructor.
        if (::poll(spoken, 2, -1) > 0 && (spoken[0].revents & POLLIN) != 0) {
            char bytes[4096];
            // A client that hangs up without speaking also wakes the poll, but recv returns 0 and
            // nothing is sent.
            if (::recv(connection, bytes, sizeof bytes, 0) > 0) {
                // Without MSG_NOSIGNAL, a client already gone could end the whole test process
                // with SIGPIPE.
                [[maybe_unused]] const auto sent = ::send(connection, m_answer->data(), m_answer->size(), MSG_NOSIGNAL);
            }
        }
        ::close(connection);
        if ((spoken[1].revents & POLLIN) != 0) {
            return;
        }
    }
}

} // namespace robo::test
