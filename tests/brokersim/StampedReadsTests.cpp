#include "brokersim/BeastTypes.h"

#include "util/Clock.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace robo::sim::test {
namespace {

using namespace std::chrono_literals;

// A connected pair on loopback: the broker's end read through the layer, the
// client's a plain socket.
struct LoopbackPair
{
    net::io_context io;
    StampedReads<beast::tcp_stream> broker { io };
    tcp::socket client { io };
    std::shared_ptr<int> owner = std::make_shared<int>(); // what holds the layer in a session

    LoopbackPair()
    {
        tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
        client.connect(acceptor.local_endpoint());
        broker.next_layer().socket() = acceptor.accept();
    }

    // Reads exactly `size` bytes, or until the stream ends or fails.
    std::pair<beast::error_code, std::string> read(std::size_t size)
    {
        std::string data(size, '\0');
        beast::error_code result;
        bool done = false;
        net::async_read(broker, net::buffer(data), [&](beast::error_code ec, std::size_t got) {
            result = ec;
            data.resize(got);
            done = true;
        });
        run_until(done);
        return { result, data };
    }

    // One read of at most `size` bytes, as the TLS layer above asks for them.
    std::string read_some(std::size_t size)
    {
        std::string data(size, '\0');
        bool done = false;
        broker.async_read_some(net::buffer(data), [&](beast::error_code, std::size_t got) {
            data.resize(got);
            done = true;
        });
        run_until(done);
        return data;
    }

    // The layer keeps waiting for bytes, so the loop never runs out of work.
    void run_until(const bool& done)
    {
        io.restart();
        while (!done && io.run_one() > 0) { }
    }
};

std::string letters(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// The broker reads a burst a while after it came in, as it does behind the
// frames it is still parsing: its bytes are stamped with their arrival, every
// byte comes through whole and in order, and the end of the stream is seen.
TEST(StampedReads, ABurstReadLateIsStampedWhenItsBytesCameIn)
{
    LoopbackPair pair;
    pair.broker.stamp_arrivals(pair.owner);
    const std::string burst = letters(64 * 1024);

    const auto sent = Clock::instance().now();
    net::write(pair.client, net::buffer(burst));
    std::this_thread::sleep_for(20ms); // the broker busy elsewhere
    const auto readFrom = Clock::instance().now();
    const auto [ec, data] = pair.read(burst.size());

    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(data, burst);
    EXPECT_GE(pair.broker.last_arrival(), sent);
    EXPECT_LT(pair.broker.last_arrival(), readFrom);
    EXPECT_GE(pair.broker.last_read(), readFrom);

    pair.client.shutdown(tcp::socket::shutdown_send);
    EXPECT_EQ(pair.read(1).first, net::error::eof);
}

// The orders of a burst are taken in as soon as they arrive, so a read that
// comes after later frames have arrived still gives the orders alone, with
// their own time, and the later frames after them with theirs.
TEST(StampedReads, BytesThatCameInApartAreReadApartEachWithItsOwnTime)
{
    LoopbackPair pair;
    pair.broker.stamp_arrivals(pair.owner);
    net::write(pair.client, net::buffer(std::string("orders")));
    pair.io.run_one(); // the layer takes the orders in
    const auto between = Clock::instance().now();
    net::write(pair.client, net::buffer(std::string("later")));

    EXPECT_EQ(pair.read_some(64 * 1024), "orders");
    EXPECT_LT(pair.broker.last_arrival(), between);
    EXPECT_EQ(pair.read_some(64 * 1024), "later");
    EXPECT_GE(pair.broker.last_arrival(), between);
}

// A peer that writes far more than the broker reads is held back by the
// socket's window instead of filling the broker's memory, and every byte
// still comes through in order.
TEST(StampedReads, APeerWritingFarAheadOfTheReadsLosesNothing)
{
    LoopbackPair pair;
    pair.broker.stamp_arrivals(pair.owner);
    const std::string stream = letters(8 * 1024 * 1024 + 13);
    std::thread writer([&] {
        net::write(pair.client, net::buffer(stream));
        pair.client.shutdown(tcp::socket::shutdown_send);
    });
    // Small reads, as TLS asks for a record at a time, fall far behind.
    std::string data;
    for (std::string got = "-"; !got.empty() && data.size() < stream.size();) {
        got = pair.read_some(997);
        data += got;
    }
    const auto end = pair.read(1).first;
    writer.join();

    EXPECT_TRUE(data == stream) << data.size() << " bytes of " << stream.size();
    EXPECT_EQ(end, net::error::eof);
}

// Until asked for arrival stamps (while the TCP stream's own timeouts still
// guard the reads) a read is stamped when it completed.
TEST(StampedReads, BeforeArrivalStampsAReadIsStampedWhenItCompletes)
{
    LoopbackPair pair;
    net::write(pair.client, net::buffer(std::string("order")));
    std::this_thread::sleep_for(20ms);
    const auto readFrom = Clock::instance().now();
    const auto [ec, data] = pair.read(5);

    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(data, "order");
    EXPECT_GE(pair.broker.last_arrival(), readFrom);
    EXPECT_EQ(pair.broker.last_arrival(), pair.broker.last_read());
}

} // namespace
} // namespace robo::sim::test
