#include "brokersim/BeastTypes.h"

#include "util/Clock.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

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
    StampedReads<beast::tcp_stream> broker{io};
    tcp::socket client{io};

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
        net::async_read(broker, net::buffer(data), [&](beast::error_code ec, std::size_t got) {
            result = ec;
            data.resize(got);
        });
        io.restart();
        io.run();
        return {result, data};
    }
};

// The broker reads a burst a while after it came in, as it does behind the
// frames it is still parsing: its bytes are stamped with their arrival, every
// byte comes through whole and in order, and the end of the stream is seen.
TEST(StampedReads, ABurstReadLateIsStampedWhenItsBytesCameIn)
{
    LoopbackPair pair;
    pair.broker.stamp_arrivals();
    std::string burst(64 * 1024, '\0');
    for (std::size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<char>('a' + i % 26);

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
