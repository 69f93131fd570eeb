/*
 * Drives a session's result reading and sales against a mocked facade on a fake clock, so minutes
 * of waiting pass without real time. A test places orders through a helper, scripts what the
 * broker pushes and what its books list, then asks for the result or the sale. It checks the
 * record, the running score and profit, the log lines and how far the clock moved. Pushed
 * settlements, the books and the order's expiry plus 60 s interact: the first believable
 * settlement is booked, and when none comes the reading throws and leaves the order open.
 */
#include "SessionFixture.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace robo::test {
namespace {

using ::testing::_;
using ::testing::DoubleEq;
using ::testing::Return;
using ::testing::Throw;

// Supplies a connected broker whose clock follows the fake one, and a way to place orders with
// predictable ids. In gMock the newest ON_CALL wins, so a test replaces these defaults by setting
// its own later, and has to set them back if a later pass relies on them.
class SessionResultTest : public OrderChannelFixture
{
protected:
    void SetUp() override
    {
        OrderChannelFixture::SetUp();
        ON_CALL(*facade, check_connect()).WillByDefault(Return(true));
        // The lambda reads the clock on every call. A plain Return would fix the broker's time at
        // setup, which is what the test of a stopped clock does on purpose.
        ON_CALL(*facade, get_server_timestamp()).WillByDefault([] { return Clock::instance().epoch_seconds(); });
    }

    // Expects exactly one buy call on the facade method that fits the type, then sends the order.
    // An accepted order gets the id 500 + number, so order 3 is 503 and the tests can script
    // replies by id. The returned pointer is the session's own record, which lets a test set
    // exp_time on it before asking for the result.
    OperationRecordPtr place(const char* tipo, int number, bool accepted = true, double stake = 1.0,
        std::optional<double> payout = std::nullopt)
    {
        // Compared as strings because two const char* would compare addresses. The match is
        // case-sensitive, so a lower-case "b" falls through to the buy_order branch.
        if (std::string(tipo) == "B") {
            // Every call adds a fresh expectation just before the order is sent. gMock tries the
            // newest first, so placing several orders in a row does not run into an expectation
            // already used up.
            EXPECT_CALL(*facade, buy(_, _, _, _))
                .WillOnce(Return(BinaryBuyResult {
                    accepted, accepted ? FacadeJson(500 + number) : FacadeJson("no"), 1.1, kExpiry }));
        } else if (std::string(tipo) == "D") {
            EXPECT_CALL(*facade, buy_digital_spot(_, _, _, _))
                .WillOnce(Return(FlaggedReply { accepted, accepted ? FacadeJson(500 + number) : FacadeJson("no") }));
        } else {
            // A margin reply carries the id even when it is refused; the flag alone tells the two
            // apart. The two branches above put the text "no" in its place.
            EXPECT_CALL(*facade, buy_order(_, _, _, _, _, _, _, _, _, _, _, _, _, _, _))
                .WillOnce(Return(FlaggedReply { accepted, 500 + number }));
        }
        return session->enviar_ordem("EURUSD", tipo, 1, stake, "call", number, "buy", true, "forex", payout);
    }

    // Builds a row of the books for an order already settled. The profit is net of the stake: a
    // win at a payout of 80 on 1.00 is 0.8, a full loss is -1. Callers that need an order still
    // running overwrite closed afterwards.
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
    // The number keeps growing over the passes, so that the orders in one session have distinct
    // numbers and ids. The other loops in these tests follow the same rule.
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
        // The mocked waits return at once with nothing and do not move the clock, so whatever time
        // passes comes from the session's own pauses. Without those, the reading would spin or
        // give up early.
        ON_CALL(*facade, await_binary_settlement(_, _, _)).WillByDefault(Return(BinaryWinResult {}));
        ON_CALL(*facade, await_digital_settlement(_, _)).WillByDefault(Return(DigitalWinResult { false, {} }));
        // Measured on the steady clock, since the broker's timestamp no longer moves. With the
        // broker's time frozen at 14:05:00 and the bound at 14:07:00, the binary's reading has to
        // take 120 s, give or take one.
        const auto start = Clock::instance().steady_now();

        EXPECT_THROW(session->checar_win(number, "buy", 1), FacadeError);

        const double waited = std::chrono::duration<double>(Clock::instance().steady_now() - start).count();
        EXPECT_LE(frozen + waited, kBound + 1) << "ended by the expiry plus the margin";
        EXPECT_GE(frozen + waited, kBound - 1);
        // The next pass places another order, which needs a connected broker and a moving clock
        // again.
        ON_CALL(*facade, get_server_timestamp()).WillByDefault([] { return Clock::instance().epoch_seconds(); });
        ON_CALL(*facade, check_connect()).WillByDefault(Return(true));
    }
}

TEST_F(SessionResultTest, BinaryResultIsClassifiedByTheSignOfTheProfit)
{
    // The rows build on each other: wins, losses and lucro are totals after the row, so reordering
    // them means recomputing the columns. The sum goes 8.5, -1.5, -1.5, 1.175, 1.04, and an equal
    // result moves neither count. The stored profits follow the doubles' true values: 2.675 lies
    // just under the tie and becomes 2.67, while 0.135 lies just above it and gives -0.14.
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
        { "loose", Number(-0.135), "loss", Number(-0.14), 2, 2, 1.04 },
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        const OperationRecordPtr placed = place("B", ++number, true, 10.0);
        // Matching on the id shows that the wait uses the broker's id from the buy reply, not the
        // order's number.
        EXPECT_CALL(*facade, await_binary_settlement(500 + number, DoubleEq(1.0), _))
            .WillOnce(Return(BinaryWinResult { c.word, c.profit }));

        const OperationRecordPtr record = session->checar_win(number, "buy", 1);

        // Compares pointers: the result is written into the record handed out when the order was
        // placed, not into a copy.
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
    // A digital settlement has no result word, so the sign of the profit alone decides. The zero
    // counts as neither win nor loss, which is why three orders leave a score of 1 to 1.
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
    // Expired: the books show an order settled only from its expiry on.
    for (const auto& placed : { place("B", 1), place("D", 2) }) {
        placed->exp_time = Number(Clock::instance().epoch_seconds());
    }
    for (const char kind : { 'B', 'D' }) {
        SCOPED_TRACE(kind);
        const int number = kind == 'B' ? 1 : 2;
        // A wait ends with the connection (a look at what is filed does not); the first
        // reconnect fails, the next one holds.
        bool up = true;
        int connects = 0;
        // The lambdas share up and connects by reference: the wait drops the connection, the
        // second connect restores it and check_connect reports it. Together they act as one small
        // broker.
        ON_CALL(*facade, check_connect()).WillByDefault([&] { return up; });
        // Exactly two tries are allowed. Another real wait after the reconnect would drop the
        // connection again and call for a third, so the session has to turn to the books first.
        EXPECT_CALL(*facade, connect()).Times(2).WillRepeatedly([&] {
            if (++connects == 1) {
                throw FacadeError("connection refused");
            }
            up = true;
            return FacadeStatus { true, std::nullopt };
        });
        if (kind == 'B') {
            EXPECT_CALL(*facade, await_binary_settlement(501, _, _)).WillRepeatedly([&](auto, auto, auto limit) {
                // A limit of zero is a look at what is already filed and leaves the connection as
                // it was. A longer limit is a real wait and brings it down.
                up = up && limit.count() == 0;
                return BinaryWinResult {};
            });
        } else {
            EXPECT_CALL(*facade, await_digital_settlement(502, _)).WillRepeatedly([&](auto, auto limit) {
                up = up && limit.count() == 0;
                return DigitalWinResult { false, {} };
            });
        }
        // One question has to be enough: a second one would exceed WillOnce and fail the test.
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

// What a broker pushes of a settlement moves money only within what an honest
// settlement of the order could: anything else is said once in the log, never
// booked, and the order is settled by the books once its expiry has come.
TEST_F(SessionResultTest, ASettlementNoHonestBrokerCouldSendIsNeverBookedAndTheBooksSettleTheOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Every order here has a stake of 1.00 at a payout of 80, so an honest win is 0.80 and the
    // worst loss is -1.00. Each row breaks one rule of amount, sign, word, number or time. The
    // early push has the right amount and is refused for its time alone, 50 s before the expiry.
    const struct
    {
        const char* name;
        std::optional<std::string> word; // none: the report cannot be read
        double profit;
        double received; // seconds from the expiry
    } binaries[] = {
        { "a win of 500.00 on a stake of 1.00 at a payout of 80", "win", 500.0, 0.5 },
        { "a gain past the payout's margin", "win", 1.05, 0.5 },
        { "an honest win pushed 50 s before its expiry", "win", 0.8, -50 },
        { "a win that loses", "win", -0.5, 0.5 },
        { "a loss of more than the stake", "loose", -501.0, 0.5 },
        { "a word no settlement has", "maybe", 0.5, 0.5 },
        { "a win of nan", "win", nan, 0.5 },
        { "a win of infinity", "win", std::numeric_limits<double>::infinity(), 0.5 },
        { "a report whose win_amount is no number", std::nullopt, 0, 0.5 },
    };
    // These reports carry neither a word nor a time, so the profit is all there is to judge. The
    // nan has its sign flipped, and must be refused with either sign.
    const struct
    {
        const char* name;
        double profit;
    } digitals[] = { { "a digital gain of 1e308", 1e308 }, { "a digital loss of nan", -nan } };

    int number = 0;
    // What lucro should hold if the books' 0.8 alone is booked: 8.8 after all 11 orders. A forged
    // amount that slipped in would throw off this sum for the rest of the test.
    double honest = 0;
    // Runs one case from placing to checking. The push callback gets the id and expiry because
    // they exist only once the order is placed, and it sets its expectations before the result is
    // read.
    const auto settle = [&](char kind, const char* name, const std::function<void(std::int64_t, double)>& push) {
        SCOPED_TRACE(name);
        const OperationRecordPtr placed = place(kind == 'B' ? "B" : "D", ++number, true, 1.0, 80.0);
        const std::int64_t id = 500 + number;
        const double expiry = Clock::instance().epoch_seconds() + 57;
        placed->exp_time = Number(expiry);
        push(id, expiry);
        // The books show it settled from its expiry on, as an honest broker's do.
        EXPECT_CALL(*facade, placed_options(kind, _)).WillRepeatedly([id, expiry] {
            BrokerOption option = closedInBooks(id, "win", 0.8);
            option.closed = Clock::instance().epoch_seconds() >= expiry;
            return std::optional<std::vector<BrokerOption>>(std::vector<BrokerOption> { option });
        });
        // Counted after placing, so that only lines written while the result is read are compared.
        const auto logged = logLines().size();

        const OperationRecordPtr record = session->checar_win(number, "buy", 1);

        honest += 0.8;
        EXPECT_EQ(record->result, "win");
        EXPECT_EQ(record->profit.str(), "0.8");
        EXPECT_NEAR(session->lucro(), honest, 1e-9);
        // The books show the order closed from its expiry on, so an earlier end would mean that
        // the pushed settlement was believed.
        EXPECT_GE(Clock::instance().epoch_seconds(), expiry);
        EXPECT_LE(Clock::instance().epoch_seconds(), expiry + 60);
        const auto lines = logLines();
        // Exactly one line, however often the session asks again. A failing ASSERT leaves the
        // lambda, not the test, and keeps back() from running on an empty list.
        ASSERT_EQ(lines.size(), logged + 1) << ::testing::PrintToString(lines);
        // rfind with position 0 can match only at the start, so this tests for a prefix; the
        // reason after the colon is left open.
        EXPECT_EQ(lines.back().rfind("settlement of order " + std::to_string(id) + " not taken: ", 0), 0u)
            << lines.back();
        ::testing::Mock::VerifyAndClearExpectations(facade);
    };
    for (const auto& c : binaries) {
        settle('B', c.name, [&](std::int64_t id, double expiry) {
            // Asked once: after a settlement it cannot believe, the session asks only the books.
            auto& call = EXPECT_CALL(*facade, await_binary_settlement(id, _, _)).Times(1);
            if (c.word) {
                call.WillOnce(Return(BinaryWinResult { c.word, Number(c.profit), expiry + c.received }));
            } else {
                // An unreadable report arrives as an exception from the wait. It must count as a
                // refused settlement and not end the reading, as the books still have to settle
                // the order.
                call.WillOnce(Throw(FacadeError("option result with a non-numeric \"win_amount\"")));
            }
        });
    }
    for (const auto& c : digitals) {
        settle('D', c.name, [&](std::int64_t id, double) {
            EXPECT_CALL(*facade, await_digital_settlement(id, _))
                .WillOnce(Return(DigitalWinResult { true, Number(c.profit) }));
        });
    }
    EXPECT_EQ(session->placar_win(), number);
    EXPECT_EQ(session->placar_loss(), 0);
}

// The books' answers go through the same checks: an order they settle with a
// number no honest settlement has is not booked, and its wait ends at its bound.
TEST_F(SessionResultTest, BooksThatSettleAnOrderOutOfRangeLeaveItWithoutAResult)
{
    int number = 0;
    // With a stake of 1.00 at a payout of 80 the amounts are a win too large, no number at all and
    // a loss of twice the stake. The nan gets the word "win" below, because nan < 0 is false.
    for (const double forged : { 500.0, std::numeric_limits<double>::quiet_NaN(), -2.0 }) {
        SCOPED_TRACE(forged);
        const OperationRecordPtr placed = place("B", ++number, true, 1.0, 80.0);
        const std::int64_t id = 500 + number;
        const double expiry = Clock::instance().epoch_seconds() + 57;
        placed->exp_time = Number(expiry);
        ON_CALL(*facade, await_binary_settlement(id, _, _)).WillByDefault(Return(BinaryWinResult {}));
        // The books repeat the same closed row at every question. The session has to refuse it
        // each time, yet log it once, as the count below checks.
        EXPECT_CALL(*facade, placed_options('B', _))
            .WillRepeatedly(
                Return(std::vector<BrokerOption> { closedInBooks(id, forged < 0 ? "loose" : "win", forged) }));
        const auto logged = logLines().size();

        EXPECT_THROW(session->checar_win(number, "buy", 1), FacadeError);

        // The record stays as it was when placed: a refused settlement leaves no partial result
        // behind.
        EXPECT_EQ(placed->result, "open");
        EXPECT_LE(Clock::instance().epoch_seconds(), expiry + 60);
        const auto lines = logLines();
        ASSERT_EQ(lines.size(), logged + 1) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines.back().rfind("settlement of order " + std::to_string(id) + " in the books not taken: ", 0), 0u);
        ::testing::Mock::VerifyAndClearExpectations(facade);
    }
    EXPECT_EQ(session->placar_win() + session->placar_loss(), 0);
    EXPECT_EQ(session->lucro(), 0.0);
}

// The broker's side of a result reading on the fake clock: a settlement pushed
// at `pushedAt` (never when empty) and filed by the order's id, and books whose
// every answer comes `booksLate` after its question, listing the order settled
// from its expiry on. A question waits 15 s for its answer; one left unanswered
// is still taken by a later question waiting when its late answer lands.
class SlowBroker
{
public:
    SlowBroker(FakeClock& clock, std::int64_t id, double expiry, std::optional<double> pushedAt, double booksLate)
        : m_clock(clock)
        , m_id(id)
        , m_expiry(expiry)
        , m_pushedAt(pushedAt)
        , m_booksLate(booksLate)
    {
    }

    // Routes the mock's waits and questions to this object. The actions hold this, so the broker
    // has to live as long as the facade may call them. The waits are matched by id, while
    // questions to the books are answered for either kind.
    void script(MockTradingFacade& facade)
    {
        ON_CALL(facade, await_binary_settlement(m_id, _, _)).WillByDefault([this](auto, auto, auto limit) {
            return awaitPush(limit) ? BinaryWinResult { "win", Number(0.8) } : BinaryWinResult {};
        });
        ON_CALL(facade, await_digital_settlement(m_id, _)).WillByDefault([this](auto, auto limit) {
            // The profit is filled in even when nothing was pushed; the flag is what tells the
            // session whether to read it.
            return DigitalWinResult { awaitPush(limit), Number(0.8) };
        });
        ON_CALL(facade, placed_options(_, _)).WillByDefault([this](char, std::chrono::duration<double> keep) {
            return ask(keep);
        });
    }

    std::vector<double> asked; // when each question began, broker seconds
    std::vector<double> kept; // how long each was to stay awaited, seconds
    std::optional<double> lastAnswered; // when the last question ended, broker seconds

private:
    double now() const { return m_clock.epoch_seconds(); }
    // A moment already past returns at once, which lets callers pass the time of something that
    // has happened.
    void sleepUntil(double moment)
    {
        if (moment > now()) {
            m_clock.sleep_for(
                std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(moment - now())));
        }
    }

    // Moves the clock to the push if it falls within the limit, otherwise to the limit's end. A
    // push from before the call is found at once, even with a limit of 0, because it stays filed.
    // With a push at 8 s and a wait from 0 s, a limit of 5 ends empty at 5 s and a limit of 10
    // succeeds at 8 s.
    bool awaitPush(std::chrono::duration<double> limit)
    {
        const double until = now() + limit.count();
        if (m_pushedAt && *m_pushedAt <= until) {
            sleepUntil(*m_pushedAt);
            return true;
        }
        sleepUntil(until);
        return false;
    }

    // With books 20 s late, a question sent at 5 s after the expiry would be answered at 25 s, but
    // gives up at 20 s. Asked again at 20 s, the first question's answer lands at 25 s and is
    // taken, provided that question was kept until then. Kept for just 15 s it would have lapsed
    // at 20 s, and the second answer would not come before 40 s.
    std::optional<std::vector<BrokerOption>> ask(std::chrono::duration<double> keep)
    {
        asked.push_back(now());
        kept.push_back(keep.count());
        const double bound = now() + 15;
        // The earliest answer still awaited lands first.
        std::optional<double> landing;
        for (const auto& [sentAt, until] : m_waiting) {
            const double lands = sentAt + m_booksLate;
            // An earlier question counts if its answer comes before its own deadline and has not
            // already landed; an answer that landed while nobody was asking is lost.
            if (lands <= until && lands >= now() - 1e-9 && (!landing || lands < *landing)) {
                landing = lands;
            }
        }
        const double own = now() + m_booksLate;
        // Recorded after the loop, so the question does not find itself there. The max keeps it
        // awaited for at least the 15 s it waits itself.
        m_waiting.emplace_back(now(), now() + std::max(15.0, keep.count()));
        if (!landing || own < *landing) {
            landing = own;
        }
        if (*landing > bound) {
            sleepUntil(bound);
            lastAnswered = now();
            return std::nullopt;
        }
        sleepUntil(*landing);
        lastAnswered = now();
        BrokerOption option;
        option.id = m_id;
        // Judged when the answer lands, not when the question was sent, so a question sent before
        // the expiry can still return a settled order.
        option.closed = now() >= m_expiry;
        option.word = "win";
        option.profit = Number(0.8);
        return std::vector<BrokerOption> { option };
    }

    FakeClock& m_clock;
    std::int64_t m_id;
    double m_expiry;
    std::optional<double> m_pushedAt;
    double m_booksLate;
    std::vector<std::pair<double, double>> m_waiting; // each question's send and how long it is awaited
};

// The books are asked from 5 s after the expiry on, and each question stays
// awaited until the result's bound, the expiry plus 60 s: a settlement never
// pushed is read from books 20 s late, well before the bound.
TEST_F(SessionResultTest, ASettlementNeverPushedIsReadFromBooksAnsweringLate)
{
    int number = 0;
    for (const char kind : { 'B', 'D' }) {
        SCOPED_TRACE(kind);
        const OperationRecordPtr placed = place(kind == 'B' ? "B" : "D", ++number, true, 1.0, 80.0);
        const double expiry = clock.clock().epoch_seconds() + 57;
        placed->exp_time = Number(expiry);
        // No push at all and books 20 s late: a single question gives up after 15 s, so the result
        // depends on the first one staying awaited.
        SlowBroker broker(clock.clock(), 500 + number, expiry, std::nullopt, 20);
        broker.script(*facade);

        const OperationRecordPtr record = session->checar_win(number, "buy", 1);

        EXPECT_EQ(record->result, "win");
        EXPECT_EQ(record->profit.str(), "0.8");
        ASSERT_FALSE(broker.asked.empty());
        EXPECT_DOUBLE_EQ(broker.asked.front(), expiry + 5) << "first asked 5 s after the expiry";
        EXPECT_NEAR(broker.kept.front(), 55, 1e-6) << "awaited until the expiry plus 60 s";
        EXPECT_LE(clock.clock().epoch_seconds(), expiry + 60);
        ::testing::Mock::VerifyAndClearExpectations(facade);
    }
    EXPECT_EQ(session->placar_win(), 2);
}

// What is already filed is read before the books are asked, and again after
// each of their answers: a settlement pushed at the expiry, or while a question
// to books 20 s late waits, is booked without waiting for another question.
TEST_F(SessionResultTest, ASettlementFiledIsReadBeforeTheBooksAndAfterEachOfTheirAnswers)
{
    // In the second case the clock is moved 67 s on, to 10 s after the expiry, so the push is long
    // filed when reading starts. In the third, the first question runs from 5 s to 20 s while the
    // push comes at 8 s: it is booked when the question ends at 20 s, without a second one.
    const struct
    {
        const char* name;
        double pushed; // seconds from the expiry
        bool foundInBooks; // the books are asked first
        std::size_t questions;
        double booked; // seconds from the expiry
    } cases[] = {
        { "pushed at the expiry", 0, false, 0, 0 },
        { "pushed at the expiry, the order found in the books", -10, true, 0, -10 },
        { "pushed while the first question waits", 8, false, 1, 20 },
    };
    int number = 0;
    for (const auto& c : cases) {
        for (const char kind : { 'B', 'D' }) {
            SCOPED_TRACE(std::string(c.name) + " " + kind);
            const OperationRecordPtr placed = place(kind == 'B' ? "B" : "D", ++number, true, 1.0, 80.0);
            const double expiry = clock.clock().epoch_seconds() + 57;
            placed->exp_time = Number(expiry);
            placed->found_in_books = c.foundInBooks;
            if (c.foundInBooks) {
                clock.clock().advance(std::chrono::seconds(67));
            }
            SlowBroker broker(clock.clock(), 500 + number, expiry, expiry + c.pushed, 20);
            broker.script(*facade);

            const OperationRecordPtr record = session->checar_win(number, "buy", 1);

            EXPECT_EQ(record->result, "win");
            EXPECT_EQ(broker.asked.size(), c.questions);
            // A result cannot be booked before the reading starts. For the second case that is
            // max(-10, 10), so 10 s after the expiry.
            EXPECT_DOUBLE_EQ(clock.clock().epoch_seconds(), expiry + std::max(c.booked, c.foundInBooks ? 10.0 : 0.0));
            ::testing::Mock::VerifyAndClearExpectations(facade);
        }
    }
}

// No question to the books begins at the result's bound, the expiry plus 60 s,
// or after it: with books that never answer, the reading ends by that bound
// plus one question's 15 s.
TEST_F(SessionResultTest, NoQuestionToTheBooksBeginsAtTheBoundOrAfterIt)
{
    int number = 0;
    for (const char kind : { 'B', 'D' }) {
        SCOPED_TRACE(kind);
        const OperationRecordPtr placed = place(kind == 'B' ? "B" : "D", ++number, true, 1.0, 80.0);
        const double expiry = clock.clock().epoch_seconds() + 57;
        placed->exp_time = Number(expiry);
        // Answers 1000 s late never land within a question's 15 s here. Questions following at
        // once from 5 s would begin at 5, 20, 35 and 50 s, and the last would end at 65 s, past
        // the bound but within its 15 s.
        SlowBroker broker(clock.clock(), 500 + number, expiry, std::nullopt, 1000);
        broker.script(*facade);

        EXPECT_THROW(session->checar_win(number, "buy", 1), FacadeError);

        ASSERT_FALSE(broker.asked.empty());
        EXPECT_LT(broker.asked.back(), expiry + 60);
        EXPECT_GE(broker.asked.back(), expiry + 60 - 15) << "asked until near the bound";
        EXPECT_LE(clock.clock().epoch_seconds(), expiry + 60 + 15);
        EXPECT_GE(clock.clock().epoch_seconds(), expiry + 60);
        ::testing::Mock::VerifyAndClearExpectations(facade);
    }
}

TEST_F(SessionResultTest, OrdersWithoutABrokerResultAreReturnedUnchangedAfterABalanceRead)
{
    place("B", 1, false);
    place("D", 2, false);
    place("b", 3);
    EXPECT_CALL(*facade, await_binary_settlement(_, _, _)).Times(0);
    EXPECT_CALL(*facade, await_digital_settlement(_, _)).Times(0);
    for (int number : { 1, 2, 3 }) {
        // Compared as text taken beforehand, because the session changes records in place and
        // comparing the pointer would show nothing.
        const std::string before = recordText(session->operacao("buy", number));
        // Each order gets its own balance, 51, 52 and 53, so a value kept from an earlier read
        // would be noticed.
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
    EXPECT_CALL(*facade, placed_options('B', _)).WillRepeatedly(Return(std::vector<BrokerOption> { stillOpen }));
    // The digital's books give no answer at all, while the binary's list the order as still open.
    // Neither may end the reading early or settle it.
    EXPECT_CALL(*facade, placed_options('D', _)).WillRepeatedly(Return(std::nullopt));
    EXPECT_CALL(*facade, get_balance()).Times(0);

    EXPECT_THROW(session->checar_win(1, "buy"), FacadeError);
    EXPECT_LE(Clock::instance().epoch_seconds(), kBound);
    // The digital's expiry was never read: the longest expiry bounds it.
    const double start = Clock::instance().epoch_seconds();
    EXPECT_THROW(session->checar_win(2, "buy", 30), FacadeError);
    // The digital's buy reply held no expiry, so the time is counted from the start of this call
    // instead of from kExpiry.
    EXPECT_LE(Clock::instance().epoch_seconds() - start,
        std::chrono::duration<double>(BrokerSession::kLongestExpiry + BrokerSession::kResultMargin).count());
    // A number that was never placed is an error of the caller and throws a different type from a
    // result that did not come.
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

    // Indexed by number - 1. A status of 2000 is a sale, while 4000 and a null reply are not.
    // Order 6 has a reply without a status and still counts as sold.
    const char* expected[] = { "sell", "erro_sell", "erro_sell", "sell", "erro_sell", "sell" };
    for (int number = 1; number <= 6; ++number) {
        EXPECT_EQ(session->vender_ordem(number, "buy")->result, expected[number - 1]) << number;
        EXPECT_EQ(session->operacao("buy", number)->profit.str(), "0");
    }
    // Order 5 threw and order 6 sold after it, so its message is still last only if a successful
    // sale logs nothing.
    EXPECT_EQ(logLines().back(), "close failed");
}

TEST_F(SessionResultTest, SaleOfAnUnplacedOrderDoesNothingButReadTheBalance)
{
    // The order is in the caller's own map and not in the session, under its side and its number
    // as text. The sale must look there, and the balance may be read just once over the two calls.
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
    // The four orders take the four ways a close can go: closed and read, refused, closed but
    // unreadable, and failed with an exception. Since get_position has expectations for 501 and
    // 503 alone, gMock fails the test if the session asks for the position of an order that was
    // not closed.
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
    // The position was closed but its profit could not be read, so the result is "erro" and not
    // "erro_sell", which stands for a close that did not happen.
    EXPECT_EQ(session->vender_ordem(3, "buy")->result, "erro");
    EXPECT_EQ(session->vender_ordem(4, "buy")->result, "erro_sell");
    // The unreadable position and the exception add one line each, two in all.
    EXPECT_EQ(logLines().size(), linesBefore + 2);
}

} // namespace
} // namespace robo::test
