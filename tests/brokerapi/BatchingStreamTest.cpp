/*
 * Checks how a batching stream holds small writes and sends them with a later one, using a
 * connected pair of in-memory Beast streams. Each write runs the io_context until it has no work
 * left, so its result is settled before the test goes on. The tests then compare what the writer
 * was told with what the peer received and how many writes reached the inner stream.
 */
#include "brokerapi/BatchingStream.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/_experimental/test/stream.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace robo::brokerapi::test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;

struct Written
{
    // Empty until the handler runs, which tells a write that never completed from one that
    // completed without error.
    std::optional<beast::error_code> ec;
    std::size_t bytes = 0;
};

class BatchingStreamTest : public ::testing::Test
{
protected:
    BatchingStreamTest()
        : m_peer(m_ioc)
        , m_stream(m_ioc)
    {
        m_stream.next_layer().connect(m_peer);
    }

    Written write(const std::string& text) { return writeTo(m_stream, text); }

    Written writeTo(BatchingStream<beast::test::stream>& stream, const std::string& text)
    {
        // Shared with the handler, so the result outlives this call even if the handler is still
        // pending when it returns.
        auto written = std::make_shared<Written>();
        net::async_write(stream, net::buffer(text), [written](beast::error_code ec, std::size_t n) {
            written->ec = ec;
            written->bytes = n;
        });
        // Never completed inside the call that started it.
        EXPECT_FALSE(written->ec.has_value());
        m_ioc.run();
        // run() leaves the context stopped once it is out of work; without a restart the next
        // write's run() would return at once.
        m_ioc.restart();
        return *written;
    }

    // Declared before the streams, which are built on it, so it is destroyed after them.
    net::io_context m_ioc;
    beast::test::stream m_peer;
    BatchingStream<beast::test::stream> m_stream;
};

TEST_F(BatchingStreamTest, HeldWritesCompleteAtOnceAndLeaveWithTheNextWriteInOrder)
{
    m_stream.hold_next_write();
    const Written first = write("one,");
    ASSERT_TRUE(first.ec.has_value());
    EXPECT_FALSE(*first.ec);
    EXPECT_EQ(first.bytes, 4u);
    m_stream.hold_next_write();
    EXPECT_EQ(write("two,").bytes, 4u);
    EXPECT_EQ(m_peer.str(), ""); // kept, not sent
    EXPECT_EQ(m_stream.next_layer().nwrite(), 0u);

    const Written last = write("three");
    EXPECT_FALSE(*last.ec);
    EXPECT_EQ(last.bytes, 5u); // the caller's own bytes, not what was kept
    EXPECT_EQ(m_peer.str(), "one,two,three");
    // Three writes by the caller, but a single one on the inner stream.
    EXPECT_EQ(m_stream.next_layer().nwrite(), 1u);

    // With nothing kept, a write goes straight through.
    write("four");
    EXPECT_EQ(m_peer.str(), "one,two,threefour");
    EXPECT_EQ(m_stream.next_layer().nwrite(), 2u);
}

TEST_F(BatchingStreamTest, AReleasedHoldSendsTheNextWriteWithWhatWasKept)
{
    m_stream.hold_next_write();
    write("kept,");
    // This hold is taken back before any write uses it, so "sent" must go out and carry "kept,"
    // ahead of it.
    m_stream.hold_next_write();
    m_stream.release_hold();
    write("sent");
    EXPECT_EQ(m_peer.str(), "kept,sent");
}

TEST_F(BatchingStreamTest, AFailedSendReportsTheErrorToTheWriteThatSentIt)
{
    // A count of 0 makes the first operation on the inner stream fail; that is the second write
    // here, since the first is only held.
    beast::test::fail_count firstSendFails(0);
    BatchingStream<beast::test::stream> stream(m_ioc, firstSendFails);
    stream.hold_next_write();
    EXPECT_FALSE(*writeTo(stream, "kept,").ec); // nothing is sent yet, so nothing can fail
    const Written failed = writeTo(stream, "sent");
    ASSERT_TRUE(failed.ec.has_value());
    EXPECT_TRUE(*failed.ec);
    EXPECT_EQ(failed.bytes, 0u);
}

} // namespace
} // namespace robo::brokerapi::test
