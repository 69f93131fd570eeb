/*
 * Puts the broker through faults around orders: dropped connections, late answers, a skewed clock,
 * withheld settlements and restarts. A typical test sets a scenario field, opens a session, places
 * orders, moves the market past their expiry and compares three views: the frames the client gets,
 * the answers to later queries and the broker's own list of opened options. Scenario fields are
 * set before the order they concern is sent. Tests about exact times install a clock through
 * ScopedClockOverride before they open a session, and the override lasts until the end of the
 * test.
 */
#include "SimOrderFixture.h"

#include "brokersim/RestartAfterOrder.h"
#include "brokersim/ScaledClock.h"

#include "support/FakeClock.h"

#include <fstream>
#include <functional>
#include <sstream>

namespace robo::sim::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

using SimOrderFaults = SimOrderFixture;

// Reads in binary mode so that a comparison sees the exact bytes. A file that cannot be opened
// gives an empty string.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A "position-changed" frame counts only when its status is "closed", as the same name is used for
// other changes of a position. A frame without msg gets a null value here, which the is_object()
// test rejects before the status is read.
bool is_settlement_push(const json& frame)
{
    const std::string name = frame.value("name", "");
    const json& msg = frame.contains("msg") ? frame["msg"] : json();
    return name == "socket-option-closed" || name == "option-closed" || name == "listInfoData"
        || (name == "position-changed" && msg.is_object() && msg.value("status", "") == "closed");
}

// The option or order id a settlement push is about.
std::int64_t settled_id(const json& frame)
{
    // Only for frames that is_settlement_push accepts: operator[] on a const json must not be
    // given a missing key.
    const json& msg = frame["msg"];
    // The id sits in a different place for each kind of push. Here msg is a list and its first
    // entry names the option, while a "position-changed" frame gives the order id inside its raw
    // event, not the position's own id.
    if (frame["name"] == "listInfoData")
        return msg[0]["id"].get<std::int64_t>();
    if (frame["name"] == "option-closed")
        return msg["option_id"].get<std::int64_t>();
    if (frame["name"] == "position-changed")
        return msg["raw_event"]["order_ids"][0].get<std::int64_t>();
    return msg["id"].get<std::int64_t>();
}

TEST_F(SimOrderFaults, TheDroppedOrderIsBookedAndSettledButNeverAnswered)
{
    // Orders count from one, so the first is answered as usual and the second brings the drop.
    broker->scenario().drop_after_order = 2;
    auto ws = open_session();
    const auto expiry = next_expiry();
    place_binary(*ws, "first", expiry);
    ASSERT_TRUE(answer_to(*ws, "first").has_value());
    // Read after the first order was answered, so its stake is already gone and only the second
    // can change the amount.
    const double before = practice_amount();

    place_digital(*ws, "second", expiry, 7.0);
    EXPECT_FALSE(answer_to(*ws, "second").has_value());
    EXPECT_TRUE(ws->wait_closed());
    // The client may see the close before the broker has cleared the connection away, so this
    // waits instead of checking once.
    EXPECT_TRUE(broker->wait_until([&] { return broker->open_connections() == 0; }, 10s));
    const auto opened = broker->opened_options();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].kind, "digital");
    EXPECT_EQ(opened[1].amount, 7.0);
    EXPECT_DOUBLE_EQ(practice_amount(), before - 7.0);
    EXPECT_EQ(broker->answered_orders(), 1);

    // The account's new connection hears how the order ended.
    auto again = open_session();
    // Moves one second past the expiry: with 90 seconds left it advances by 91.
    market->advance(std::chrono::seconds(expiry - now_s() + 1));
    const auto settled = again->next_matching([&](const json& f) {
        return is_settlement_push(f) && f["name"] == "position-changed" && settled_id(f) == opened[1].id;
    });
    EXPECT_TRUE(settled.has_value());
    EXPECT_TRUE(broker->opened_options()[1].settled);
}

TEST_F(SimOrderFaults, ALateOrderAnswerHoldsUpNoOtherAnswer)
{
    // Broker time runs 20 times as fast as real time, so the 4 s delay costs the test about 0.2 s.
    ScopedClockOverride scaled(std::make_shared<ScaledClock>(20.0, std::chrono::system_clock::now()));
    broker->scenario().order_answer_delay = 4s;
    auto ws = open_session();
    const std::int64_t sentAt = broker->server_time_ms();
    place_binary(*ws, "order", next_expiry());
    ws->send_frame("sendMessage", { { "name", "get-balances" } }, "balances");

    // Takes whichever of the two answers comes first. The order was sent first, so "balances" can
    // only win if the delayed answer does not block the connection.
    const auto first = ws->next_matching([](const json& f) {
        return f.value("request_id", json()) == "order" || f.value("request_id", json()) == "balances";
    });
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ((*first)["request_id"], "balances");
    EXPECT_EQ(broker->opened_options().size(), 1u); // executed on arrival
    EXPECT_EQ(broker->answered_orders(), 0);

    const auto answer = answer_to(*ws, "order");
    ASSERT_TRUE(answer.has_value());
    // Measured on the broker's clock, the one the delay is given in, and not in real time.
    EXPECT_GE(broker->server_time_ms() - sentAt, 4000);
    EXPECT_EQ((*answer)["msg"]["id"], broker->opened_options()[0].id);
    // Counted once the answer is queued, which may be just after the client read it.
    EXPECT_TRUE(broker->wait_until([&] { return broker->answered_orders() == 1; }, 10s));
}

TEST_F(SimOrderFaults, BooksAnswersAreHeldBackTheirSpanAndHoldUpNoOtherAnswer)
{
    ScopedClockOverride scaled(std::make_shared<ScaledClock>(20.0, std::chrono::system_clock::now()));
    // 30 s at 20 times the speed is about 1.5 s of real waiting.
    broker->scenario().books_answer_delay = 30s;
    auto ws = open_session();
    // Both orders are answered before the queries go out, as the delay is meant for the books and
    // not for orders.
    place_binary(*ws, "binary", next_expiry());
    place_digital(*ws, "digital", next_expiry(), 6.0);
    ASSERT_TRUE(answer_to(*ws, "binary").has_value());
    ASSERT_TRUE(answer_to(*ws, "digital").has_value());
    const struct
    {
        const char* name;
        json body;
        const char* list;
    } queries[] = {
        { "get-options", { { "limit", 10 }, { "instrument_type", "binary,turbo" } }, "open_options" },
        { "digital-options.get-positions", { { "instrument_type", "digital-option" } }, "positions" },
        { "portfolio.get-history-positions", { { "instrument_types", { "digital-option" } }, { "limit", 10 } },
            "positions" },
    };
    // Taken before the first query is sent, so the elapsed time below covers at least the whole
    // delay of each.
    const std::int64_t askedAt = broker->server_time_ms();
    for (const auto& query : queries) {
        // The query's name doubles as its request id, which is how isBooks and answer_to recognise
        // the answers.
        send_order(*ws, query.name, query.body, query.name);
    }
    // Sent last on purpose: if the books answers held up the connection, this one would have to
    // wait behind three of them.
    ws->send_frame("sendMessage", { { "name", "get-balances" } }, "balances");
    const auto isBooks = [](const json& f) {
        const json rid = f.value("request_id", json());
        return rid == "get-options" || rid == "digital-options.get-positions"
            || rid == "portfolio.get-history-positions";
    };
    const auto first
        = ws->next_matching([&](const json& f) { return isBooks(f) || f.value("request_id", json()) == "balances"; });
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ((*first)["request_id"], "balances") << "a later question waits for no books answer";
    for (const auto& query : queries) {
        SCOPED_TRACE(query.name);
        const auto books = answer_to(*ws, query.name);
        ASSERT_TRUE(books.has_value()) << "held back, never lost";
        EXPECT_GE(broker->server_time_ms() - askedAt, 30000);
        EXPECT_TRUE((*books)["msg"].contains(query.list)) << books->dump();
    }
}

// The broker's clock behind the machine's: what it stamps follows its own clock.
TEST_F(SimOrderFaults, ABrokerClockBehindStampsItsBooksAndTimeByItsOwnClock)
{
    // The fake clock moves only when told to, so the stamps below can be compared exactly and not
    // within a tolerance.
    const auto fake = std::make_shared<robo::test::FakeClock>(std::chrono::system_clock::now());
    ScopedClockOverride installed(fake);
    broker->scenario().clock_skew_ms = -5000;
    // The machine's time as the broker's process sees it, before the skew is applied.
    const auto process_ms
        = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(fake->now().time_since_epoch()).count(); };
    auto ws = open_session();
    const auto sync = ws->next_named("timeSync");
    ASSERT_TRUE(sync.has_value());
    EXPECT_EQ((*sync)["msg"].get<std::int64_t>(), process_ms() - 5000);

    const std::int64_t expiry = next_expiry();
    place_binary(*ws, "binary", expiry);
    ASSERT_TRUE(answer_to(*ws, "binary").has_value());
    const auto opened = broker->opened_options();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].opened_at_ms, process_ms() - 5000);
    const auto history = ask(*ws, "get-options", { { "limit", 10 } }, "history");
    ASSERT_TRUE(history.has_value());
    const auto& open = (*history)["msg"]["open_options"];
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]["expired"], expiry);
    EXPECT_EQ(open[0]["created_millisecond"], opened[0].opened_at_ms);

    // Settled once the broker's clock, not the machine's, reaches the expiry.
    fake->advance(std::chrono::seconds(expiry - (process_ms() / 1000)));
    // Due options are settled on a tick, so the settled flag is worth reading only after one.
    market->tick();
    EXPECT_FALSE(broker->opened_options()[0].settled);
    // With an expiry at second 1000 the machine now shows about 1000 and the broker 995, so
    // nothing was due. Six more seconds bring the broker to 1001, just past the expiry.
    fake->advance(6s);
    market->tick();
    EXPECT_TRUE(broker->opened_options()[0].settled);
}

TEST_F(SimOrderFaults, ReconnectsAreRefusedForAWhileAfterTheBrokerDrops)
{
    const auto fake = std::make_shared<robo::test::FakeClock>(std::chrono::system_clock::now());
    ScopedClockOverride installed(fake);
    broker->scenario().refuse_reconnects = 30s;
    broker->scenario().drop_after_order = 1;
    // Both ways to drop are held as std::function because two lambdas have different types and
    // could not share the list below.
    const std::function<void(TestWss&)> afterAnOrder = [&](TestWss& ws) { place_binary(ws, 1, next_expiry()); };
    const std::function<void(TestWss&)> allAtOnce = [&](TestWss&) { broker->drop_connections(); };
    // The second round opens its session right after the first, which works only because the first
    // has already moved the clock past its refusal span.
    for (const auto& [how, drop] :
        { std::pair { "after an order", afterAnOrder }, std::pair { "all at once", allAtOnce } }) {
        SCOPED_TRACE(how);
        auto ws = open_session();
        drop(*ws);
        EXPECT_TRUE(ws->wait_closed());
        TestWss refused;
        EXPECT_NE(refused.connect(broker->port(), broker->ca_file()), "");
        EXPECT_FALSE(login().empty()); // logins are still answered
        // Probes both sides of the 30 s limit: still refused after 29 s, accepted after 29 + 2 =
        // 31 s.
        fake->advance(29s);
        TestWss stillRefused;
        EXPECT_NE(stillRefused.connect(broker->port(), broker->ca_file()), "");
        fake->advance(2s);
        TestWss accepted;
        EXPECT_EQ(accepted.connect(broker->port(), broker->ca_file()), "");
    }
}

TEST_F(SimOrderFaults, AWithheldSettlementIsNotPushedButTheQueriesKnowIt)
{
    auto ws = open_session();
    int orders = 0;
    for (const std::string kind : { "binary", "digital" }) {
        SCOPED_TRACE(kind);
        // The order number runs on across both kinds: with two orders each, this is 1 for binary
        // and 3 for digital, so the first of each pair is withheld and the second is pushed
        // normally.
        broker->scenario().withhold_settlement_of_order = orders + 1;
        const auto expiry = next_expiry();
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 2; ++i) {
            const json rid = kind + std::to_string(i);
            kind == "binary" ? place_binary(*ws, rid, expiry) : place_digital(*ws, rid, expiry);
            const auto answer = answer_to(*ws, rid);
            ASSERT_TRUE(answer.has_value());
            ids.push_back((*answer)["msg"]["id"].get<std::int64_t>());
            ++orders;
        }
        // Digital options are queried by position id, which is not the order id the answer gave.
        // Binary ones need none, hence the 0.
        const std::int64_t withheldPosition = kind == "digital" ? market->digital_order(ids[0])->position_id : 0;

        market->advance(std::chrono::seconds(expiry - now_s() + 1));
        // Pushes leave in the order the options opened: any for the withheld one comes first.
        for (;;) {
            const auto push = ws->next_matching(is_settlement_push);
            ASSERT_TRUE(push.has_value());
            ASSERT_NE(settled_id(*push), ids[0]) << push->dump();
            // Ends on the last kind of push the other option is waiting for: "option-closed" for
            // binary, "position-changed" for digital. Other settlement pushes on the way are still
            // checked against the withheld id.
            if (push->value("name", "") == "option-closed" || push->value("name", "") == "position-changed")
                break;
        }

        // The first option of the pair just placed: index 2 - 2 = 0 after the binary round and 4 -
        // 2 = 2 after the digital one.
        const auto booked = broker->opened_options()[static_cast<std::size_t>(orders - 2)];
        ASSERT_EQ(booked.id, ids[0]);
        ASSERT_TRUE(booked.settled);
        if (kind == "binary") {
            const auto history
                = ask(*ws, "get-options", { { "limit", 10 }, { "instrument_type", "binary,turbo" } }, "history");
            ASSERT_TRUE(history.has_value());
            const auto& closed = (*history)["msg"]["closed_options"];
            // In the history an option's id is a list, so its first element is compared.
            const auto entry
                = std::find_if(closed.begin(), closed.end(), [&](const json& o) { return o["id"][0] == ids[0]; });
            ASSERT_NE(entry, closed.end());
            EXPECT_EQ((*entry)["win"], booked.result);
            // win_amount includes the stake. For a stake of 10, a win_amount of 18 is a profit of
            // 8 and one of 0 a loss of 10.
            EXPECT_DOUBLE_EQ((*entry)["win_amount"].get<double>() - (*entry)["amount"].get<double>(), booked.profit);

            ws->send_frame("api_game_betinfo", { { "currency", "USD" }, { "id[0]", ids[0] } }, "bet");
            const auto bet = answer_to(*ws, "bet");
            ASSERT_TRUE(bet.has_value());
            // The data object is keyed by the id as text, so the number has to be converted first.
            EXPECT_EQ((*bet)["msg"]["result"]["data"][std::to_string(ids[0])]["win"], booked.result);
        } else {
            // Two names for the same question, and both must give the same answer shape.
            for (const char* query : { "digital-options.get-position", "get-position" }) {
                const auto position = ask(*ws, query, { { "position_id", withheldPosition } }, query);
                ASSERT_TRUE(position.has_value());
                EXPECT_EQ((*position)["msg"]["position"]["status"], "closed") << query;
                EXPECT_EQ((*position)["msg"]["position"]["win"], booked.result) << query;
            }
            const auto history = ask(*ws, "portfolio.get-history-positions",
                { { "instrument_types", { "digital-option" } }, { "limit", 10 }, { "offset", 0 } }, "history");
            ASSERT_TRUE(history.has_value());
            const auto& positions = (*history)["msg"]["positions"];
            EXPECT_TRUE(std::any_of(positions.begin(), positions.end(), [&](const json& p) {
                return p["id"] == withheldPosition && p["status"] == "closed" && p["order_ids"][0] == ids[0];
            }));
        }
    }
}

TEST_F(SimOrderFaults, ARestartKeepsPortCertificateAndBooks)
{
    auto ws = open_session();
    const auto expiry = next_expiry();
    place_binary(*ws, "binary", expiry, 10.0, "put");
    place_digital(*ws, "digital", expiry, 6.0, 'P');
    const auto binary = answer_to(*ws, "binary");
    const auto digital = answer_to(*ws, "digital");
    ASSERT_TRUE(binary.has_value() && digital.has_value());
    const auto optionId = (*binary)["msg"]["id"].get<std::int64_t>();
    const auto orderId = (*digital)["msg"]["id"].get<std::int64_t>();
    // Port and certificate are noted before the restart, as there is nothing left to compare with
    // afterwards. Clients that kept the old CA file must be able to reconnect to the same address.
    const auto port = broker->port();
    const std::string ca = read_file(broker->ca_file());

    broker->restart();
    EXPECT_EQ(broker->restarts(), 1);
    EXPECT_TRUE(ws->wait_closed());
    EXPECT_EQ(broker->port(), port);
    EXPECT_EQ(read_file(broker->ca_file()), ca);
    auto again = open_session(); // trusts the certificate through the same CA file

    const auto options = ask(*again, "get-options", { { "limit", 10 } }, "options");
    ASSERT_TRUE(options.has_value());
    const auto& open = (*options)["msg"]["open_options"];
    // Only the binary option is listed here; the digital one appears among the positions below.
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]["id"][0], optionId);
    EXPECT_EQ(open[0]["direction"], "put");
    EXPECT_EQ(open[0]["expired"], expiry);
    // An empty result means the option is not settled yet, so the restart must neither close it
    // nor lose it.
    EXPECT_EQ(open[0]["win"], "");
    const auto positions
        = ask(*again, "digital-options.get-positions", { { "instrument_type", "digital-option" } }, "pos");
    ASSERT_TRUE(positions.has_value());
    ASSERT_EQ((*positions)["msg"]["positions"].size(), 1u);
    EXPECT_EQ((*positions)["msg"]["positions"][0]["order_ids"][0], orderId);
    EXPECT_EQ((*positions)["msg"]["positions"][0]["direction"], "put");
    EXPECT_EQ((*positions)["msg"]["positions"][0]["status"], "open");

    // Expiry comes after the restart, so this shows that the restored options are still settled
    // and pushed to the new connection.
    market->advance(std::chrono::seconds(expiry - now_s() + 1));
    EXPECT_TRUE(again->next_matching(
        [&](const json& f) { return f.value("name", "") == "option-closed" && settled_id(f) == optionId; }));
    const auto opened = broker->opened_options();
    EXPECT_TRUE(std::all_of(opened.begin(), opened.end(), [](const OpenedOption& o) { return o.settled; }));
}

TEST_F(SimOrderFaults, TheRestartAfterAnOrderComesOnceItsAnswerIsOut)
{
    // Must exist before the order is sent, and stays alive until the test ends.
    RestartAfterOrder restart(*broker, 1);
    auto ws = open_session();
    place_binary(*ws, "order", next_expiry());
    EXPECT_TRUE(answer_to(*ws, "order").has_value());
    EXPECT_TRUE(ws->wait_closed());
    // The socket closes before the restart is complete, so a new session is opened only once the
    // restart has been counted.
    ASSERT_TRUE(broker->wait_until([&] { return broker->restarts() == 1; }, 10s));
    auto again = open_session();
    // The order was booked before the restart and is neither lost nor booked twice.
    EXPECT_EQ(broker->opened_options().size(), 1u);
}

TEST_F(SimOrderFaults, OrdersAreTalliedByAssetAndMinuteAndBookedInOrder)
{
    // Rounds down to the start of the current minute, in seconds: 12:34:56 becomes 12:34:00.
    // Dividing two durations gives a whole number.
    const std::int64_t minute = (std::chrono::system_clock::now().time_since_epoch() / 1min) * 60;
    // Starting at second 10 keeps the first batch inside one minute whatever the real time is.
    // Advancing by 60 s later puts the second batch at second 10 of the next.
    const auto fake = std::make_shared<robo::test::FakeClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(minute + 10)));
    ScopedClockOverride installed(fake);
    auto ws = open_session();
    const double before = practice_amount();
    const std::int64_t expiry = minute + 180;

    struct Order
    {
        const char* kind; // "turbo", "binary" or "digital"
        const char* direction;
        double amount;
        std::int64_t expiry;
        bool opens;
    };
    const Order first[] = { { "turbo", "call", 10, expiry, true }, { "binary", "put", 5, expiry, true },
        { "digital", "put", 3, expiry, true }, { "turbo", "call", 2, minute - 60, false } }; // expiry passed: refused
    const Order second[] = { { "digital", "call", 4, expiry, true } };
    int rid = 0;
    const auto place = [&](const Order& o) {
        ++rid;
        if (std::string(o.kind) == "digital")
            place_digital(*ws, rid, o.expiry, o.amount, o.direction[0] == 'c' ? 'C' : 'P');
        else
            place_binary(*ws, rid, o.expiry, o.amount, o.direction, std::string(o.kind) == "binary" ? 1 : 3);
        // A refused order is answered too, so this holds for all of them. A failing ASSERT leaves
        // only the lambda, not the test.
        ASSERT_TRUE(answer_to(*ws, rid).has_value());
    };
    for (const auto& o : first)
        place(o);
    fake->advance(60s);
    for (const auto& o : second)
        place(o);

    // Frames count what arrived and options what opened: the first minute has four frames but
    // three options because of the expired order.
    const std::map<std::pair<std::string, std::int64_t>, OrderTally> expected { { { asset.name, minute }, { 4, 3 } },
        { { asset.name, minute + 60 }, { 1, 1 } } };
    const auto tally = broker->order_tally();
    ASSERT_EQ(tally.size(), expected.size());
    for (const auto& [key, counts] : expected) {
        // Checked first because at() throws on a missing key.
        ASSERT_EQ(tally.count(key), 1u) << key.first << " " << key.second;
        EXPECT_EQ(tally.at(key).frames, counts.frames) << key.second;
        EXPECT_EQ(tally.at(key).options, counts.options) << key.second;
    }

    // The options expected to open, in the order they were placed. The refused order is left out,
    // so index i here matches index i of opened_options().
    std::vector<std::pair<Order, std::int64_t>> opening; // with the broker time it opened at
    for (const auto& o : first)
        if (o.opens)
            opening.emplace_back(o, (minute + 10) * 1000);
    for (const auto& o : second)
        opening.emplace_back(o, (minute + 70) * 1000);
    auto opened = broker->opened_options();
    ASSERT_EQ(opened.size(), opening.size());
    for (std::size_t i = 0; i < opened.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(opened[i].asset, asset.name);
        EXPECT_EQ(opened[i].kind, opening[i].first.kind);
        EXPECT_EQ(opened[i].direction, opening[i].first.direction);
        EXPECT_EQ(opened[i].amount, opening[i].first.amount);
        EXPECT_EQ(opened[i].expiry, opening[i].first.expiry);
        EXPECT_EQ(opened[i].opened_at_ms, opening[i].second);
        EXPECT_FALSE(opened[i].settled);
        EXPECT_EQ(opened[i].result, "");
    }

    market->advance(std::chrono::seconds(expiry - now_s() + 1));
    opened = broker->opened_options();
    double profits = 0.0;
    for (const auto& o : opened) {
        SCOPED_TRACE(o.id);
        EXPECT_TRUE(o.settled);
        // A win must bring a profit and a loss costs exactly the stake; the only other result
        // allowed is "equal".
        if (o.result == "win")
            EXPECT_GT(o.profit, 0.0);
        else if (o.result == "loose")
            EXPECT_DOUBLE_EQ(o.profit, -o.amount);
        else
            EXPECT_EQ(o.result, "equal");
        profits += o.profit;
    }
    // The starting amount was read before any order, so stakes cancel out and only the profits
    // remain. If all four lost, the account would be down 10 + 5 + 3 + 4 = 22; the refused order's
    // stake of 2 must not show. The tolerance absorbs rounding in the sum.
    EXPECT_NEAR(practice_amount(), before + profits, 1e-6);
}

} // namespace
} // namespace robo::sim::test
