#pragma once

#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/role.hpp>

#include <cstddef>
#include <utility>

namespace robo::brokerapi {

// A stream layer that lets its writer send many WebSocket frames in one write
// to the layer below: each frame on its own costs a TLS record, a system call
// and, on the peer, a read, and a burst of order frames queues behind them.
//
// A write made after `hold_next_write` is kept and completes at once; the
// next write not held sends everything kept, then its own bytes, in one write
// below, and completes when all of it is written. Bytes go out in the order
// they were written, so the frames the WebSocket layer writes for itself
// (a pong while a batch is kept) stay in place. Writes reach this layer one at
// a time, as they reach any stream; the writer ends every batch with a write
// not held, or the connection ends.
template <class NextLayer> class BatchingStream
{
public:
    using next_layer_type = NextLayer;
    using executor_type = typename NextLayer::executor_type;

    template <class... Args>
    explicit BatchingStream(Args&&... args)
        : m_next(std::forward<Args>(args)...)
    {
    }

    next_layer_type& next_layer() noexcept { return m_next; }
    const next_layer_type& next_layer() const noexcept { return m_next; }
    executor_type get_executor() noexcept { return m_next.get_executor(); }

    void hold_next_write() noexcept { m_holdNext = true; }
    // For a writer that stops mid-batch: the next write goes out with what is kept.
    void release_hold() noexcept { m_holdNext = false; }

    template <class MutableBufferSequence, class ReadHandler>
    auto async_read_some(const MutableBufferSequence& buffers, ReadHandler&& handler)
    {
        return m_next.async_read_some(buffers, std::forward<ReadHandler>(handler));
    }

    template <class ConstBufferSequence, class WriteHandler>
    auto async_write_some(const ConstBufferSequence& buffers, WriteHandler&& handler)
    {
        const bool hold = std::exchange(m_holdNext, false);
        if (!hold && m_kept.size() == 0) {
            return m_next.async_write_some(buffers, std::forward<WriteHandler>(handler));
        }
        const std::size_t size = boost::asio::buffer_size(buffers);
        m_kept.commit(boost::asio::buffer_copy(m_kept.prepare(size), buffers));
        return boost::asio::async_compose<WriteHandler, void(boost::beast::error_code, std::size_t)>(
            KeptWrite { *this, size, hold }, handler, m_next);
    }

private:
    // Completes a held write (after a post: never inside the call that made it),
    // or sends what is kept and reports the caller's own bytes as written.
    struct KeptWrite
    {
        BatchingStream& stream;
        std::size_t size;
        bool held;
        bool started = false;

        template <class Self> void operator()(Self& self, boost::beast::error_code ec = {}, std::size_t = 0)
        {
            if (!started) {
                started = true;
                if (held) {
                    boost::asio::post(stream.get_executor(), std::move(self));
                } else {
                    boost::asio::async_write(stream.m_next, stream.m_kept.data(), std::move(self));
                }
                return;
            }
            if (!held) {
                stream.m_kept.clear();
            }
            self.complete(ec, ec ? 0 : size);
        }
    };

    NextLayer m_next;
    boost::beast::flat_buffer m_kept;
    bool m_holdNext = false;
};

// The WebSocket layer's close ends the layer below as it would without this one.
template <class NextLayer, class TeardownHandler>
void async_teardown(boost::beast::role_type role, BatchingStream<NextLayer>& stream, TeardownHandler&& handler)
{
    async_teardown(role, stream.next_layer(), std::forward<TeardownHandler>(handler));
}

template <class NextLayer>
void teardown(boost::beast::role_type role, BatchingStream<NextLayer>& stream, boost::beast::error_code& ec)
{
    teardown(role, stream.next_layer(), ec);
}

} // namespace robo::brokerapi
