/*
 * Takes binary and digital orders from placement to result against a simulated broker, including
 * refusals, lost connections, late answers and orders that were not sent. A typical test fixes the
 * market's outcome, places an order, advances the market past expiry and asks for the result by
 * the id the placement returned. Where the answer is missing, the order is found again by its
 * answer key, in the broker's books through placed_options(), or among pushed settlements through
 * pushed_options(). Some tests also reach into ReplySlots::shared(), whose mutex must be held for
 * that and released before the facade is called again.
 */
#include "FacadeLoopback.h"

#include "brokerapi/ReplySlots.h"
#include "brokerapi/facade/SlotWait.h"
#include "brokersim/AccountBook.h"
#include "brokersim/HostileFrames.h"
#include "brokersim/SimMarket.h"

#include <nlohmann/json.hpp>

#include <set>
#include <thread>
#include <vector>

namespace robo::test {
namespace {

using json = FacadeJson;

// One forced outcome with the profit it must give. The word serves twice: it is set on the market
// and expected back from check_win_v4().
struct BinaryCase
{
    const char* outcome;
    double profit; // stake 10 at a turbo payout of 80 %
};

// Adds the parameter to the loopback fixture, so one test body runs once for each outcome.
class BinaryOutcome : public FacadeLoopback, public ::testing::WithParamInterface<BinaryCase>
{
};

TEST_P(BinaryOutcome, BuyThenCheckWinGivesTheSettledProfitAndMovesTheBalance)
{
    // All the payouts are equal, so the expected profit does not depend on which of them the order
    // falls under.
    ASSERT_TRUE(m_sim->market().set_payout("EURUSD", 80, 80, 80));
    m_market->switches().force_outcome(GetParam().outcome);
    BrokerFacade& f = connected();
    // Read before the stake leaves the balance, so the difference at the end is the net result: 8
    // more after a win, 10 less after a loss.
    const double before = amount_of(*f.get_balance_id());

    const BinaryBuyResult placed = f.buy(10.0, "EURUSD", "call", 1);
    // The id is a JSON value because a failed order carries a text there; it may be read as a
    // number only after check is known to be true.
    ASSERT_TRUE(placed.check) << placed.id.dump();
    ASSERT_TRUE(placed.id.is_number_integer());
    ASSERT_TRUE(placed.rate && placed.expiry);
    EXPECT_GT(*placed.expiry, static_cast<std::int64_t>(f.get_server_timestamp()));

    // Carries the market past the expiry of the one-minute order, so its settlement exists when
    // the result is asked for.
    m_market->advance(std::chrono::seconds(200));
    const BinaryWinResult result = f.check_win_v4(placed.id.get<std::int64_t>());
    EXPECT_EQ(result.word, GetParam().outcome);
    ASSERT_TRUE(result.profit);
    EXPECT_DOUBLE_EQ(result.profit->as_double(), GetParam().profit);
    EXPECT_DOUBLE_EQ(amount_of(*f.get_balance_id()), before + GetParam().profit);
    // The report stays: asking again gives the same answer.
    EXPECT_EQ(f.check_win_v4(placed.id.get<std::int64_t>()).word, GetParam().outcome);
}

// With a stake of 10 a win brings 10 * 0.80 = 8.0, a loss costs the whole stake, and an equal
// close returns it, which leaves 0.0.
INSTANTIATE_TEST_SUITE_P(Outcomes, BinaryOutcome,
    ::testing::Values(BinaryCase { "win", 8.0 }, BinaryCase { "loose", -10.0 }, BinaryCase { "equal", 0.0 }));

TEST_F(FacadeLoopback, RefusedBinaryOrderReturnsTheBrokersText)
{
    m_market->switches().refuse_orders("Trading is closed");
    BrokerFacade& f = connected();
    const BinaryBuyResult refused = f.buy(10.0, "EURUSD", "put", 1);
    EXPECT_FALSE(refused.check);
    // On a refusal the id field holds the broker's own words instead of a number.
    EXPECT_EQ(refused.id, "Trading is closed");
    EXPECT_FALSE(refused.no_answer) << "the broker said no: sending again is safe";
    EXPECT_FALSE(refused.rate);
    // An asset the facade does not know is an exception, not a refused order: the caller gets no
    // result to inspect.
    EXPECT_THROW(f.buy(10.0, "NOSUCHASSET", "put", 1), FacadeError);
}

TEST_F(FacadeLoopback, UnansweredBinaryOrderIsLateAndItsResultWaitEnds)
{
    FacadeTimings quick;
    // Both bounds are cut to 0.3 s, one for the placement's answer and one for the result, because
    // this test runs into each of them.
    quick.order_answer = std::chrono::duration<double>(0.3);
    quick.binary_result = std::chrono::duration<double>(0.3);
    BrokerFacade& f = connected(quick);
    m_sim->scenario().silent_names.insert("sendMessage/binary-options.open-option");
    const BinaryBuyResult late = f.buy(10.0, "EURUSD", "call", 1);
    EXPECT_FALSE(late.check);
    // The text is fixed: it speaks of 15 seconds although the bound here is 0.3.
    EXPECT_EQ(late.id, "buy late 15 sec");
    EXPECT_TRUE(late.no_answer) << "no answer is no refusal";
    EXPECT_TRUE(late.expiry) << "the expiry it asked for, to look for it by";
    // This id belongs to no order placed here, so no settlement comes and the wait ends at its
    // bound with both word and profit empty.
    const BinaryWinResult never = f.check_win_v4(123456789);
    EXPECT_FALSE(never.word);
    EXPECT_FALSE(never.profit);
}

TEST_F(FacadeLoopback, AnOrderWhoseConnectionEndsIsUnansweredAtOnceAndTheBooksListIt)
{
    // Bounds of an hour: only the connection's end can end these waits.
    FacadeTimings patient;
    patient.order_answer = std::chrono::hours(1);
    patient.reply = std::chrono::hours(1);
    // The broker's clock 5 s behind the machine's: its books stamp the orders by it.
    m_sim->scenario().clock_skew_ms = -5000;
    BrokerFacade& f = connected(patient);
    // The broker still opens the order and then drops the connection, so the order stands there
    // while its answer is lost.
    m_sim->scenario().drop_after_order = 1;
    const BinaryBuyResult binary = f.buy(10.0, "EURUSD", "call", 1);
    EXPECT_FALSE(binary.check);
    EXPECT_TRUE(binary.no_answer);
    ASSERT_TRUE(binary.sent_at) << "the send time on the broker's clock";
    // With the broker 5 s behind, an order sent at machine time 1000 is stamped 995, which lies
    // below 1000 - 4 = 996. A stamp taken from the machine's own clock would fail here.
    EXPECT_LT(*binary.sent_at, Clock::instance().epoch_seconds() - 4);

    ASSERT_TRUE(f.connect().check);
    // The simulator's order count runs on across the reconnect, so 2 means the next order and not
    // the second one on this connection.
    m_sim->scenario().drop_after_order = 2;
    const FlaggedReply digital = f.buy_digital_spot("EURUSD", 5.0, "put", 1);
    EXPECT_FALSE(digital.check);
    EXPECT_TRUE(digital.no_answer);
    ASSERT_TRUE(digital.sent_at);

    ASSERT_TRUE(f.connect().check);
    // Listed in the order of placement: index 0 is the binary order and index 1 the digital one.
    const auto opened = m_sim->opened_options();
    ASSERT_EQ(opened.size(), 2u);
    const auto binaries = f.placed_options('B');
    ASSERT_TRUE(binaries);
    ASSERT_EQ(binaries->size(), 1u);
    EXPECT_EQ(binaries->front().id, opened[0].id);
    EXPECT_EQ(binaries->front().active, "EURUSD");
    EXPECT_EQ(binaries->front().action, "call");
    EXPECT_DOUBLE_EQ(binaries->front().amount, 10.0);
    // The expiry kept in the unanswered result equals the one in the books, so it can be used to
    // recognise the order there.
    EXPECT_EQ(binaries->front().expiry, *binary.expiry);
    EXPECT_FALSE(binaries->front().closed);
    // Listed in whole seconds, never before the send as the placement read it.
    EXPECT_GE(binaries->front().opened_at + 1, *binary.sent_at);
    const auto digitals = f.placed_options('D');
    ASSERT_TRUE(digitals);
    ASSERT_EQ(digitals->size(), 1u);
    EXPECT_EQ(digitals->front().id, opened[1].id);
    // The added second makes up for the dropped fraction: an order sent at 995.7 may be listed as
    // opened at 995, and 995 + 1 is still not below 995.7.
    EXPECT_GE(digitals->front().opened_at + 1, *digital.sent_at);
    EXPECT_EQ(digitals->front().action, "put");
    EXPECT_EQ(digitals->front().duration, 1);
    EXPECT_EQ(digitals->front().expiry, opened[1].expiry);
}

TEST_F(FacadeLoopback, AnAnswerThatComesAfterTheWaitIsStillTakenAsTheOrdersAnswer)
{
    FacadeTimings quick;
    // Both waits end after 0.2 s while the answers take 0.6 s, so each placement returns first and
    // its answer lands later.
    quick.order_answer = std::chrono::duration<double>(0.2);
    quick.digital_order_answer = std::chrono::duration<double>(0.2);
    BrokerFacade& f = connected(quick);
    m_sim->scenario().order_answer_delay = std::chrono::milliseconds(600);

    const BinaryBuyResult binary = f.buy(10.0, "EURUSD", "call", 1);
    const FlaggedReply digital = f.buy_digital_spot("EURUSD", 5.0, "put", 1);
    ASSERT_TRUE(binary.no_answer);
    ASSERT_TRUE(digital.no_answer);
    // The key is what ties a later answer to this order, so an unanswered result must carry one.
    ASSERT_FALSE(binary.answer_key.empty());
    ASSERT_FALSE(digital.answer_key.empty());

    std::optional<BinaryBuyResult> lateBinary;
    std::optional<BinaryBuyResult> lateDigital;
    // Each look reads both answers again, even if one was found before, so reading a late answer
    // must not use it up. The loop ends only when both are there in the same look.
    ASSERT_TRUE(robo::await_answer(
        [&] {
            lateBinary = f.late_order_answer('B', binary.answer_key);
            lateDigital = f.late_order_answer('D', digital.answer_key);
            return lateBinary && lateDigital;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50)));
    const auto opened = m_sim->opened_options();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(lateBinary->check);
    EXPECT_EQ(lateBinary->id, opened[0].id);
    EXPECT_TRUE(lateBinary->expiry);
    EXPECT_TRUE(lateDigital->check);
    EXPECT_EQ(lateDigital->id, opened[1].id);

    // An answer key stays awaited until it is let go here; after that the same question finds
    // nothing, although the answer did come.
    f.forget_order_answer('B', binary.answer_key);
    f.forget_order_answer('D', digital.answer_key);
    EXPECT_FALSE(f.late_order_answer('B', binary.answer_key)) << "no longer awaited";
}

// Books that answer after the reply bound: a query kept awaited is answered
// all the same, and a later look reads it; one let go at its wait never is.
TEST_F(FacadeLoopback, BooksAnsweredLateAreReadWhileTheirQueryIsKeptAwaited)
{
    FacadeTimings quick;
    // The reply bound of 0.1 s is well below the 0.4 s the books will take, so no single look can
    // see the answer to its own query.
    quick.reply = std::chrono::duration<double>(0.1);
    BrokerFacade& f = connected(quick);
    const FlaggedReply digital = f.buy_digital_spot("EURUSD", 5.0, "put", 1);
    const BinaryBuyResult binary = f.buy(10.0, "EURUSD", "call", 1);
    ASSERT_TRUE(digital.check);
    ASSERT_TRUE(binary.check);
    // Set only after both orders are placed and confirmed, so that the books already have
    // something to list.
    m_sim->scenario().books_answer_delay = std::chrono::milliseconds(400);
    // Asks for the books up to the given number of times and returns the number of the look that
    // succeeded together with its list, or nothing if every look failed. The keep time says how
    // long a query stays awaited after its own look has given up.
    const auto looks = [&](char kind, int tries, std::chrono::duration<double> keep) {
        for (int look = 1; look <= tries; ++look) {
            if (auto books = f.placed_options(kind, keep)) {
                return std::optional(std::make_pair(look, *books));
            }
        }
        return std::optional<std::pair<int, std::vector<BrokerOption>>>();
    };

    // Six looks of about 0.1 s last longer than the 0.4 s delay, so answers do arrive while the
    // loop still runs. They go unread because a keep time of zero lets each query go when its look
    // ends.
    EXPECT_FALSE(looks('D', 6, std::chrono::seconds(0))) << "every answer came after its query was let go";
    // Now the first query is still awaited when its answer comes after 0.4 s, and one of the
    // following looks reads it. Forty looks give about 4 s, ample room on a slow machine.
    const auto kept = looks('D', 40, std::chrono::seconds(30));
    ASSERT_TRUE(kept);
    EXPECT_GT(kept->first, 1) << "no answer comes within the reply bound";
    ASSERT_EQ(kept->second.size(), 1u);
    EXPECT_EQ(kept->second.front().id, digital.value);
    // The binary history's single slot takes a late answer without being kept.
    const auto history = looks('B', 40, std::chrono::seconds(0));
    ASSERT_TRUE(history);
    EXPECT_EQ(history->second.front().id, binary.id);
}

TEST_F(FacadeLoopback, TheBooksAreReadWhenTheyListOnlyIdResultAmountsAssetDirectionAndExpiry)
{
    BrokerFacade& f = connected();
    // Switched on before the orders, so the books that list them leave out what a full entry would
    // hold, such as the open time.
    m_market->switches().bare_history = true;
    const BinaryBuyResult binary = f.buy(10.0, "EURUSD", "call", 1);
    const FlaggedReply digital = f.buy_digital_spot("EURUSD", 5.0, "put", 1);
    ASSERT_TRUE(binary.check);
    ASSERT_TRUE(digital.check);

    const auto binaries = f.placed_options('B');
    ASSERT_TRUE(binaries);
    ASSERT_EQ(binaries->size(), 1u);
    EXPECT_EQ(binaries->front().id, binary.id);
    EXPECT_EQ(binaries->front().active, "EURUSD");
    EXPECT_EQ(binaries->front().action, "call");
    EXPECT_EQ(binaries->front().expiry, *binary.expiry);
    // Zero stands for an open time that was not listed. Code that compares open times must treat
    // it as unknown and not as a very old order.
    EXPECT_EQ(binaries->front().opened_at, 0) << "no open time listed";
    const auto digitals = f.placed_options('D');
    ASSERT_TRUE(digitals);
    ASSERT_EQ(digitals->size(), 1u);
    EXPECT_EQ(digitals->front().id, digital.value);
    EXPECT_EQ(digitals->front().active, "EURUSD");
    EXPECT_EQ(digitals->front().action, "put");
    EXPECT_DOUBLE_EQ(digitals->front().amount, 5.0);
    // Index 1 because the digital order was placed second.
    EXPECT_EQ(digitals->front().expiry, m_sim->opened_options()[1].expiry);
}

TEST_F(FacadeLoopback, FiftyConcurrentOrdersSettleAsFiftyDistinctResults)
{
    m_market->switches().force_outcome("win");
    BrokerFacade& f = connected();
    constexpr int kOrders = 50;
    // Sized before the threads start and not resized while they run. Each thread writes only the
    // element of its own index, so the vector needs no lock.
    std::vector<BinaryBuyResult> placed(kOrders);
    std::vector<std::thread> workers;
    for (int i = 0; i < kOrders; ++i) {
        // The index is captured by value; by reference, a thread could read it after the loop had
        // moved on.
        workers.emplace_back(
            [&, i] { placed[static_cast<std::size_t>(i)] = f.buy(1.0, "EURUSD", i % 2 ? "call" : "put", 1); });
    }
    for (auto& w : workers) {
        w.join();
    }
    // A set drops duplicates, so 50 ids left in it prove that no two threads were given the same
    // order's answer.
    std::set<std::int64_t> ids;
    for (const auto& p : placed) {
        ASSERT_TRUE(p.check) << p.id.dump();
        ids.insert(p.id.get<std::int64_t>());
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kOrders));

    m_market->advance(std::chrono::seconds(200));
    std::vector<BinaryWinResult> results(kOrders);
    // The joined threads are still in the vector, and joining one of them a second time would
    // throw.
    workers.clear();
    for (int i = 0; i < kOrders; ++i) {
        workers.emplace_back([&, i] {
            results[static_cast<std::size_t>(i)]
                = f.check_win_v4(placed[static_cast<std::size_t>(i)].id.get<std::int64_t>());
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    for (const auto& r : results) {
        EXPECT_EQ(r.word, "win");
    }
}

// What spun an order for ever: answers to request ids the robot never sent,
// one under every key a binary order can draw, filled the order slot.
TEST_F(FacadeLoopback, AnswersUnderEveryKeyNobodySentLeaveTheNextOrderItsKey)
{
    BrokerFacade& f = connected();
    std::vector<std::string> flood;
    // Covers all 11101 keys from 0 to 11100. The frames are built beforehand, so they can be sent
    // in one quick run.
    for (int key = 0; key <= 11100; ++key) {
        flood.push_back(sim::HostileFrames::unknown_answer(sim::HostileFrames::Unknown::Option, key));
    }
    for (const auto& connection : m_sim->connections()) {
        for (const auto& text : flood) {
            connection->send_text(text);
        }
    }
    // Frames are read in order: the order's own answer comes after the whole flood.
    const BinaryBuyResult placed = f.buy(10.0, "EURUSD", "call", 1);
    ASSERT_TRUE(placed.check) << placed.id.dump();
    EXPECT_FALSE(placed.no_answer);
    // The receive thread writes to these slots as well, so they are read under their mutex.
    auto guard = std::unique_lock(brokerapi::ReplySlots::shared().mutex());
    // Empty also means that the order just answered has given its own key back.
    EXPECT_TRUE(brokerapi::ReplySlots::shared().buy_multi_option.empty()) << "nothing filed for nobody";
}

// Every key awaited elsewhere: the draw ends, and the order is not sent at all.
TEST_F(FacadeLoopback, ABinaryOrderWithNoKeyFreeIsNotSentAndSaysSo)
{
    BrokerFacade& f = connected();
    auto& slots = brokerapi::ReplySlots::shared();
    {
        // The lock covers only this block. buy() needs the same slots to draw its key, so holding
        // the mutex across that call would block it.
        std::lock_guard guard(slots.mutex());
        for (int key = 0; key <= 11100; ++key) {
            slots.buy_multi_option[std::to_string(key)] = nullptr; // another client awaits it
        }
    }
    const BinaryBuyResult unsent = f.buy(10.0, "EURUSD", "call", 1);
    EXPECT_FALSE(unsent.check);
    // not_sent and no_answer lead to opposite steps: an order that was not sent may simply be
    // placed again, while an unanswered one may already stand at the broker.
    EXPECT_TRUE(unsent.not_sent);
    EXPECT_FALSE(unsent.no_answer) << "never sent, so it cannot stand at the broker";
    EXPECT_EQ(unsent.id, "buy not sent: no request id free");
    // The rarest key of the draw is still found once it is free.
    {
        std::lock_guard guard(slots.mutex());
        // Frees a single key out of 11101, so the next order can succeed only by finding exactly
        // this one.
        slots.buy_multi_option.erase("0");
    }
    const BinaryBuyResult placed = f.buy(10.0, "EURUSD", "call", 1);
    ASSERT_TRUE(placed.check) << placed.id.dump();
    // Counts the orders since the test began: a single frame, carrying request id 0, shows that
    // the first attempt left nothing on the wire.
    const auto orders = sent_at_least("binary-options.open-option", 1);
    ASSERT_EQ(orders.size(), 1u) << "only the order with a key went out";
    EXPECT_EQ(orders[0]["request_id"], "0");
}

TEST_F(FacadeLoopback, DigitalOrderIsReportedOpenThenClosedWithItsProfit)
{
    // Only the digital payout is 90, so the 9.0 expected at the end is 10 * 0.90; a profit taken
    // from one of the other payouts would be 8.0.
    ASSERT_TRUE(m_sim->market().set_payout("EURUSD", 80, 80, 90));
    m_market->switches().force_outcome("win");
    BrokerFacade& f = connected();
    const FlaggedReply placed = f.buy_digital_spot("EURUSD", 10.0, "call", 1);
    ASSERT_TRUE(placed.check) << placed.value.dump();
    const std::int64_t order = placed.value.get<std::int64_t>();

    // Asked before expiry, an open order gives a value whose closed flag is false, which is not
    // the same as no value at all.
    const auto open = f.check_win_digital_v2(order);
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->closed);
    const json position = f.get_digital_position(order);
    ASSERT_TRUE(position.is_object());
    // The position is looked up by the order's id, which stands in the position's list of orders.
    EXPECT_EQ(position["msg"]["position"]["orders"][0]["id"], order);

    m_market->advance(std::chrono::seconds(200));
    const auto closed = closed_digital(f, order);
    ASSERT_TRUE(closed);
    EXPECT_DOUBLE_EQ(closed->profit.as_double(), 9.0);
}

TEST_F(FacadeLoopback, DigitalOrderFailuresAreValues)
{
    BrokerFacade& f = connected();
    // The action must match exactly: a capital letter, another word or an empty text is answered
    // with an error value and not with an exception.
    for (const char* action : { "Call", "buy", "" }) {
        const FlaggedReply wrong = f.buy_digital_spot("EURUSD", 10.0, action, 1);
        EXPECT_FALSE(wrong.check);
        EXPECT_EQ(wrong.value, "buy_digital_spot active error");
    }
    // A duration of zero, by contrast, throws.
    EXPECT_THROW(f.buy_digital_spot("EURUSD", 10.0, "call", 0), FacadeError);

    m_market->switches().refuse_orders("Not enough money");
    const FlaggedReply refused = f.buy_digital_spot("EURUSD", 10.0, "put", 5);
    EXPECT_FALSE(refused.check);
    // A refused digital order carries an object with a code and a message, where a binary one
    // carries the plain text.
    EXPECT_EQ(refused.value["code"], "error_place_digital_order");
    EXPECT_EQ(refused.value["message"], "Not enough money");
}

TEST_F(FacadeLoopback, DigitalPositionClosedForAnUnknownReasonStillEndsTheResultWait)
{
    // The close reason will be a word the facade does not know. The result must still count as
    // closed, with the full stake of 10 lost.
    m_market->switches().unknown_close_reason = true;
    m_market->switches().force_outcome("loose");
    BrokerFacade& f = connected();
    const FlaggedReply placed = f.buy_digital_spot("EURUSD", 10.0, "call", 1);
    ASSERT_TRUE(placed.check);
    m_market->advance(std::chrono::seconds(200));
    const auto closed = closed_digital(f, placed.value.get<std::int64_t>());
    ASSERT_TRUE(closed);
    EXPECT_DOUBLE_EQ(closed->profit.as_double(), -10.0);
}

TEST_F(FacadeLoopback, ClosingADigitalOrderEarlyAnswersTheBrokersSuccess)
{
    BrokerFacade& f = connected();
    // Five minutes and no advance of the market, so the order is still open when it is closed by
    // hand.
    const FlaggedReply placed = f.buy_digital_spot("EURUSD", 10.0, "put", 5);
    ASSERT_TRUE(placed.check);
    EXPECT_EQ(f.close_digital_option(placed.value.get<std::int64_t>()), true);
    const auto closed = closed_digital(f, placed.value.get<std::int64_t>());
    ASSERT_TRUE(closed);
}

// Settlements and positions pushed for options no order of this process names are a
// listing of the books: read as the books list them, once they are as old as asked.
TEST_F(FacadeLoopback, WhatTheBrokerPushedOnOptionsNobodyKnowsIsListedAsTheBooksAre)
{
    BrokerFacade& f = connected();
    // This settlement names its asset, direction and times, so it can be listed like an entry of
    // the books, although no order here has its id.
    m_sim->push("socket-option-closed",
        { { "id", 7100001 }, { "win", "win" }, { "sum", 1.0 }, { "win_amount", 1.8 }, { "exp", 1601906820 },
            { "active_id", 1 }, { "direction", "call" }, { "created", 1601906758 } });
    // A settlement that names nothing but its result lists no option.
    m_sim->push("socket-option-closed", { { "id", 7100002 }, { "win", "loose" }, { "sum", 1.0 }, { "win_amount", 0 } });
    m_sim->push_frame({ { "name", "position-changed" }, { "microserviceName", "portfolio" },
        { "msg",
            { { "source", "digital-options" }, { "instrument_id", "doEURUSD202010051407PT1MPSPT" },
                { "status", "closed" }, { "close_reason", "expired" }, { "invest", 2.0 }, { "close_profit", 3.54 },
                { "raw_event", { { "order_ids", { 5100001 } } } } } } });
    // The digital position was pushed last and frames are read in order, so once it is listed both
    // settlements have been read too. A count of 1 for the binaries then shows that the bare one
    // was left out.
    ASSERT_TRUE(eventually([&] { return f.pushed_options('D', std::chrono::seconds(0)).size() == 1; }));
    ASSERT_TRUE(eventually([&] { return f.pushed_options('B', std::chrono::seconds(0)).size() == 1; }));

    // Looking does not take the entry away: the polls above have already read it, and it is still
    // there.
    const auto binary = f.pushed_options('B', std::chrono::seconds(0)).front();
    EXPECT_EQ(binary.id, 7100001);
    EXPECT_EQ(binary.active, "EURUSD");
    EXPECT_EQ(binary.action, "call");
    EXPECT_DOUBLE_EQ(binary.amount, 1.0);
    EXPECT_EQ(binary.expiry, 1601906820);
    EXPECT_DOUBLE_EQ(binary.opened_at, 1601906758.0);
    EXPECT_TRUE(binary.closed);
    // The payout less the stake: 1.8 - 1.0 = 0.8.
    EXPECT_DOUBLE_EQ(binary.profit.as_double(), 0.8);
    const auto digital = f.pushed_options('D', std::chrono::seconds(0)).front();
    EXPECT_EQ(digital.id, 5100001);
    // The pushed frame has no field for direction, expiry or duration; they are read from the
    // instrument id. 202010051407 is 14:07 UTC on 5 October 2020, or 1601906820, PT1M gives the
    // one minute, and the P after it means put.
    EXPECT_EQ(digital.action, "put");
    EXPECT_EQ(digital.expiry, 1601906820);
    EXPECT_EQ(digital.duration, 1);
    EXPECT_DOUBLE_EQ(digital.amount, 2.0);
    EXPECT_TRUE(digital.closed);

    // Not yet as old as asked: left for a later look, with what else the same moment brings.
    EXPECT_TRUE(f.pushed_options('B', std::chrono::hours(1)).empty());
    EXPECT_TRUE(f.pushed_options('D', std::chrono::hours(1)).empty());
    // Once an order of this process names it, it is no stranger's.
    {
        // Noted under the lock, in a block of its own so that the mutex is free again when
        // pushed_options() looks into the slots.
        auto& slots = brokerapi::ReplySlots::shared();
        const std::lock_guard guard(slots.mutex());
        slots.note_placed(7100001);
        slots.note_placed(5100001);
    }
    // Both entries were listed a moment ago, so the check against known orders is made at each
    // look and not only when the push arrives.
    EXPECT_TRUE(f.pushed_options('B', std::chrono::seconds(0)).empty());
    EXPECT_TRUE(f.pushed_options('D', std::chrono::seconds(0)).empty());
}

} // namespace
} // namespace robo::test
