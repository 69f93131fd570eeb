#pragma once

#include "util/Clock.h"

#include <boost/asio/compose.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/stream_traits.hpp>

#include <cstddef>
#include <utility>

namespace robo::sim {

// A stream layer under TLS that notes when bytes last came off the socket.
// A burst of frames arrives in one read, but the WebSocket layer hands its
// messages over one at a time, each after the connection's strand has done
// the work queued before it; a message arrived when its bytes were read, not
// when its turn came.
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

    // The process clock when the last read below completed; read on the
    // strand that reads.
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

        template <class Self>
        void operator()(Self& self, boost::beast::error_code ec = {}, std::size_t bytes = 0)
        {
            if (!started) {
                started = true;
                stream.m_next.async_read_some(buffers, std::move(self));
                return;
            }
            stream.m_lastRead = Clock::instance().now();
            self.complete(ec, bytes);
        }
    };

    NextLayer m_next;
    Clock::WallTime m_lastRead{};
};

} // namespace robo::sim
