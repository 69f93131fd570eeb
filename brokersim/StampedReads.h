#pragma once

#include "util/Clock.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/stream_traits.hpp>

#include <sys/uio.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
// Asks the kernel to note when each packet of `fd` arrives; where it will
// not, reads carry no arrival time.
void stamp_arrivals_of(int fd);

// A stream layer under TLS that notes when the bytes of each read came in.
// A burst of frames arrives at once, but the broker decrypts and parses its
// frames one at a time, between the answers it writes on the same strand;
// a frame reached the broker when its bytes reached the host, not when the
// broker got round to reading them.
//
// Until `stamp_arrivals` the layer reads through the TCP stream below (with
// its timeouts) and a read's time is when it completed. After it, the layer
// takes in the socket's bytes as soon as they arrive, each lot with the
// kernel's arrival time, and serves the reads above from them. Taken in
// promptly, bytes that came in apart stay apart: a read that waited until
// later frames had arrived would carry the last one's time.
template <class NextLayer> class StampedReads
{
public:
    using next_layer_type = NextLayer;
    using lowest_layer_type = boost::beast::lowest_layer_type<NextLayer>;
    using executor_type = typename NextLayer::executor_type;

    template <class... Args>
    explicit StampedReads(Args&&... args)
        : m_next(std::forward<Args>(args)...)
        , m_arrival(m_next.get_executor())
    {
    }

    next_layer_type& next_layer() noexcept { return m_next; }
    const next_layer_type& next_layer() const noexcept { return m_next; }
    // The TLS stream above asks for the lowest layer, as it does of the TCP stream.
    lowest_layer_type& lowest_layer() noexcept { return boost::beast::get_lowest_layer(m_next); }
    const lowest_layer_type& lowest_layer() const noexcept { return boost::beast::get_lowest_layer(m_next); }
    executor_type get_executor() noexcept { return m_next.get_executor(); }

    // For a stream that no longer needs the TCP stream's timeouts on reads;
    // called on its strand. `owner` (what holds this stream) is kept alive
    // while the layer waits for bytes, until the socket ends or is closed.
    // Where the kernel will not stamp, bytes carry the time they were taken in.
    void stamp_arrivals(const std::shared_ptr<void>& owner)
    {
        stamp_arrivals_of(lowest_layer().socket().native_handle());
        m_owner = owner;
        m_landing.resize(kLandingSize);
        m_readingAhead = true;
        wait_for_bytes(owner);
    }

    // When the bytes of the last read came in, on the process clock; read on
    // the strand that reads.
    Clock::WallTime last_arrival() const noexcept { return m_lastArrival; }
    // When the last read completed.
    Clock::WallTime last_read() const noexcept { return m_lastRead; }

    template <class MutableBufferSequence, class ReadHandler>
    auto async_read_some(const MutableBufferSequence& buffers, ReadHandler&& handler)
    {
        return boost::asio::async_compose<ReadHandler, void(boost::beast::error_code, std::size_t)>(
            StampedRead<MutableBufferSequence> { *this, buffers }, handler, m_next);
    }

    template <class ConstBufferSequence, class WriteHandler>
    auto async_write_some(const ConstBufferSequence& buffers, WriteHandler&& handler)
    {
        return m_next.async_write_some(buffers, std::forward<WriteHandler>(handler));
    }

private:
    // Bytes taken in at once, with the arrival time of the last of them.
    struct Lot
    {
        std::vector<char> bytes;
        std::size_t taken = 0;
        Clock::WallTime arrived {};
    };
    static constexpr std::size_t kLandingSize = 64 * 1024; // the most one read of the socket takes
    // Beyond this the layer stops taking bytes in until the reads above catch
    // up, and the socket's own window holds the peer back.
    static constexpr std::size_t kMostAhead = 1024 * 1024;

    template <class MutableBufferSequence> struct StampedRead
    {
        StampedReads& stream;
        MutableBufferSequence buffers;
        bool started = false;
        bool ahead = false; // taken at the start: a read begun below ends below

        template <class Self> void operator()(Self& self, boost::beast::error_code ec = {}, std::size_t bytes = 0)
        {
            if (!started) {
                started = true;
                ahead = stream.m_readingAhead;
                if (ahead)
                    boost::asio::post(stream.get_executor(), std::move(self)); // never complete inside the call
                else
                    stream.m_next.async_read_some(buffers, std::move(self));
                return;
            }
            if (!ahead) {
                stream.note(std::nullopt);
                self.complete(ec, bytes);
                return;
            }
            // Resumed by the post, or by the timer that bytes arrived (or the
            // socket ended), whichever way it was woken.
            if (boost::asio::buffer_size(buffers) == 0) {
                self.complete({}, 0);
            } else if (!stream.m_ahead.empty()) {
                self.complete({}, stream.take(buffers));
            } else if (stream.m_end) {
                self.complete(stream.m_end, 0);
            } else {
                stream.m_arrival.expires_at(boost::asio::steady_timer::time_point::max());
                stream.m_arrival.async_wait(std::move(self));
            }
        }
    };

    void wait_for_bytes(const std::shared_ptr<void>& owner)
    {
        lowest_layer().socket().async_wait(
            boost::asio::socket_base::wait_read, [this, owner](boost::beast::error_code ec) { take_in(ec, owner); });
    }

    void take_in(boost::beast::error_code ec, const std::shared_ptr<void>& owner)
    {
        if (ec) {
            end(ec);
            return;
        }
        iovec part { m_landing.data(), m_landing.size() };
        const StampedReceive got = receive_stamped(lowest_layer().socket().native_handle(), &part, 1);
        if (got.bytes < 0 && (got.error == EAGAIN || got.error == EWOULDBLOCK || got.error == EINTR)) {
            wait_for_bytes(owner); // woken for nothing
            return;
        }
        if (got.bytes <= 0) {
            end(got.bytes == 0 ? boost::beast::error_code(boost::asio::error::eof)
                               : boost::beast::error_code(got.error, boost::system::system_category()));
            return;
        }
        // A lot holds only what arrived: a few hundred bytes each, not a landing's size.
        Lot lot;
        lot.bytes.assign(m_landing.data(), m_landing.data() + got.bytes);
        lot.arrived = got.arrived.value_or(Clock::instance().now());
        m_aheadBytes += lot.bytes.size();
        m_ahead.push_back(std::move(lot));
        m_arrival.cancel();
        if (m_aheadBytes < kMostAhead)
            wait_for_bytes(owner);
        else
            m_paused = true;
    }

    void end(boost::beast::error_code ec)
    {
        m_end = ec;
        m_arrival.cancel();
    }

    // Serves a read from the oldest lot only, so it carries that lot's time.
    template <class MutableBufferSequence> std::size_t take(const MutableBufferSequence& buffers)
    {
        Lot& lot = m_ahead.front();
        const std::size_t copied = boost::asio::buffer_copy(
            buffers, boost::asio::buffer(lot.bytes.data() + lot.taken, lot.bytes.size() - lot.taken));
        lot.taken += copied;
        m_aheadBytes -= copied;
        note(lot.arrived);
        if (lot.taken == lot.bytes.size())
            m_ahead.pop_front();
        if (m_paused && !m_end && m_aheadBytes < kMostAhead / 2) {
            if (auto owner = m_owner.lock()) {
                m_paused = false;
                wait_for_bytes(owner);
            }
        }
        return copied;
    }

    void note(std::optional<Clock::WallTime> arrived)
    {
        m_lastRead = Clock::instance().now();
        m_lastArrival = arrived.value_or(m_lastRead);
    }

    NextLayer m_next;
    boost::asio::steady_timer m_arrival; // wakes a read above waiting for bytes
    bool m_readingAhead = false;
    bool m_paused = false;
    std::weak_ptr<void> m_owner; // not owned: the owner holds this layer
    std::vector<char> m_landing; // where each read of the socket lands, once reading ahead
    std::deque<Lot> m_ahead;
    std::size_t m_aheadBytes = 0;
    boost::beast::error_code m_end; // how the socket ended, once it has
    Clock::WallTime m_lastRead {};
    Clock::WallTime m_lastArrival {};
};

} // namespace robo::sim
