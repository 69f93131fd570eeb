#include "SessionFixture.h"

#include <algorithm>

namespace robo::test {
namespace {

using ::testing::_;
using ::testing::DoubleEq;
using ::testing::Return;
using ::testing::Throw;

class SessionResultTest : public OrderChannelFixture
{
protected:
    void SetUp() override
    {
        OrderChannelFixture::SetUp();
        ON_CALL(*facade, check_connect()).WillByDefault(Return(true));
        ON_CALL(*facade, get_server_timestamp()).WillByDefault([] { return Clock::instance().epoch_seconds(); });
    }

    OperationRecordPtr place(const char* tipo, int number, bool accepted = true)
    {
        if (std::string(tipo) == "B") {
            EXPECT_CALL(*facade, buy(_, _, _, _))
                .WillOnce(Return(BinaryBuyResult {
                    accepted, accepted ? FacadeJson(500 + number) : FacadeJson("no"), 1.1, kExpiry }));
        } else if (std::string(tipo) == "D") {
            EXPECT_CALL(*facade, buy_digital_spot(_, _, _, _))
                .WillOnce(Return(FlaggedReply { accepted, accepted ? FacadeJson(500 + number) : FacadeJson("no") }));
        } else {
            EXPECT_CALL(*facade, buy_order(_, _, _, _, _, _, _, _, _, _, _, _, _, _, _))
                .WillOnce(Return(FlaggedReply { accepted, 500 + number }));
        }
        return session->enviar_ordem("EURUSD", tipo, 1, 1.0, "call", number, "buy");
    }

    static BrokerOption closedInBooks(std::int64_t id, const char* word, double profit)
    {
        BrokerOption option;
        option.id = id;
        option.closed = true;
        option.word = word;
        option.profit = Number(profit);
        return option;
    }

    // 14:06:00 on the fixture's day: a minute after the fixture's time.
    static constexpr std::int64_t kExpiry = 1601906760;
    // When every wait of a result must have ended.
    static constexpr double kBound = kExpiry + 60;
};

TEST_F(SessionResultTest, AResultWaitEndsByItsBoundWhenTheBrokerIsGoneAndItsClockStopped)
{
    int number = 0;
    for (const char* tipo : { "B", "D" }) {
        SCOPED_TRACE(tipo);
        const OperationRecordPtr placed = place(tipo, ++number);
        placed->exp_time = Number(kExpiry);
        // The broker's clock stopped with the connection; reconnects are refused.
        const double frozen = Clock::instance().epoch_seconds();
        ON_CALL(*facade, get_server_timestamp()).WillByDefault(Return(frozen));
        ON_CALL(*facade, check_connect()).WillByDefault(Return(false));
        ON_CALL(*facade, connect()).WillByDefault(Throw(FacadeError("connection refused")));
        ON_CALL(*facade, await_binary_settlement(_, _, _)).WillByDefault(Return(BinaryWinResult {}));
        ON_CALL(*facade, await_digital_settlement(_, _)).WillByDefault(Return(DigitalWinResult { false, {} }));
        const auto start = Clock::instance().steady_now();

        EXPECT_THROW(session->checar_win(number, "buy", 1), FacadeError);

        const double waited = std::chrono::duration<double>(Clock::instance().steady_now() - start).count();
        EXPECT_LE(frozen + waited, kBound + 1) << "ended by the expiry plus the margin";
        EXPECT_GE(frozen + waited, kBound - std::chrono::duration<double>(BrokerSession::kLastAsk).count());
        ON_CALL(*facade, get_server_timestamp()).WillByDefault([] { return Clock::instance().epoch_seconds(); });
        ON_CALL(*facade, check_connect()).WillByDefault(Return(true));
    }
}

TEST_F(SessionResultTest, BinaryResultIsClassifiedByTheSignOfTheProfit)
{
    const struct
    {
        const char* word;
        Number profit;
        const char* result;
        Number stored;
        int wins, losses;
        double lucro; // running sum over the rows
    } cases[] = {
        { "win", Number(8.5), "win", Number(8.5), 1, 0, 8.5 },
        { "loose", Number(-10), "loss", Number(-10), 1, 1, -1.5 },
        { "equal", Number(0), "equal", Number(0), 1, 1, -1.5 },
        { "win", Number(2.675), "win", Number(2.67), 2, 1, 1.175 }, // lucro takes the unrounded profit
        { "win", Number(0.0), "equal", Number(0.0), 2, 1, 1.175 },
        { "loose", Number(-0.135), "loss", Number(-0.14), 2, 2, 1.04 },
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        const OperationRecordPtr placed = place("B", ++number);
        EXPECT_CALL(*facade, await_binary_settlement(500 + number, DoubleEq(1.0), _))
            .WillOnce(Return(BinaryWinResult { c.word, c.profit }));

        const OperationRecordPtr record = session->checar_win(number, "buy", 1);

        EXPECT_EQ(record, placed);
        EXPECT_EQ(record->result, c.result);
        EXPECT_EQ(record->profit.str(), c.stored.str());
        EXPECT_EQ(session->placar_win(), c.wins);
        EXPECT_EQ(session->placar_loss(), c.losses);
        EXPECT_NEAR(session->lucro(), c.lucro, 1e-12);
        EXPECT_DOUBLE_EQ(record->taxa->as_double(), 1.1); // untouched by the result
    }
}

TEST_F(SessionResultTest, DigitalResultIsTheClosedPositionsProfit)
{
    const struct
    {
        Number profit;
        const char* result;
    } cases[] = { { Number(0.87), "win" }, { Number(0.0), "equal" }, { Number(-1.0), "loss" } };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        place("D", ++number);
        EXPECT_CALL(*facade, await_digital_settlement(500 + number, _))
            .WillOnce(Return(DigitalWinResult { true, c.profit }));

        const OperationRecordPtr record = session->checar_win(number, "buy", 0.5);

        EXPECT_EQ(record->result, c.result);
        EXPECT_EQ(record->profit.str(), c.profit.str());
    }
    EXPECT_EQ(session->placar_win(), 1);
    EXPECT_EQ(session->placar_loss(), 1);
}

TEST_F(SessionResultTest, ASettlementLostWithTheConnectionIsAskedOfTheBooksAfterTheReconnect)
{
    place("B", 1);
    place("D", 2);
    for (const char kind : { 'B', 'D' }) {
        SCOPED_TRACE(kind);
        const int number = kind == 'B' ? 1 : 2;
        // The wait ends with the connection; the first reconnect fails, the next one holds.
        bool up = true;
        int connects = 0;
        ON_CALL(*facade, check_connect()).WillByDefault([&] { return up; });
        EXPECT_CALL(*facade, connect()).Times(2).WillRepeatedly([&] {
            if (++connects == 1) {
                throw FacadeError("connection refused");
            }
            up = true;
            return FacadeStatus { true, std::nullopt };
        });
        if (kind == 'B') {
            EXPECT_CALL(*facade, await_binary_settlement(501, _, _)).WillRepeatedly([&](auto, auto, auto) {
                up = false;
                return BinaryWinResult {};
            });
        } else {
            EXPECT_CALL(*facade, await_digital_settlement(502, _)).WillRepeatedly([&](auto, auto) {
                up = false;
                return DigitalWinResult { false, {} };
            });
        }
        EXPECT_CALL(*facade, placed_options(kind, _))
            .WillOnce(Return(std::vector<BrokerOption> { closedInBooks(500 + number, "win", 0.85) }));

        const OperationRecordPtr record = session->checar_win(number, "buy", 1);

        EXPECT_EQ(record->result, "win");
        EXPECT_EQ(record->profit.str(), "0.85");
        EXPECT_LT(Clock::instance().epoch_seconds(), kBound);
    }
    EXPECT_EQ(session->placar_win(), 2);
    const auto lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "connection refused"), 2); // each failed try is logged
}

TEST_F(SessionResultTest, OrdersWithoutABrokerResultAreReturnedUnchangedAfterABalanceRead)
{
    place("B", 1, false);
    place("D", 2, false);
    place("b", 3);
    EXPECT_CALL(*facade, await_binary_settlement(_, _, _)).Times(0);
    EXPECT_CALL(*facade, await_digital_settlement(_, _)).Times(0);
    for (int number : { 1, 2, 3 }) {
        const std::string before = recordText(session->operacao("buy", number));
        EXPECT_CALL(*facade, get_balance()).WillOnce(Return(std::optional<Number>(Number(50 + number))));

        EXPECT_EQ(recordText(session->checar_win(number, "buy")), before);
        EXPECT_EQ(session->amount_balance(), std::optional<Number>(Number(50 + number)));
    }
}

TEST_F(SessionResultTest, AResultNeverSettledEndsAtTheExpiryPlusTheMarginAfterAskingTheBooks)
{
    place("B", 1);
    place("D", 2);
    BrokerOption stillOpen = closedInBooks(501, "", 0);
    stillOpen.closed = false;
    // The waits give up at once, as at their limit; the books never show the orders closed.
    EXPECT_CALL(*facade, await_binary_settlement(501, _, _)).WillRepeatedly(Return(BinaryWinResult {}));
    EXPECT_CALL(*facade, await_digital_settlement(502, _)).WillRepeatedly(Return(DigitalWinResult { false, {} }));
    EXPECT_CALL(*facade, placed_options('B', _)).WillOnce(Return(std::vector<BrokerOption> { stillOpen }));
    EXPECT_CALL(*facade, placed_options('D', _)).WillOnce(Return(std::nullopt));
    EXPECT_CALL(*facade, get_balance()).Times(0);

    EXPECT_THROW(session->checar_win(1, "buy"), FacadeError);
    EXPECT_LE(Clock::instance().epoch_seconds(), kBound);
    // The digital's expiry was never read: the longest expiry bounds it.
    const double start = Clock::instance().epoch_seconds();
    EXPECT_THROW(session->checar_win(2, "buy", 30), FacadeError);
    EXPECT_LE(Clock::instance().epoch_seconds() - start,
        std::chrono::duration<double>(BrokerSession::kLongestExpiry + BrokerSession::kResultMargin).count());
    EXPECT_THROW(session->checar_win(9, "buy"), std::out_of_range);

    for (int number : { 1, 2 }) {
        EXPECT_EQ(session->operacao("buy", number)->result, "open");
    }
    EXPECT_EQ(session->placar_win() + session->placar_loss(), 0);
}

TEST_F(SessionResultTest, SaleIsReportedOnlyWhenTheBrokerConfirmedIt)
{
    place("B", 1);
    place("B", 2);
    place("B", 3);
    place("B", 6);
    place("D", 4);
    place("D", 5);
    EXPECT_CALL(*facade, sell_option(std::vector<std::int64_t> { 501 }))
        .WillOnce(
            Return(FacadeJson { { "name", "sold-options" }, { "status", 2000 }, { "msg", FacadeJson::object() } }));
    EXPECT_CALL(*facade, sell_option(std::vector<std::int64_t> { 502 }))
        .WillOnce(Return(FacadeJson { { "name", "sold-options" }, { "status", 4000 }, { "msg", "expired" } }));
    EXPECT_CALL(*facade, sell_option(std::vector<std::int64_t> { 503 })).WillOnce(Return(FacadeJson()));
    EXPECT_CALL(*facade, sell_option(std::vector<std::int64_t> { 506 }))
        .WillOnce(Return(FacadeJson { { "name", "sold-options" }, { "msg", FacadeJson::object() } }));
    EXPECT_CALL(*facade, close_digital_option(504)).WillOnce(Return(true));
    EXPECT_CALL(*facade, close_digital_option(505)).WillOnce(Throw(FacadeError("close failed")));

    const char* expected[] = { "sell", "erro_sell", "erro_sell", "sell", "erro_sell", "sell" };
    for (int number = 1; number <= 6; ++number) {
        EXPECT_EQ(session->vender_ordem(number, "buy")->result, expected[number - 1]) << number;
        EXPECT_EQ(session->operacao("buy", number)->profit.str(), "0");
    }
    EXPECT_EQ(logLines().back(), "close failed");
}

TEST_F(SessionResultTest, SaleOfAnUnplacedOrderDoesNothingButReadTheBalance)
{
    OperationMap own;
    own["buy"]["1"] = std::make_shared<OperationRecord>(OperationRecord::open("b", OperationRecord::Shape::Option));
    EXPECT_CALL(*facade, sell_option(_)).Times(0);
    EXPECT_CALL(*facade, get_balance()).Times(1);

    EXPECT_EQ(session->vender_ordem(1, "buy", own)->result, "open");
    EXPECT_THROW(session->vender_ordem(2, "buy", own), std::out_of_range);
}

TEST_F(SessionResultTest, MarginSaleReadsTheRealisedProfit)
{
    place("F", 1);
    place("F", 2);
    place("F", 3);
    place("F", 4);
    EXPECT_CALL(*facade, close_position(501)).WillOnce(Return(true));
    EXPECT_CALL(*facade, get_position(501))
        .WillOnce(
            Return(FlaggedReply { true, FacadeJson { { "position", { { "pnl_realized_enrolled", -2.675 } } } } }));
    EXPECT_CALL(*facade, close_position(502)).WillOnce(Return(false));
    EXPECT_CALL(*facade, close_position(503)).WillOnce(Return(true));
    EXPECT_CALL(*facade, get_position(503)).WillOnce(Return(FlaggedReply { false, nullptr }));
    EXPECT_CALL(*facade, close_position(504)).WillOnce(Throw(FacadeError("no order data")));

    EXPECT_EQ(recordText(session->vender_ordem(1, "buy")),
        "{'check': True, 'id_number': 501, 'tipo': 'F', 'result': 'loss', 'profit': -2.67, 'taxa': None}");
    EXPECT_EQ(session->placar_loss(), 1);
    const auto linesBefore = logLines().size();
    EXPECT_EQ(session->vender_ordem(2, "buy")->result, "erro_sell");
    EXPECT_EQ(logLines().size(), linesBefore); // a refused close is no error
    EXPECT_EQ(session->vender_ordem(3, "buy")->result, "erro");
    EXPECT_EQ(session->vender_ordem(4, "buy")->result, "erro_sell");
    EXPECT_EQ(logLines().size(), linesBefore + 2);
}

} // namespace
} // namespace robo::test
