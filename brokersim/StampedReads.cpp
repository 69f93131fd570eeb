#include "brokersim/StampedReads.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace robo::sim {

namespace {

// The kernel's clock is the system clock; a test may run the process on a
// clock set apart from it.
Clock::WallTime on_process_clock(const timespec& stamp)
{
    const auto system
        = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
    return system + (Clock::instance().now() - std::chrono::system_clock::now());
}

} // namespace

void stamp_arrivals_of(int fd)
{
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

StampedReceive receive_stamped(int fd, iovec* parts, int count)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) * 2] = {};
    msghdr message {};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    StampedReceive got;
    got.bytes = ::recvmsg(fd, &message, MSG_DONTWAIT);
    if (got.bytes < 0) {
        got.error = errno;
        return got;
    }
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_TIMESTAMPNS
            && part->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec stamp {};
            std::memcpy(&stamp, CMSG_DATA(part), sizeof stamp);
            // Bytes queued before stamping was asked for carry no time.
            if (stamp.tv_sec != 0 || stamp.tv_nsec != 0)
                got.arrived = on_process_clock(stamp);
        }
    }
    return got;
}

} // namespace robo::sim
