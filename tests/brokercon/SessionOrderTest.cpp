/*
 * Checks how a session turns one order into a record, with the broker facade mocked and the clock
 * controlled. The first tests cover the five-minute rule and plain answers; the long middle part
 * covers orders whose answer was lost. For those, enviar_ordem takes a first look in the broker's
 * books, and search_unanswered goes on looking until a bound derived from the expiry. The rest
 * covers errors, refused amounts and record replacement. Mock expectations are verified and
 * cleared between the passes of a loop, while ON_CALL defaults stay in force until a newer one
 * replaces them.
 */
#include "SessionFixture.h"

#include "brokercon/FiveMinuteExpiry.h"
#include "support/ShiftedClock.h"

#include <atomic>
#include <thread>

#include <cmath>
#include <limits>

namespace robo::test {
namespace {

using ::testing::_;
using ::testing::DoubleEq;
using ::testing::Return;
using ::testing::Throw;

using SessionOrderTest = OrderChannelFixture;

// The table follows one rule: take 5 minus the minute modulo 5, subtract one from second 30 on,
// and turn a result of 0 into 5. So 10:01:29 gives 4, 10:01:30 gives 3, and 10:04:40 gives 1 - 1 =
// 0, hence 5.
TEST(FiveMinuteExpiry, EndsOnTheNextFiveMinuteMark)
{
    const struct
    {
        const char* brokerTime;
        int minutes;
    } cases[] = {
        { "10:04:40", 5 },
        { "10:04:20", 1 },
        { "10:00:00", 5 },
        { "10:00:30", 4 },
        { "10:13:29", 2 },
        { "10:19:59", 5 },
        { "10:01:29", 4 },
        { "10:01:30", 3 },
        { "10:02:10", 3 },
        { "10:02:45", 2 },
        { "10:03:00", 2 },
        { "10:03:59", 1 },
        { "10:05:00", 5 },
        { "10:06:31", 3 },
        { "10:07:15", 3 },
        { "10:08:30", 1 },
        { "10:09:29", 1 },
        { "23:59:30", 5 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(five_minute_duration(c.brokerTime), c.minutes) << c.brokerTime;
    }
    // Each part needs two digits: "10:4:40" is rejected although its meaning is plain. The
    // exception type is part of the contract.
    for (const char* bad : { "10:04", "10:4:40", "aa:bb:cc", "" }) {
        EXPECT_THROW(five_minute_duration(bad), std::invalid_argument) << bad;
    }
}

TEST_F(SessionOrderTest, BinaryOrderAcceptedFillsTheRecordAndLogsIt)
{
    EXPECT_CALL(*facade, buy(DoubleEq(2.67), "EURUSD", "call", 1)) // 2.675 lies below the tie
        .WillOnce(Return(BinaryBuyResult { true, 4711, 1.17345, 1601906760 }));
    // An accepted order reads the balance twice, and the expectation pins that count.
    EXPECT_CALL(*facade, get_balance()).Times(2).WillRepeatedly(Return(std::optional<Number>(Number(97.33))));

    const OperationRecordPtr record = session->enviar_ordem("EURUSD", "B", 1, 2.675, "call", 0, "buy");

    // The text is compared whole, so the order of the keys and the number formats are fixed too:
    // the expiry prints as an integer here, and as 1601906760.0 for a digital order.
    EXPECT_EQ(recordText(record),
        "{'check': True, 'id_number': 4711, 'tipo': 'B', 'result': 'open', 'profit': 0, "
        "'taxa': 1.17345, 'exp_time': 1601906760}");
    EXPECT_EQ(session->operacao("buy", 0), record);
    EXPECT_EQ(session->amount_balance(), std::optional<Number>(Number(97.33)));
    EXPECT_EQ(logLines(), std::vector<std::string> { recordText(record) });
}

TEST_F(SessionOrderTest, BinaryOrderOfFiveMinutesUsesTheBrokerClockOnlyWhenAsked)
{
    // At 10:04:40 the rule gives 5, the same as the duration asked for. The buy call therefore
    // looks alike in both halves, and only the clock reading tells them apart.
    EXPECT_CALL(*facade, get_server_timestamp()).WillOnce(Return(1601892280.0)); // 10:04:40 UTC
    EXPECT_CALL(*facade, buy(_, _, _, 5)).WillOnce(Return(BinaryBuyResult { true, 1, 1.0, 1 }));
    session->enviar_ordem("EURUSD", "B", 5, 1.0, "put", 1, "buy");
    ::testing::Mock::VerifyAndClearExpectations(facade);

    EXPECT_CALL(*facade, get_server_timestamp()).Times(0);
    EXPECT_CALL(*facade, buy(_, _, _, 5)).WillOnce(Return(BinaryBuyResult { true, 2, 1.0, 1 }));
    session->enviar_ordem("EURUSD", "B", 5, 1.0, "put", 2, "buy", false);
}

TEST_F(SessionOrderTest, BinaryOrderRefusedStaysOpenWithTheBrokersMessage)
{
    // A refusal brings neither price nor expiry, and the empty optionals show up as None in the
    // record.
    EXPECT_CALL(*facade, buy(_, _, _, _))
        .WillOnce(Return(BinaryBuyResult { false, "buy late 15 sec", std::nullopt, std::nullopt }));

    const OperationRecordPtr record = session->enviar_ordem("EURUSD", "B", 1, 1.0, "call", 4, "buy");

    EXPECT_EQ(recordText(record),
        "{'check': False, 'id_number': 'buy late 15 sec', 'tipo': 'B', 'result': 'open', "
        "'profit': 0, 'taxa': None, 'exp_time': None}");
    EXPECT_EQ(logLines().size(), 1u);
}

// An order whose answer never came is looked for in the broker's books, never
// taken for a refusal: it may stand at the broker.
class UnansweredOrderTest : public OrderChannelFixture
{
protected:
    // These defaults come after the base fixture's, and gMock uses the newest matching ON_CALL, so
    // they win. By default the broker's clock equals the machine's, and every order of either
    // option kind loses its answer. The binary reply carries the same text as a real refusal; only
    // the trailing flag separates the two.
    void SetUp() override
    {
        OrderChannelFixture::SetUp();
        ON_CALL(*facade, check_connect()).WillByDefault(Return(true));
        ON_CALL(*facade, get_server_timestamp()).WillByDefault([] { return Clock::instance().epoch_seconds(); });
        // The fixture's clock reads 14:05:03; the order asks for 14:07:00.
        ON_CALL(*facade, buy(_, _, _, _))
            .WillByDefault(Return(BinaryBuyResult { false, "buy late 15 sec", std::nullopt, kExpiry, true }));
        ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault(Return(FlaggedReply { false, nullptr, true }));
    }

    // Builds a listed option that fits the orders sent here: same asset, direction and stake,
    // opened now. A test then alters the one field it is about. Binary options leave the duration
    // at 0, digital ones give it in minutes.
    static BrokerOption inBooks(std::int64_t id, std::int64_t expiry, int duration = 0)
    {
        BrokerOption option;
        option.id = id;
        option.active = "EURUSD";
        option.action = "call";
        option.amount = 2.0;
        option.expiry = expiry;
        option.duration = duration;
        option.opened_at = Clock::instance().epoch_seconds();
        return option;
    }

    static constexpr std::int64_t kExpiry = 1601906820;
};

TEST_F(UnansweredOrderTest, FoundInTheBooksItIsTheAcceptedOrder)
{
    for (const char* tipo : { "B", "D" }) {
        SCOPED_TRACE(tipo);
        const bool binary = std::string(tipo) == "B";
        // The first look already finds the option, so the books are asked exactly once. The
        // digital option ends at 14:06:00, one minute on from 14:05:03, while the binary one ends
        // at kExpiry.
        EXPECT_CALL(*facade, placed_options(tipo[0], _))
            .WillOnce(
                Return(std::vector<BrokerOption> { binary ? inBooks(901, kExpiry) : inBooks(902, 1601906760, 1) }));

        // Separate numbers keep the second order from replacing the first one's record.
        const OperationRecordPtr record = session->enviar_ordem("EURUSD", tipo, 1, 2.0, "call", binary ? 1 : 2, "buy");

        EXPECT_TRUE(record->check);
        EXPECT_FALSE(record->no_answer);
        EXPECT_EQ(record->id_number, binary ? 901 : 902);
        ::testing::Mock::VerifyAndClearExpectations(facade);
    }
}

// A first order lost with its connection: no offset of the broker's clock was
// learnt while connected, so the placement's own reading of that clock is what
// tells when the order left by the clock the broker's books stamp it with.
TEST_F(UnansweredOrderTest, AFirstOrderLostWithItsConnectionIsFoundWhateverTheBrokersClock)
{
    // Counts up across both loops, so no order reuses a number.
    int number = 0;
    for (const double brokerAhead : { -10.0, -5.0, -2.0, 10.0 }) {
        for (const char* tipo : { "B", "D" }) {
            SCOPED_TRACE(std::string(tipo) + " broker clock ahead by " + std::to_string(brokerAhead));
            // A fresh session knows nothing of the broker's clock, which is the condition under
            // test; an offset learnt in an earlier pass would hide a failure. Its channel must be
            // opened before an order can be placed on it.
            session = makeSession();
            session->set_operacao_channel("buy");
            const double sentAt = Clock::instance().epoch_seconds() + brokerAhead;
            // The connection is down when the answer is lost, and only connect() brings it back,
            // so the session has to reconnect before it can read the books.
            bool up = false;
            ON_CALL(*facade, check_connect()).WillByDefault([&] { return up; });
            ON_CALL(*facade, connect()).WillByDefault([&] {
                up = true;
                return FacadeStatus { true, std::nullopt };
            });
            ON_CALL(*facade, get_server_timestamp()).WillByDefault([&] {
                return Clock::instance().epoch_seconds() + brokerAhead;
            });
            BinaryBuyResult lostBinary { false, "buy late 15 sec", std::nullopt, kExpiry, true };
            // The send time is given on the broker's clock, not the machine's. With the broker 10
            // s behind, a send at 14:05:03 is stamped 14:04:53, and comparing the books with local
            // time would miss by those 10 s.
            lostBinary.sent_at = sentAt;
            FlaggedReply lostDigital { false, nullptr, true };
            lostDigital.sent_at = sentAt;
            ON_CALL(*facade, buy(_, _, _, _)).WillByDefault(Return(lostBinary));
            ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault(Return(lostDigital));
            const bool binary = std::string(tipo) == "B";
            BrokerOption listed = binary ? inBooks(901, kExpiry) : inBooks(902, 1601906760, 1);
            // The books stamp whole seconds, so an option can seem to be opened before it was
            // sent: a send at 3.5 s, booked 0.3 s later, is listed at 3 s. Matching must allow for
            // that.
            listed.opened_at = std::floor(sentAt + 0.3);
            EXPECT_CALL(*facade, placed_options(tipo[0], _)).WillOnce(Return(std::vector<BrokerOption> { listed }));

            const OperationRecordPtr record = session->enviar_ordem("EURUSD", tipo, 1, 2.0, "call", ++number, "buy");

            EXPECT_TRUE(record->check);
            EXPECT_FALSE(record->no_answer);
            EXPECT_EQ(record->id_number, listed.id);
            ::testing::Mock::VerifyAndClearExpectations(facade);
        }
    }
}

// A lost digital is sought by the instrument its placement named, on the machine's
// minute, and its search ends 60 s past that expiry on the broker's clock: with that
// clock 90 s behind, at 14:09:30 on the machine's; 30 s ahead, at 14:07:30. An option of
// the minute the send time on the broker's clock would have guessed is not it.
TEST_F(UnansweredOrderTest, ALostDigitalIsSoughtAndBoundedByTheInstrumentItNamed)
{
    constexpr std::int64_t kNamed = 1601906820; // 14:07, named at 14:05:03 on the machine's clock
    int number = 0;
    // The bound is the named expiry plus 60 s, moved to the machine's clock by subtracting the
    // broker's lead: 1601906820 + 60 + 90 = 1601906970, and 1601906820 + 60 - 30 = 1601906850.
    for (const auto& [brokerAhead, bound] : { std::pair { -90.0, 1601906970.0 }, std::pair { 30.0, 1601906850.0 } }) {
        SCOPED_TRACE(brokerAhead);
        session = makeSession();
        session->set_operacao_channel("buy");
        ON_CALL(*facade, check_connect()).WillByDefault(Return(true));
        // Copies the offset under a new name, so the mock's action does not depend on the loop's
        // structured binding.
        ON_CALL(*facade, get_server_timestamp()).WillByDefault([ahead = brokerAhead] {
            return Clock::instance().epoch_seconds() + ahead;
        });
        FlaggedReply lost { false, nullptr, true };
        lost.sent_at = Clock::instance().epoch_seconds() + brokerAhead;
        lost.expiry = kNamed;
        ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault(Return(lost));
        // The decoy ends one minute before the named expiry when the broker is behind, one minute
        // after it when ahead. It is also opened nearer the send, 0.3 s against 0.4 s, so choosing
        // by time alone would pick the wrong option.
        BrokerOption guessed = inBooks(901, kNamed + (brokerAhead < 0 ? -60 : 60), 1);
        guessed.opened_at = *lost.sent_at + 0.3;
        BrokerOption named = inBooks(902, kNamed, 1);
        named.opened_at = *lost.sent_at + 0.4;
        // The first look sees only the decoy; later looks see both options. The last list is never
        // removed, so further looks keep getting it.
        std::vector<std::vector<BrokerOption>> looks { { guessed }, { guessed, named } };
        ON_CALL(*facade, placed_options('D', _)).WillByDefault([&](char, std::chrono::duration<double>) {
            auto listed = looks.front();
            if (looks.size() > 1) {
                looks.erase(looks.begin());
            }
            return std::optional(listed);
        });

        const OperationRecordPtr record = session->enviar_ordem("EURUSD", "D", 1, 2.0, "call", ++number, "buy");
        // The order must still be unanswered here, because a bound exists only while its search is
        // open.
        ASSERT_TRUE(record->no_answer) << "the option of the guessed minute is not it";
        EXPECT_EQ(session->search_bound(*record), std::optional<double>(bound));
        // Runs the search on this thread and returns once it has ended, so the record can be
        // checked straight away.
        session->search_unanswered(*record);

        EXPECT_TRUE(record->check);
        EXPECT_EQ(record->id_number, 902);
        ::testing::Mock::VerifyAndClearExpectations(facade);
    }
}

// The books never answer: what the broker pushed on options nobody here knows (their
// settlements at the expiry) is matched by the same rule, so the order is found by it,
// never another device's option, and no tie is broken.
TEST_F(UnansweredOrderTest, WhatTheBrokerPushedFindsTheOrderWhenTheBooksNeverAnswer)
{
    // An empty optional means the books could not be read, unlike an empty list, which says that
    // nothing is there.
    ON_CALL(*facade, placed_options('B', _)).WillByDefault(Return(std::nullopt));
    const double sentAt = Clock::instance().epoch_seconds();
    BrokerOption own = inBooks(901, kExpiry);
    own.opened_at = sentAt + 0.3;
    BrokerOption foreign = inBooks(902, kExpiry);
    foreign.opened_at = sentAt - 3;
    BrokerOption twin = inBooks(903, kExpiry);
    // Exactly as far from the send as `own`, so nothing can decide between the two and the order
    // must stay unanswered.
    twin.opened_at = sentAt + 0.3;
    const struct
    {
        const char* what;
        std::vector<BrokerOption> pushed;
        // Empty where the search must end without taking any option.
        std::optional<std::int64_t> found;
    } cases[] = {
        { "its own and another device's, opened 3 s before the send", { foreign, own }, 901 },
        { "another device's alone", { foreign }, std::nullopt },
        { "two as near the send", { own, twin }, std::nullopt },
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Collects the minimum age asked for in each call, to check how old a report must be
        // before it is used.
        std::vector<std::chrono::duration<double>> settled;
        ON_CALL(*facade, pushed_options('B', _)).WillByDefault([&](char, std::chrono::duration<double> old) {
            settled.push_back(old);
            return c.pushed;
        });

        const OperationRecordPtr record = session->enviar_ordem("EURUSD", "B", 1, 2.0, "call", ++number, "buy");
        session->search_unanswered(*record);

        EXPECT_EQ(record->check, c.found.has_value());
        EXPECT_EQ(record->no_answer, !c.found);
        if (c.found) {
            EXPECT_EQ(record->id_number, *c.found);
            EXPECT_FALSE(record->found_in_books) << "its settlement is filed: no need to ask the books for it";
        }
        ASSERT_FALSE(settled.empty());
        EXPECT_EQ(settled.front(), std::chrono::seconds(1)) << "reports read once 1 s old";
        ::testing::Mock::VerifyAndClearExpectations(facade);
        // Opens the channel anew so that records of earlier cases do not count. Were 901 still
        // held by signal 1, 903 would be the only candidate left in the last case and there would
        // be no tie.
        session->set_operacao_channel("buy");
    }
}

// Five orders of a burst, every answer lost, the books slow to answer: the searches run
// side by side, one query of the books out at a time, and its answer serves every search
// that began before it was sent, so the fifth is found by the same look as the first.
TEST_F(UnansweredOrderTest, LostOrdersOfABurstAreSoughtSideBySideAndOneBooksQueryServesThemAll)
{
    // Starts at the same 14:05:03 as the fixture's clock, so kExpiry still lies ahead of the
    // orders.
    ShiftedClockScope running(make_datetime(2020, 10, 5, 14, 5, 3));
    const std::vector<std::string> assets { "EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "EURJPY" };
    std::vector<BrokerOption> books;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        BrokerOption listed = inBooks(901 + static_cast<std::int64_t>(i), kExpiry);
        listed.active = assets[i];
        // With no usable opening time the options must still be matched; the asset tells the five
        // apart.
        listed.opened_at = 0;
        books.push_back(listed);
    }
    std::atomic<int> out { 0 };
    std::atomic<int> most { 0 };
    std::atomic<int> queries { 0 };
    ON_CALL(*facade, placed_options('B', _)).WillByDefault([&](char, std::chrono::duration<double>) {
        ++queries;
        const int now = ++out;
        // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop tries
        // again only while this thread's count is still the higher: with 2 here and 3 already
        // stored, it stops.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) { }
        // Keeps the query out long enough for the other orders' searches to overlap with it; an
        // instant answer would never show two queries at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        --out;
        return std::optional(books);
    });
    // One slot for each thread, allocated beforehand, so the threads never write to the same
    // element.
    std::vector<OperationRecordPtr> records(assets.size());
    {
        // The jthreads join when this block ends, so every record is written before the checks
        // below read it.
        std::vector<std::jthread> burst;
        for (std::size_t i = 0; i < assets.size(); ++i) {
            burst.emplace_back([&, i] {
                records[i] = session->enviar_ordem(assets[i], "B", 1, 2.0, "call", static_cast<int>(i) + 1, "buy");
            });
        }
    }
    for (std::size_t i = 0; i < assets.size(); ++i) {
        SCOPED_TRACE(assets[i]);
        EXPECT_TRUE(records[i]->check);
        EXPECT_EQ(records[i]->id_number, 901 + static_cast<std::int64_t>(i));
    }
    EXPECT_EQ(most.load(), 1) << "one query of the books out at a time";
    // The first search's query, and at most one more for a search that began as it was sent.
    EXPECT_LE(queries.load(), 2);
}

// Three ways of not finding the order lead to the same mark. An option already held by another
// signal is no candidate, even though asset, stake, direction and expiry all fit.
TEST_F(UnansweredOrderTest, NotFoundOrNotAskableItIsMarkedUnansweredAndNotRefused)
{
    const struct
    {
        const char* what;
        std::optional<std::vector<BrokerOption>> books;
    } cases[] = {
        { "nothing in the books", std::vector<BrokerOption> {} },
        { "only an option another signal holds", std::vector<BrokerOption> { inBooks(501, kExpiry) } },
        { "the books could not be read", std::nullopt },
    };
    // Signal 1 holds option 501.
    EXPECT_CALL(*facade, buy(_, _, _, _)).WillOnce(Return(BinaryBuyResult { true, 501, 1.1, kExpiry }));
    session->enviar_ordem("EURUSD", "B", 1, 2.0, "call", 1, "buy");
    ::testing::Mock::VerifyAndClearExpectations(facade);
    // The accepting answer above was an expectation and is now cleared, so the orders below get
    // the fixture's lost answer again. Numbering goes on from 1, which keeps signal 1's hold on
    // option 501.
    int number = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_CALL(*facade, placed_options('B', _)).WillOnce(Return(c.books));

        const OperationRecordPtr record = session->enviar_ordem("EURUSD", "B", 1, 2.0, "call", ++number, "buy");

        EXPECT_FALSE(record->check);
        EXPECT_TRUE(record->no_answer);
        ::testing::Mock::VerifyAndClearExpectations(facade);
    }
}

TEST_F(UnansweredOrderTest, TheBooksAreAskedOnceAConnectionComesBackWithinItsBound)
{
    // Refused for a while, then back: the search goes on. Never back: it gives up by its bound.
    for (const int refusals : { 5, 1000 }) {
        SCOPED_TRACE(refusals);
        bool up = false;
        int tries = 0;
        ON_CALL(*facade, check_connect()).WillByDefault([&] { return up; });
        ON_CALL(*facade, connect()).WillByDefault([&]() -> FacadeStatus {
            // With 5 refusals the sixth attempt succeeds; 1000 are more than the wait leaves room
            // for, so that connection never returns.
            if (++tries <= refusals) {
                throw FacadeError("connection refused");
            }
            up = true;
            return { true, std::nullopt };
        });
        const double start = Clock::instance().epoch_seconds();
        // The books can only be asked over a live connection: once after the reconnect, not at all
        // without one.
        EXPECT_CALL(*facade, placed_options('D', _)).Times(refusals < 1000 ? 1 : 0);

        const OperationRecordPtr record = session->enviar_ordem("EURUSD", "D", 1, 2.0, "call", refusals, "buy");

        EXPECT_TRUE(record->no_answer);
        // The wait has a fixed length whatever the connection does; the extra second is tolerance
        // for the last step.
        EXPECT_LE(Clock::instance().epoch_seconds() - start,
            std::chrono::duration<double>(BrokerSession::kInFlightWait).count() + 1);
        ::testing::Mock::VerifyAndClearExpectations(facade);
    }
}

// The first look waits 20 s for the connection to come back: back after 19 s or
// 19.5 s, the books are asked in it; back after 20.5 s or 21 s, the order is left to
// the search, which the first look hands it to at its bound.
TEST_F(UnansweredOrderTest, TheFirstLookWaitsTwentySecondsForTheConnection)
{
    bool up = false;
    // Set again by the order mock below, so the outage is measured from the moment the order was
    // sent and not from the start of the test.
    auto down = Clock::instance().steady_now();
    std::chrono::milliseconds backAfter { 0 };
    ON_CALL(*facade, check_connect()).WillByDefault([&] { return up; });
    ON_CALL(*facade, connect()).WillByDefault([&]() -> FacadeStatus {
        if (Clock::instance().steady_now() - down < backAfter) {
            throw FacadeError("connection refused");
        }
        up = true;
        return { true, std::nullopt };
    });
    int number = 0;
    // Milliseconds on both sides of the 20 s limit, close enough to catch a wait that is one
    // second too long or too short.
    for (const auto& [back, asked] : { std::pair { 19000, true }, std::pair { 19500, true }, std::pair { 20500, false },
             std::pair { 21000, false } }) {
        SCOPED_TRACE(back);
        up = false;
        backAfter = std::chrono::milliseconds(back);
        // Ignores its arguments, notes when the connection went down and loses the answer. It is
        // installed in each pass and takes the place of the earlier default.
        ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault([&](auto&&...) {
            down = Clock::instance().steady_now();
            return FlaggedReply { false, nullptr, true };
        });
        EXPECT_CALL(*facade, placed_options('D', _)).Times(asked ? 1 : 0);
        const auto start = Clock::instance().steady_now();

        const OperationRecordPtr record = session->enviar_ordem("EURUSD", "D", 1, 2.0, "call", ++number, "buy");

        EXPECT_TRUE(record->no_answer);
        // Also holds when the connection comes back too late: the caller is let go after the first
        // look and does not wait for the reconnect.
        EXPECT_LE(Clock::instance().steady_now() - start, std::chrono::seconds(21));
        ::testing::Mock::VerifyAndClearExpectations(facade);
    }
}

// While the connection stays up the books are asked every 5 s, never more often, and
// the search ends 60 s past the order's expiry, where no look begins: an option the
// books list from 58 s past it on is found by the last look (the looks fall 5 s apart
// from the send at 14:05:03), one listed from 60 s on never is.
TEST_F(UnansweredOrderTest, TheSearchAsksEveryFiveSecondsUntilSixtySecondsPastTheExpiry)
{
    // Steady time measures the distance between looks, while the wall-clock times beside it are
    // compared with the expiry.
    std::vector<Clock::SteadyTime> asked;
    std::vector<double> askedAt;
    double listedFrom = 0;
    ON_CALL(*facade, placed_options('B', _)).WillByDefault([&](char, std::chrono::duration<double>) {
        asked.push_back(Clock::instance().steady_now());
        askedAt.push_back(Clock::instance().epoch_seconds());
        return Clock::instance().epoch_seconds() >= listedFrom ? std::vector<BrokerOption> { inBooks(901, kExpiry) }
                                                               : std::vector<BrokerOption> {};
    });
    int number = 0;
    const auto sentAt = Clock::instance().now();
    for (const auto& [after, found] : { std::pair { 58, true }, std::pair { 60, false } }) {
        SCOPED_TRACE(after);
        // Puts the clock back to the send time, so the looks of both cases fall at the same
        // offsets. The bound is 177 s after 14:05:03, so the last look is at 175 s, which is
        // 14:07:58 or 58 s past the expiry.
        clock.clock().set(sentAt);
        asked.clear();
        askedAt.clear();
        listedFrom = static_cast<double>(kExpiry + after);

        const OperationRecordPtr record = session->enviar_ordem("EURUSD", "B", 1, 2.0, "call", ++number, "buy");
        ASSERT_TRUE(record->no_answer);
        // 14:08:00 on the machine's clock, which agrees with the broker's here.
        EXPECT_EQ(session->search_bound(*record), std::optional<double>(static_cast<double>(kExpiry + 60)));
        session->search_unanswered(*record);

        EXPECT_EQ(record->check, found);
        EXPECT_LE(Clock::instance().epoch_seconds(), static_cast<double>(kExpiry + 60));
        // The first look, the loop's first at once, then one every 5 s up to the bound's own.
        ASSERT_GE(asked.size(), 4u);
        // Skips the gap between the first look and the search's own first one, which follows at
        // once, and leaves out the last gap, which the bound may shorten.
        for (std::size_t i = 2; i + 1 < asked.size(); ++i) {
            EXPECT_EQ(asked[i] - asked[i - 1], std::chrono::seconds(5)) << "look " << i;
        }
        EXPECT_LE(asked.back() - asked[asked.size() - 2], std::chrono::seconds(5));
        EXPECT_LT(askedAt.back(), static_cast<double>(kExpiry + 60)) << "no look begins at the bound";
        // The search must not stop early either: its last look falls within the final five
        // seconds.
        EXPECT_GE(askedAt.back(), static_cast<double>(kExpiry + 60 - 5));
        session->set_operacao_channel("buy");
    }
}

// Books that never answer: each look lasts its query's 15 s. No look begins at the
// bound, 60 s past the expiry, or after it, so the search ends by the bound plus 15 s.
TEST_F(UnansweredOrderTest, NoLookBeginsAtTheSearchsBoundSoItEndsByThatBoundPlusFifteenSeconds)
{
    std::vector<double> askedAt;
    ON_CALL(*facade, placed_options('B', _)).WillByDefault([&](char, std::chrono::duration<double>) {
        askedAt.push_back(Clock::instance().epoch_seconds());
        // Lets the test clock pass the query's full 15 s. With looks back to back from 14:05:03,
        // the last begins at 14:07:48 and ends at 14:08:03, past the bound but within its 15 s
        // allowance.
        Clock::instance().sleep_for(std::chrono::seconds(15));
        return std::nullopt;
    });
    const OperationRecordPtr record = session->enviar_ordem("EURUSD", "B", 1, 2.0, "call", 1, "buy");
    ASSERT_TRUE(record->no_answer);
    session->search_unanswered(*record);

    EXPECT_TRUE(record->no_answer);
    // At least the first look and one by the search, so that the checks below concern the search.
    ASSERT_GE(askedAt.size(), 2u);
    EXPECT_LT(askedAt.back(), static_cast<double>(kExpiry + 60));
    EXPECT_LE(Clock::instance().epoch_seconds(), static_cast<double>(kExpiry + 60 + 15));
    // Failed reads do not end the search before its time.
    EXPECT_GE(Clock::instance().epoch_seconds(), static_cast<double>(kExpiry + 60));
}

TEST_F(UnansweredOrderTest, TheSearchGoesOnUntilItsBoundAndTakesTheBrokersWordWheneverItComes)
{
    // The last field names the lost request, and the late answer is fetched and dropped under that
    // same "77".
    ON_CALL(*facade, buy(_, _, _, _))
        .WillByDefault(Return(BinaryBuyResult { false, "buy late 15 sec", std::nullopt, kExpiry, true, "77" }));
    // How the broker answers the n-th look at the books, and the late answer from the n-th look on.
    struct Case
    {
        const char* what;
        std::function<std::optional<std::vector<BrokerOption>>(int look)> books;
        std::function<std::optional<BinaryBuyResult>(int look)> late;
        // How long reconnecting fails, counted from the start of the case; 0 means the connection
        // never went down.
        int refusedSeconds;
        bool check, noAnswer;
    };
    const auto none = [](int) { return std::optional<BinaryBuyResult>(); };
    // Option `id` is listed from the look `first` on.
    const auto listedFrom = [](int first, std::int64_t id) {
        return [first, id](int look) -> std::optional<std::vector<BrokerOption>> {
            if (look == 1) {
                return std::nullopt; // the books could not be read
            }
            return look < first ? std::vector<BrokerOption> {} : std::vector<BrokerOption> { inBooks(id, kExpiry) };
        };
    };
    // Each case ends the search in another way. A late acceptance gives an accepted order, and a
    // late refusal clears the unanswered mark as well, leaving an ordinary refusal. The outage of
    // 30 s outlasts the first look's 20 s, so that order is found by the search.
    const std::vector<Case> cases {
        { "the books fail, then answer empty, then list it", listedFrom(4, 901), none, 0, true, false },
        { "reconnects refused longer than the first look waits", listedFrom(2, 903), none, 30, true, false },
        { "the answer comes during the search", [](int) { return std::vector<BrokerOption> {}; },
            [](int look) {
                return look >= 3 ? std::optional(BinaryBuyResult { true, 902, 1.1, kExpiry }) : std::nullopt;
            },
            0, true, false },
        { "a refusal comes during the search", [](int) { return std::vector<BrokerOption> {}; },
            [](int look) {
                return look >= 3 ? std::optional(BinaryBuyResult { false, "no" }) : std::nullopt;
            },
            0, false, false },
        { "never found", [](int) { return std::vector<BrokerOption> {}; }, none, 0, false, true },
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int looks = 0;
        // Counted apart from the looks at the books, since the session may ask the two sources a
        // different number of times.
        int lateLooks = 0;
        int attempts = 0;
        bool up = c.refusedSeconds == 0;
        const auto down = Clock::instance().steady_now();
        ON_CALL(*facade, check_connect()).WillByDefault([&] { return up; });
        ON_CALL(*facade, connect()).WillByDefault([&]() -> FacadeStatus {
            ++attempts;
            if (Clock::instance().steady_now() - down < std::chrono::seconds(c.refusedSeconds)) {
                throw FacadeError("connection refused");
            }
            up = true;
            return { true, std::nullopt };
        });
        ON_CALL(*facade, placed_options('B', _)).WillByDefault([&](char, std::chrono::duration<double>) {
            return c.books(++looks);
        });
        ON_CALL(*facade, late_order_answer('B', "77")).WillByDefault([&](char, const std::string&) {
            return c.late(++lateLooks);
        });
        // The facade keeps the request for a late answer until told to drop it. That must happen
        // once however the search ends, also when nothing was found.
        EXPECT_CALL(*facade, forget_order_answer('B', "77")).Times(1);
        // A lost order is never sent again, since the first one may stand at the broker and a
        // second would double the stake.
        EXPECT_CALL(*facade, buy(_, _, _, _)).Times(1);

        const OperationRecordPtr record = session->enviar_ordem("EURUSD", "B", 1, 2.0, "call", ++number, "buy");
        session->search_unanswered(*record);

        EXPECT_EQ(record->check, c.check) << looks << " looks, " << attempts << " attempts";
        EXPECT_EQ(record->no_answer, c.noAnswer);
        EXPECT_FALSE(session->search_bound(*record)) << "the search has ended";
        EXPECT_LE(Clock::instance().epoch_seconds(), kExpiry + 60 + 1) << "by the expiry plus the margin";
        if (c.refusedSeconds > 0) {
            // Attempts at 0, 1 and so on up to 30 seconds make 31 for an outage of 30 s.
            EXPECT_LE(attempts, c.refusedSeconds + 1) << "one reconnect a second";
        }
        ::testing::Mock::VerifyAndClearExpectations(facade);
        session->set_operacao_channel("buy");
    }
}

// The error record's shape depends on the branch that failed: a binary one has the expiry before
// the profit, a digital one has it last, and a margin one has none. The error text is logged
// before the record.
TEST_F(SessionOrderTest, ErrorsBeforeTheBrokerTookTheOrderFileTheBranchesErrorRecord)
{
    const struct
    {
        const char* tipo;
        const char* record;
    } cases[] = {
        { "B",
            "{'check': False, 'id_number': 0, 'tipo': 'B', 'result': 'erro', 'exp_time': None, 'profit': 0, "
            "'taxa': None}" },
        { "D",
            "{'check': False, 'id_number': 0, 'tipo': 'D', 'result': 'erro', 'profit': 0, 'taxa': None, "
            "'exp_time': None}" },
        { "F", "{'check': False, 'id_number': 0, 'tipo': 'F', 'result': 'erro', 'profit': 0, 'taxa': None}" },
    };
    ON_CALL(*facade, buy(_, _, _, _)).WillByDefault(Throw(FacadeError("socket closed")));
    ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault(Throw(FacadeError("socket closed")));
    ON_CALL(*facade, buy_order(_, _, _, _, _, _, _, _, _, _, _, _, _, _, _))
        .WillByDefault(Throw(FacadeError("socket closed")));
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tipo);
        const OperationRecordPtr record = session->enviar_ordem("EURUSD", c.tipo, 1, 1.0, "call", ++number, "buy");
        EXPECT_EQ(recordText(record), c.record);
        EXPECT_EQ(session->operacao("buy", number), record);
    }
    EXPECT_EQ(logLines(),
        (std::vector<std::string> {
            "socket closed", cases[0].record, "socket closed", cases[1].record, "socket closed", cases[2].record }));
}

// An order the facade kept back because the broker's clock would move its
// expiry never reached the broker: marked so, never as an order without an
// answer, and no search of the broker's books follows.
TEST_F(SessionOrderTest, AnOrderKeptBackForItsExpiryIsNeitherUnansweredNorSearchedFor)
{
    const ExpiryMismatchError kept("order not sent: the broker's clock gives another expiry than 1 minutes from now");
    ON_CALL(*facade, buy(_, _, _, _)).WillByDefault(Throw(kept));
    ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault(Throw(kept));
    // Nothing was sent, so there is nothing to look for; a search could only match an option that
    // is not this order's.
    EXPECT_CALL(*facade, placed_options(_, _)).Times(0);
    int number = 0;
    for (const char* tipo : { "B", "D" }) {
        SCOPED_TRACE(tipo);
        const OperationRecordPtr record = session->enviar_ordem("EURUSD", tipo, 1, 1.0, "call", ++number, "buy");
        EXPECT_TRUE(record->expiry_mismatch);
        EXPECT_FALSE(record->no_answer);
        EXPECT_FALSE(record->check);
        EXPECT_EQ(record->result, "erro");
    }
    // Any other failure is no such order.
    ON_CALL(*facade, buy(_, _, _, _)).WillByDefault(Throw(FacadeError("socket closed")));
    // The mark belongs to that one kind of error: a plain facade failure yields an error record
    // without it.
    EXPECT_FALSE(session->enviar_ordem("EURUSD", "B", 1, 1.0, "call", ++number, "buy")->expiry_mismatch);
}

// The clock is read before the binary branch is entered. A failure there files a record without an
// expiry key, although a binary order that fails in its own branch has one.
TEST_F(SessionOrderTest, AFailingBrokerClockGivesTheMarginShapedErrorRecord)
{
    EXPECT_CALL(*facade, get_server_timestamp()).WillOnce(Throw(FacadeError("no server time")));
    // Without the broker's time the duration cannot be chosen, so no order goes out.
    EXPECT_CALL(*facade, buy(_, _, _, _)).Times(0);

    const OperationRecordPtr record = session->enviar_ordem("EURUSD", "B", 5, 1.0, "call", 1, "buy");

    const std::string text
        = "{'check': False, 'id_number': 0, 'tipo': 'B', 'result': 'erro', 'profit': 0, 'taxa': None}";
    EXPECT_EQ(recordText(record), text);
    EXPECT_EQ(logLines(), (std::vector<std::string> { "no server time", text }));
}

// Once the broker has taken an order, a failure in a later read is logged and goes no further.
// Turning it into an error record would hide a live order.
TEST_F(SessionOrderTest, AnAcceptedOrderKeepsItsRecordWhenAFollowUpReadFails)
{
    EXPECT_CALL(*facade, buy(_, _, _, _)).WillOnce(Return(BinaryBuyResult { true, 88, 1.5, 1601906760 }));
    // The two balance reads fail independently: the first error does not stop the second read, and
    // both are logged ahead of the record.
    EXPECT_CALL(*facade, get_balance())
        .WillOnce(Throw(FacadeError("balance timeout")))
        .WillOnce(Throw(FacadeError("balance timeout again")));

    const OperationRecordPtr binary = session->enviar_ordem("EURUSD", "B", 1, 1.0, "call", 1, "buy");

    const std::string text = "{'check': True, 'id_number': 88, 'tipo': 'B', 'result': 'open', 'profit': 0, "
                             "'taxa': 1.5, 'exp_time': 1601906760}";
    EXPECT_EQ(recordText(binary), text);
    EXPECT_EQ(logLines(), (std::vector<std::string> { "balance timeout", "balance timeout again", text }));

    EXPECT_CALL(*facade, buy_digital_spot("EURUSD", DoubleEq(1.0), "call", 1))
        .WillOnce(Return(FlaggedReply { true, 99 }));
    EXPECT_CALL(*facade, get_digital_position(99)).WillOnce(Throw(FacadeError("position timeout")));
    EXPECT_CALL(*facade, get_balance()).WillRepeatedly(Return(std::optional<Number>(Number(10))));

    const OperationRecordPtr digital = session->enviar_ordem("EURUSD", "D", 1, 1.0, "call", 2, "buy");

    EXPECT_TRUE(digital->check);
    // The id comes from the order's own reply and survives the failed position read; only rate and
    // expiry depend on that read.
    EXPECT_EQ(digital->id_number, 99);
    EXPECT_EQ(digital->result, "open");
    // Index 3 because the binary order left three lines: two balance errors and its record.
    EXPECT_EQ(logLines().at(3), "position timeout");
}

TEST_F(SessionOrderTest, DigitalOrderTakesExpiryAndStrikeFromItsPosition)
{
    // The first entry belongs to another order, so taking the first of the list would give 9.9.
    // Entry 77 matches, and its 1601906760000 milliseconds become 1601906760.0 seconds.
    const FacadeJson position = FacadeJson::parse(R"({"msg": {"position": {"orders": [
        {"id": 5, "instrument_expiration": 1601906700000, "instrument_strike": 9.9},
        {"id": 77, "instrument_expiration": 1601906760000, "instrument_strike": 1.17301}]}}})");
    const FacadeJson withoutOrders = FacadeJson::parse(R"({"msg": {"position": {}}})");
    const FacadeJson otherOrders = FacadeJson::parse(R"({"msg": {"position": {"orders": [{"id": 5}]}}})");
    const struct
    {
        const char* name;
        FacadeJson reply;
        const char* taxaAndExpiry;
    } cases[] = {
        { "matching order", position, "'taxa': 1.17301, 'exp_time': 1601906760.0}" },
        { "no order list", withoutOrders, "'taxa': None, 'exp_time': None}" },
        { "no matching order", otherOrders, "'taxa': None, 'exp_time': None}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Digital stakes are rounded to cents like binary ones: 2.675 goes out as 2.67.
        EXPECT_CALL(*facade, buy_digital_spot("EURUSD", DoubleEq(2.67), "put", 5))
            .WillOnce(Return(FlaggedReply { true, 77 }));
        EXPECT_CALL(*facade, get_digital_position(77)).WillOnce(Return(c.reply));

        const OperationRecordPtr record = session->enviar_ordem("EURUSD", "D", 5, 2.675, "put", 1, "buy");

        EXPECT_EQ(recordText(record),
            std::string("{'check': True, 'id_number': 77, 'tipo': 'D', 'result': 'open', "
                        "'profit': 0, ")
                + c.taxaAndExpiry);
        ::testing::Mock::VerifyAndClearExpectations(facade);
    }
    EXPECT_EQ(logLines().size(), 3u); // record lines only: a missing key is no error
}

TEST_F(SessionOrderTest, DigitalOrderRefusedHasRateZero)
{
    // The direction reaches the broker in upper case, exactly as the caller wrote it.
    EXPECT_CALL(*facade, buy_digital_spot(_, _, "CALL", _))
        .WillOnce(Return(FlaggedReply { false, "buy_digital_spot active error" }));
    // A refused digital order has no position to read; its rate is filed as 0, where a refused
    // binary one has None.
    EXPECT_CALL(*facade, get_digital_position(_)).Times(0);

    const OperationRecordPtr record = session->enviar_ordem("EURUSD", "D", 1, 1.0, "CALL", 1, "buy");

    EXPECT_EQ(recordText(record),
        "{'check': False, 'id_number': 'buy_digital_spot active error', 'tipo': 'D', "
        "'result': 'open', 'profit': 0, 'taxa': 0, 'exp_time': None}");
}

// The kind is compared by exact case, so "b" is not a binary order and takes the margin path. That
// path passes the stake on as given, 2.675 instead of 2.67, and its record has no expiry key.
TEST_F(SessionOrderTest, AnyOtherKindIsAMarginOrderWithTheUnroundedAmount)
{
    EXPECT_CALL(*facade,
        buy_order("forex", "EURUSD", "call", DoubleEq(2.675), 5, "market", std::optional<double>(),
            std::optional<double>(), std::optional<std::string>(), std::optional<double>(),
            std::optional<std::string>(), std::optional<double>(), false, true, false))
        .WillOnce(Return(FlaggedReply { true, 31 }));
    EXPECT_CALL(*facade, buy(_, _, _, _)).Times(0);

    const OperationRecordPtr record = session->enviar_ordem("EURUSD", "b", 5, 2.675, "call", 1, "buy");

    EXPECT_EQ(recordText(record),
        "{'check': True, 'id_number': 31, 'tipo': 'b', 'result': 'open', 'profit': 0, 'taxa': None}");
}

TEST_F(SessionOrderTest, AnAmountThatIsNoStakeNeverReachesTheBroker)
{
    EXPECT_CALL(*facade, buy(_, _, _, _)).Times(0);
    EXPECT_CALL(*facade, buy_digital_spot(_, _, _, _)).Times(0);
    EXPECT_CALL(*facade, buy_order(_, _, _, _, _, _, _, _, _, _, _, _, _, _, _)).Times(0);
    // NaN makes every ordering comparison false, so a check for amounts of zero or less lets it
    // through, and infinity passes such a check too. Both need their own test.
    const double amounts[]
        = { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };
    // Options are staked in cents: an amount that rounds to no cent is no stake either.
    const double underACent[] = { 0.004, 0.0049 };
    int number = 0;
    // Takes a new number on each call, so a refusal is never read from an earlier record. The
    // refusal arrives as an error record, not as an exception.
    const auto expectRefused = [&](const char* tipo, double amount) {
        const OperationRecordPtr record = session->enviar_ordem("EURUSD", tipo, 1, amount, "call", ++number, "buy");
        EXPECT_FALSE(record->check);
        EXPECT_EQ(record->result, "erro") << tipo << " " << amount;
    };
    for (const char* tipo : { "B", "D", "F" }) {
        for (const double amount : amounts) {
            expectRefused(tipo, amount);
        }
    }
    // Only the option kinds: 0.004 and 0.0049 both round to 0.00, whereas a margin amount is not
    // rounded and these would stay above zero.
    for (const char* tipo : { "B", "D" }) {
        for (const double amount : underACent) {
            expectRefused(tipo, amount);
        }
    }
}

TEST_F(SessionOrderTest, AChannelNeverOpenedFailsBeforeAnyTraffic)
{
    EXPECT_CALL(*facade, buy(_, _, _, _)).Times(0);
    EXPECT_CALL(*facade, get_server_timestamp()).Times(0);
    EXPECT_CALL(*facade, get_balance()).Times(0);

    // A five-minute binary order would normally read the broker's clock first, so it shows that
    // the channel is looked up before anything else. The missing channel throws to the caller and
    // leaves no log line.
    EXPECT_THROW(session->enviar_ordem("EURUSD", "B", 5, 1.0, "call", 1, "sell"), std::out_of_range);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(SessionOrderTest, ALaterOrderUnderTheSameNumberReplacesTheRecord)
{
    EXPECT_CALL(*facade, buy(_, _, _, _))
        .WillOnce(Return(BinaryBuyResult { false, "refused", std::nullopt, std::nullopt }))
        .WillOnce(Return(BinaryBuyResult { true, 2, 1.0, 60 }));

    const OperationRecordPtr first = session->enviar_ordem("EURUSD", "B", 1, 1.0, "call", 7, "buy");
    const OperationRecordPtr second = session->enviar_ordem("EURUSD", "B", 1, 1.0, "call", 7, "buy");

    // The replaced record lives on while the caller holds it. Looking up number 7 gives the newer
    // one, and the log keeps both lines in the order they were placed.
    EXPECT_NE(first, second);
    EXPECT_EQ(session->operacao("buy", 7), second);
    EXPECT_EQ(logLines(), (std::vector<std::string> { recordText(first), recordText(second) }));
}

} // namespace
} // namespace robo::test
