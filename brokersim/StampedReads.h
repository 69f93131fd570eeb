#pragma once

#include "util/Clock.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/stream_traits.hpp>

#include <sys/uio.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <utility>

namespace robo::sim {

// One non-blocking read of a socket that also returns when the kernel took
// in the bytes read, where it keeps that time.
struct StampedReceive
{
    std::ptrdiff_t bytes = 0; // as recvmsg: 0 at the end, -1 with `error`
    int error = 0;
    std::optional<Clock::WallTime> arrived; // on the process clock
};
StampedReceive receive_stamped(int fd, iovec* parts, int count);
// Asks the kernel to note when each packet of `fd` arrives; false if it will not.
bool stamp_arrivals_of(int fd);

// A stream layer under TLS that notes when the bytes of each read came in.
// A burst of frames arrives at once, but the broker decrypts and parses its
// frames one at a time, between the answers it writes on the same strand;
// a frame reached the broker when its bytes reached the host, not when the
// broker got round to reading them.
//
// Until `stamp_arrivals` the layer reads through the TCP stream below (with
// its timeouts) and a read's time is when it completed. After it, reads go to
// the socket itself and take the kernel's arrival time of the bytes read.
template <class NextLayer>
class StampedReads
{
public:
    using next_layer_type = NextLayer;
    using lowest_layer_type = boost::beast::lowest_layer_type<NextLayer>;
    using executor_type = typename NextLayer::executor_type;

    template <class... Args>
    explicit StampedReads(Args&&... args) : m_next(std::forward<Args>(args)...)
    {
    }

    next_layer_type& next_layer() noexcept { return m_next; }
    const next_layer_type& next_layer() const noexcept { return m_next; }
    // The TLS stream above asks for the lowest layer, as it does of the TCP stream.
    lowest_layer_type& lowest_layer() noexcept { return boost::beast::get_lowest_layer(m_next); }
    const lowest_layer_type& lowest_layer() const noexcept { return boost::beast::get_lowest_layer(m_next); }
    executor_type get_executor() noexcept { return m_next.get_executor(); }

    // For a stream that no longer needs the TCP stream's timeouts on reads.
    // Kept off (reads stamped when they complete) where the kernel will not stamp.
    void stamp_arrivals() { m_kernelStamps = stamp_arrivals_of(lowest_layer().socket().native_handle()); }

    // When the bytes of the last read came in, on the process clock; read on
    // the strand that reads.
    Clock::WallTime last_arrival() const noexcept { return m_lastArrival; }
    // When the last read completed.
    Clock::WallTime last_read() const noexcept { return m_lastRead; }

    template <class MutableBufferSequence, class ReadHandler>
    auto async_read_some(const MutableBufferSequence& buffers, ReadHandler&& handler)
    {
        return boost::asio::async_compose<ReadHandler, void(boost::beast::error_code, std::size_t)>(
            StampedRead<MutableBufferSequence>{*this, buffers}, handler, m_next);
    }

    template <class ConstBufferSequence, class WriteHandler>
    auto async_write_some(const ConstBufferSequence& buffers, WriteHandler&& handler)
    {
        return m_next.async_write_some(buffers, std::forward<WriteHandler>(handler));
    }

private:
    template <class MutableBufferSequence>
    struct StampedRead
    {
        StampedReads& stream;
        MutableBufferSequence buffers;
        bool started = false;
        bool fromSocket = false; // taken at the start: a read begun below ends below

        template <class Self>
        void operator()(Self& self, boost::beast::error_code ec = {}, std::size_t bytes = 0)
        {
            if (!started) {
                fromSocket = stream.m_kernelStamps;
            }
            if (!fromSocket) {
                if (!started) {
                    started = true;
                    stream.m_next.async_read_some(buffers, std::move(self));
                    return;
                }
                stream.note(std::nullopt);
                self.complete(ec, bytes);
                return;
            }
            auto& socket = stream.lowest_layer().socket();
            if (!started) {
                started = true;
                if (boost::asio::buffer_size(buffers) == 0) {
                    boost::asio::post(stream.get_executor(), std::move(self)); // a read of nothing reads nothing
                    return;
                }
                socket.async_wait(boost::asio::socket_base::wait_read, std::move(self));
                return;
            }
            if (ec || boost::asio::buffer_size(buffers) == 0) {
                self.complete(ec, 0);
                return;
            }
            receive(self, socket);
        }

        template <class Self, class Socket>
        void receive(Self& self, Socket& socket)
        {
            std::array<iovec, 16> parts{};
            int count = 0;
            for (auto it = boost::asio::buffer_sequence_begin(buffers);
                 it != boost::asio::buffer_sequence_end(buffers) && count < static_cast<int>(parts.size()); ++it) {
                const boost::asio::mutable_buffer part(*it);
                parts[static_cast<std::size_t>(count++)] = iovec{part.data(), part.size()};
            }
            const StampedReceive got = receive_stamped(socket.native_handle(), parts.data(), count);
            if (got.bytes < 0 && (got.error == EAGAIN || got.error == EWOULDBLOCK || got.error == EINTR)) {
                socket.async_wait(boost::asio::socket_base::wait_read, std::move(self)); // woken for nothing
                return;
            }
            if (got.bytes < 0) {
                self.complete(boost::beast::error_code(got.error, boost::system::system_category()), 0);
                return;
            }
            if (got.bytes == 0) {
                self.complete(boost::asio::error::eof, 0);
                return;
            }
            stream.note(got.arrived);
            self.complete({}, static_cast<std::size_t>(got.bytes));
        }
    };

    void note(std::optional<Clock::WallTime> arrived)
    {
        m_lastRead = Clock::instance().now();
        m_lastArrival = arrived.value_or(m_lastRead);
    }

    NextLayer m_next;
    bool m_kernelStamps = false;
    Clock::WallTime m_lastRead{};
    Clock::WallTime m_lastArrival{};
};

} // namespace robo::sim
