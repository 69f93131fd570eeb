/*
 * Places, settles, refuses and sells orders through a BrokerSession that talks to a simulated
 * broker, then compares the operation record, the log and the score with the simulator's own
 * account book. Market switches, payouts and silent messages are set before running() starts the
 * session. enviar_ordem files a record under a channel and a number, and checar_win or
 * vender_ordem later updates that same record. Time passes for settlement by advancing the market,
 * so the outcome tests do not wait for a real expiry.
 */
#include "SessionLoopback.h"

#include "brokersim/AccountBook.h"
#include "support/ShiftedClock.h"

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace robo::test {
namespace {

// The market's word and the session's differ for a lost order: "loose" is forced and "loss" is
// filed. A draw counts as neither win nor loss, so both counters stay 0.
struct OutcomeCase
{
    const char* name;
    const char* tipo;
    const char* forced; // what the market settles
    const char* result; // what the session files
    double profit; // stake 10; binary and turbo pay 80 %, digital 90 %
    int wins;
    int losses;
};

class SessionLoopbackOutcome : public SessionLoopback, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(SessionLoopbackOutcome, OrderIsPlacedThenItsSettledResultIsFiled)
{
    const OutcomeCase& c = GetParam();
    ASSERT_TRUE(m_sim->market().set_payout("EURUSD", 80, 80, 90));
    m_market->switches().force_outcome(c.forced);
    BrokerSession& s = running();

    const OperationRecordPtr placed = s.enviar_ordem("EURUSD", c.tipo, 1, 10.0, "call", 7, "buy");
    ASSERT_TRUE(placed->check) << placed->id_number.dump();
    // The id field also carries the broker's message on a refusal, so its type is checked as well
    // as the flag.
    ASSERT_TRUE(placed->id_number.is_number_integer());
    EXPECT_EQ(placed->result, "open");
    ASSERT_TRUE(placed->taxa && placed->exp_time);
    EXPECT_GT(placed->exp_time->as_double(), facade().get_server_timestamp());
    // Binary expiries come from the broker as whole seconds, digital ones from milliseconds.
    EXPECT_EQ(placed->exp_time->is_int(), std::string(c.tipo) == "B");
    // Pointer equality: the session hands out its stored record, not a copy, so `placed` changes
    // when the order is settled.
    EXPECT_EQ(s.operacao("buy", 7), placed);
    EXPECT_DOUBLE_EQ(s.amount_balance()->as_double(), amountOf(sim::kPracticeBalance));
    const std::vector<std::string> logged = logEntries();
    ASSERT_EQ(logged.size(), 1u);
    // Compared before settlement, because checar_win rewrites the result and profit of this same
    // record and the logged line would no longer match.
    EXPECT_EQ(logged[0], LogValue(placed->to_json()).str());

    // Carries the market past the expiry of the one-minute order, so that checar_win finds it
    // settled.
    m_market->advance(std::chrono::seconds(200));
    const OperationRecordPtr settled = s.checar_win(7, "buy", 0.05);
    EXPECT_EQ(settled, placed);
    EXPECT_EQ(settled->result, c.result);
    EXPECT_DOUBLE_EQ(settled->profit.as_double(), c.profit);
    EXPECT_DOUBLE_EQ(s.lucro(), c.profit);
    EXPECT_EQ(s.placar_win(), c.wins);
    EXPECT_EQ(s.placar_loss(), c.losses);
    EXPECT_DOUBLE_EQ(s.amount_balance()->as_double(), amountOf(sim::kPracticeBalance));
    // Checks the broker's book itself: a digital win ends at the start amount plus 9, a loss at
    // the start amount minus 10.
    EXPECT_DOUBLE_EQ(amountOf(sim::kPracticeBalance), sim::kPracticeStartAmount + c.profit);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SessionLoopbackOutcome,
    ::testing::Values(OutcomeCase { "BinaryWin", "B", "win", "win", 8.0, 1, 0 },
        OutcomeCase { "BinaryLoss", "B", "loose", "loss", -10.0, 0, 1 },
        OutcomeCase { "BinaryDraw", "B", "equal", "equal", 0.0, 0, 0 },
        OutcomeCase { "DigitalWin", "D", "win", "win", 9.0, 1, 0 },
        OutcomeCase { "DigitalLoss", "D", "loose", "loss", -10.0, 0, 1 }),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

struct RefusalCase
{
    const char* name;
    const char* tipo;
    bool assetClosed; // otherwise the market refuses every order with kRefusal
    const char* message;
};

constexpr const char* kRefusal = "Not enough money";

// Runs each refusal for both order kinds, since a binary and a digital refusal leave differently
// shaped records.
class SessionLoopbackRefusal : public SessionLoopback, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(SessionLoopbackRefusal, RefusedOrderIsFiledOpenWithTheBrokersAnswer)
{
    const RefusalCase& c = GetParam();
    if (c.assetClosed) {
        ASSERT_TRUE(m_sim->market().set_open("EURUSD", false));
    } else {
        m_market->switches().refuse_orders(kRefusal);
    }
    BrokerSession& s = running();
    const double before = amountOf(sim::kPracticeBalance);

    const OperationRecordPtr refused = s.enviar_ordem("EURUSD", c.tipo, 1, 10.0, "put", 3, "buy");
    EXPECT_FALSE(refused->check);
    // A refusal is told by `check` alone; the result stays "open", as for an order still running.
    EXPECT_EQ(refused->result, "open");
    EXPECT_FALSE(refused->exp_time);
    // A binary refusal stores the message itself as the id and leaves the rate empty. A digital
    // one stores an object with a "message" key and a rate of 0.
    if (std::string(c.tipo) == "B") {
        EXPECT_EQ(refused->id_number, c.message);
        EXPECT_FALSE(refused->taxa);
    } else {
        EXPECT_EQ(refused->id_number.value("message", ""), c.message) << refused->id_number.dump();
        ASSERT_TRUE(refused->taxa);
        EXPECT_EQ(refused->taxa->as_double(), 0.0);
    }
    EXPECT_EQ(logEntries(), std::vector<std::string> { LogValue(refused->to_json()).str() });

    // A refused order has no result to wait for; the balance is read all the same.
    const OperationRecordPtr after = s.checar_win(3, "buy", 0.05);
    EXPECT_EQ(after->result, "open");
    EXPECT_EQ(s.placar_win() + s.placar_loss(), 0);
    EXPECT_DOUBLE_EQ(amountOf(sim::kPracticeBalance), before);
    EXPECT_DOUBLE_EQ(s.amount_balance()->as_double(), before);
}

INSTANTIATE_TEST_SUITE_P(Refusals, SessionLoopbackRefusal,
    ::testing::Values(RefusalCase { "BinaryRefused", "B", false, kRefusal },
        RefusalCase { "BinaryOnClosedAsset", "B", true, "Active is suspended" },
        RefusalCase { "DigitalRefused", "D", false, kRefusal },
        RefusalCase { "DigitalOnClosedAsset", "D", true, "Active is suspended" }),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Six threads place orders and then six collect results on one session. Odd numbers are binary and
// even ones digital, three of each, so a lost update shows up in the win count or the profit.
TEST_F(SessionLoopback, WorkersTradingAtOnceEachGetTheirOwnRecordAndEveryResultCounts)
{
    ASSERT_TRUE(m_sim->market().set_payout("EURUSD", 80, 80, 90));
    m_market->switches().force_outcome("win");
    BrokerSession& s = running();
    constexpr int kWorkers = 6;
    // Sized before the threads start: each writes only its own slot and nothing reallocates, so
    // the vector needs no lock.
    std::vector<OperationRecordPtr> placed(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&s, &placed, i] {
            placed[static_cast<std::size_t>(i)]
                = s.enviar_ordem("EURUSD", i % 2 ? "B" : "D", 1, 10.0, "call", i, "buy");
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Duplicates collapse in a set, so six distinct ids prove that no two workers were given the
    // same order.
    std::set<std::int64_t> ids;
    for (int i = 0; i < kWorkers; ++i) {
        const OperationRecordPtr& record = placed[static_cast<std::size_t>(i)];
        ASSERT_TRUE(record->check) << record->id_number.dump();
        EXPECT_EQ(s.operacao("buy", i), record);
        ids.insert(record->id_number.get<std::int64_t>());
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kWorkers));
    EXPECT_EQ(logEntries().size(), static_cast<std::size_t>(kWorkers));

    m_market->advance(std::chrono::seconds(200));
    workers.clear();
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&s, i] { s.checar_win(i, "buy", 0.05); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(s.placar_win(), kWorkers);
    // Three binary wins of 8 and three digital wins of 9 make 51.
    EXPECT_DOUBLE_EQ(s.lucro(), 3 * 8.0 + 3 * 9.0);
    EXPECT_DOUBLE_EQ(s.amount_balance()->as_double(), sim::kPracticeStartAmount + s.lucro());
}

TEST_F(SessionLoopback, FiveMinuteBinaryOrderEndsOnTheBrokersNextFiveMinuteMark)
{
    // At hh:m4:10 the table gives one minute. The broker clock and this
    // machine's must agree: the expiration is chosen by the seconds left on
    // the local clock, so a skewed broker alone would depend on the time of day.
    const ShiftedClockScope at(make_datetime(2026, 6, 10, 10, 4, 10));
    BrokerSession& s = running();
    // Characters 1 and 2 of "04:10" are "4:", so any minute ending in 4 passes; this guards the
    // premise before orders are sent.
    ASSERT_EQ(s.get_time_now("%M:%S").substr(1, 2), "4:") << s.get_time_now("%H:%M:%S");

    const OperationRecordPtr fiveMinute = s.enviar_ordem("EURUSD", "B", 5, 10.0, "call", 1, "buy");
    const OperationRecordPtr oneMinute = s.enviar_ordem("EURUSD", "B", 1, 10.0, "call", 2, "buy");
    // The last argument switches the adjustment off, so this order keeps its five minutes and must
    // end later than the two others.
    const OperationRecordPtr untouched = s.enviar_ordem("EURUSD", "B", 5, 10.0, "call", 3, "buy", false);
    for (const OperationRecordPtr& record : { fiveMinute, oneMinute, untouched }) {
        ASSERT_TRUE(record->check && record->exp_time) << record->id_number.dump();
    }
    EXPECT_EQ(fiveMinute->exp_time->str(), oneMinute->exp_time->str());
    EXPECT_NE(fiveMinute->exp_time->str(), untouched->exp_time->str());
}

TEST_F(SessionLoopback, OrdersClosedEarlyAreFiledAsSold)
{
    BrokerSession& s = running();
    for (const char* tipo : { "B", "D" }) {
        // The letter's character code serves as operation number, which keeps the two orders under
        // separate records.
        const int number = tipo[0];
        const OperationRecordPtr placed = s.enviar_ordem("EURUSD", tipo, 5, 10.0, "call", number, "buy");
        ASSERT_TRUE(placed->check) << placed->id_number.dump();

        const OperationRecordPtr sold = s.vender_ordem(number, "buy");
        EXPECT_EQ(sold, placed);
        EXPECT_EQ(sold->result, "sell") << tipo;
        // A sale files an integer zero as profit, and below it counts as neither win nor loss.
        EXPECT_EQ(sold->profit.str(), "0") << tipo;
    }
    EXPECT_EQ(s.placar_win() + s.placar_loss(), 0);
    EXPECT_DOUBLE_EQ(s.amount_balance()->as_double(), amountOf(sim::kPracticeBalance));
}

TEST_F(SessionLoopback, SaleThatTheBrokerNeverAnswersIsAFailedSale)
{
    m_sim->scenario().silent_names.insert("sendMessage/sell-options");
    FacadeTimings quick;
    // The session waits this long for a reply, so the unanswered sale fails after two seconds. The
    // failure comes back as a result on the record, not as an exception.
    quick.reply = std::chrono::duration<double>(2.0);
    BrokerSession& s = running(quick);
    ASSERT_TRUE(s.enviar_ordem("EURUSD", "B", 5, 10.0, "call", 1, "buy")->check);

    EXPECT_EQ(s.vender_ordem(1, "buy")->result, "erro_sell");
}

} // namespace
} // namespace robo::test
