// What the broker sends as a number, and what the client makes of it.
#include "FacadeLoopback.h"

#include "brokerapi/facade/FacadeRead.h"
#include "brokersim/HostileFrames.h"

#include <cmath>
#include <limits>

namespace robo::test {
namespace {

using json = FacadeJson;

// A broker number is a finite decimal, from a JSON number or numeric text:
// nothing the C library would also read (hex, "nan", "inf", blanks) and nothing
// that overflows to infinity.
TEST(BrokerNumber, OnlyFiniteDecimalsAreNumbers)
{
    const struct
    {
        json value;
        std::optional<double> read;
    } cases[] = {
        { json(1.5), 1.5 },
        { json(-3), -3.0 },
        { json(1e308), 1e308 },
        { json("1.5"), 1.5 },
        { json("-0.25"), -0.25 },
        { json("+2"), 2.0 },
        { json("1e3"), 1000.0 },
        { json(".5"), 0.5 },
        { json("nan"), std::nullopt },
        { json("NaN"), std::nullopt },
        { json("-nan"), std::nullopt },
        { json("inf"), std::nullopt },
        { json("-Infinity"), std::nullopt },
        { json("0x1p40"), std::nullopt },
        { json("0x10"), std::nullopt },
        { json("1e400"), std::nullopt },
        { json("-1e400"), std::nullopt },
        { json(std::numeric_limits<double>::infinity()), std::nullopt },
        { json(std::numeric_limits<double>::quiet_NaN()), std::nullopt },
        { json(""), std::nullopt },
        { json(" 1.5"), std::nullopt },
        { json("1.5 "), std::nullopt },
        { json("1.5x"), std::nullopt },
        { json("1,5"), std::nullopt },
        { json("e5"), std::nullopt },
        { json(true), std::nullopt },
        { json(), std::nullopt },
        { json::array({ 1 }), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(broker_number(c.value), c.read);
    }
}

// Seconds and ids become integers only when they fit: a plain cast of a double
// out of range is undefined behaviour.
TEST(BrokerNumber, WholeNumbersAreTruncatedOnlyWhenTheyFit)
{
    const struct
    {
        json value;
        std::optional<std::int64_t> read;
    } cases[] = {
        { json(1767614460), 1767614460 },
        { json(1767614460.9), 1767614460 },
        { json(-1.9), -1 },
        { json("1767614460"), 1767614460 },
        { json(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max() },
        { json(std::numeric_limits<std::uint64_t>::max()), std::nullopt },
        { json(9223372036854775808.0), std::nullopt },
        { json(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min() },
        { json(1e300), std::nullopt },
        { json(-1e300), std::nullopt },
        { json("1e300"), std::nullopt },
        { json("nan"), std::nullopt },
        { json("inf"), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(broker_whole(c.value), c.read);
    }
}

// An answer naming another expiry than the order asked for changes nothing of
// the order's expiry: the asked one stays, and what the answer said is kept
// beside it, to be logged.
TEST_F(FacadeLoopback, AnOrderAnsweredWithAnotherExpiryKeepsTheOneItAskedFor)
{
    BrokerFacade& f = connected();
    const struct
    {
        const char* name;
        sim::MarketSwitches::ExpiryAnswer answer;
    } cases[] = {
        { "an hour earlier", [](std::int64_t asked) { return nlohmann::json(asked - 3600); } },
        { "1e300", [](std::int64_t) { return nlohmann::json(1e300); } },
        { "text", [](std::int64_t) { return nlohmann::json("soon"); } },
        { "the asked one", [](std::int64_t asked) { return nlohmann::json(asked); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_market->switches().answer_expiry(c.answer);
        const BinaryBuyResult placed = f.buy(10.0, "EURUSD", "call", 1);
        ASSERT_TRUE(placed.check) << placed.id.dump();
        const auto opened = m_sim->opened_options();
        ASSERT_FALSE(opened.empty());
        ASSERT_TRUE(placed.expiry);
        EXPECT_EQ(*placed.expiry, opened.back().expiry) << "the asked expiry, at which the broker executed it";
        const nlohmann::json said = c.answer(opened.back().expiry);
        if (said == nlohmann::json(opened.back().expiry)) {
            EXPECT_FALSE(placed.other_expiry);
        } else {
            ASSERT_TRUE(placed.other_expiry);
            EXPECT_EQ(placed.other_expiry->dump(), said.dump());
        }
    }
}

// A pushed settlement is read with the moment it came on the robot's clock, and
// one whose numbers are none is no settlement.
TEST_F(FacadeLoopback, APushedSettlementIsReadWithItsArrivalAndNumbersThatAreNoneAreRefused)
{
    BrokerFacade& f = connected();
    const struct
    {
        json sum;
        json win_amount;
        std::optional<double> profit; // none: refused
    } cases[] = {
        { json(1.0), json(501.0), 500.0 },
        { json("1.0"), json("1.8"), 0.8 },
        { json(1.0), json("nan"), std::nullopt },
        { json(1.0), json("inf"), std::nullopt },
        { json("0x1p0"), json(1.8), std::nullopt },
        { json(1.0), json(" 1.8"), std::nullopt },
    };
    std::int64_t id = 880000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum.dump() + " " + c.win_amount.dump());
        ++id;
        const double before = Clock::instance().epoch_seconds();
        for (const auto& connection : m_sim->connections()) {
            connection->send_text(sim::HostileFrames::settlement(id, "win", c.sum, c.win_amount));
        }
        if (!c.profit) {
            EXPECT_THROW(f.await_binary_settlement(id, 0.05, std::chrono::seconds(10)), FacadeError);
            continue;
        }
        const BinaryWinResult read = f.await_binary_settlement(id, 0.05, std::chrono::seconds(10));
        ASSERT_TRUE(read.profit);
        EXPECT_DOUBLE_EQ(read.profit->as_double(), *c.profit);
        ASSERT_TRUE(read.received_at);
        EXPECT_GE(*read.received_at, before);
        EXPECT_LE(*read.received_at, Clock::instance().epoch_seconds());
    }
}

} // namespace
} // namespace robo::test
