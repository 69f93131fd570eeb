/*
 * Runs broker fault switches end to end: option text is parsed, applied to the fixture's broker,
 * and the effect is observed through a client session or the broker's own counters. A table pairs
 * each option and value with a callback holding its expectations, and one parameterised test turns
 * the switch on before calling it. A separate test compares that table with the broker's list of
 * switches and with the usage texts, so a new switch without a row fails.
 */
#include "SimOrderFixture.h"

#include "brokersim/FaultOptions.h"
#include "brokersim/LargeFrames.h"
#include "brokersim/ScaledClock.h"

#include "support/FakeClock.h"

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace robo::sim::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Declared ahead because the two types need each other: a case's callback takes the fixture, and
// the fixture is parameterised by the case.
class SimFaultSwitches;

// One switch, its value, and what the broker then does.
struct SwitchCase
{
    const char* option;
    const char* value;
    std::function<void(SimFaultSwitches&)> shows;
};

// GoogleTest finds this by argument-dependent lookup and prints the option and value for a failing
// row instead of raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.option << ' ' << c.value;
}

class SimFaultSwitches : public SimOrderFixture, public ::testing::WithParamInterface<SwitchCase>
{
public:
    // Releases the restart helper ahead of the other members of `running` and before the base
    // fixture is destroyed.
    ~SimFaultSwitches() override { running.restart.reset(); }

    // The broker's command line, the switch alone: read, then put to work as broker-sim does.
    void switch_on(const std::map<std::string, std::string>& args)
    {
        const ParsedFaultOptions parsed = parse_fault_options(args);
        // A parse error ends the function here, so nothing is applied from a rejected option.
        ASSERT_EQ(parsed.error, "");
        apply_fault_options(parsed, *broker, running);
    }

    using SimOrderFixture::answer_to;
    using SimOrderFixture::broker;
    using SimOrderFixture::market;
    using SimOrderFixture::next_expiry;
    using SimOrderFixture::now_s;
    using SimOrderFixture::open_session;
    using SimOrderFixture::place_binary;

    // Filled by apply_fault_options. It is a member rather than a local of switch_on so that what
    // it holds lasts while the case runs.
    RunningFaults running;
};

const SwitchCase kCases[] = {
    { "--drop-after-order", "2",
        [](SimFaultSwitches& t) {
            auto ws = t.open_session();
            t.place_binary(*ws, "first", t.next_expiry());
            ASSERT_TRUE(t.answer_to(*ws, "first").has_value());
            t.place_binary(*ws, "second", t.next_expiry());
            EXPECT_TRUE(ws->wait_closed());
            // The second order still opens an option although the connection drops before its
            // answer: two opened, one answered.
            EXPECT_EQ(t.broker->opened_options().size(), 2u);
            EXPECT_EQ(t.broker->answered_orders(), 1);
        } },
    { "--order-answer-delay", "4",
        [](SimFaultSwitches& t) {
            // At 20 times real speed, the 4 s delay takes about 200 ms of real time.
            ScopedClockOverride scaled(std::make_shared<ScaledClock>(20.0, std::chrono::system_clock::now()));
            auto ws = t.open_session();
            const std::int64_t sentAt = t.broker->server_time_ms();
            t.place_binary(*ws, "order", t.next_expiry());
            ASSERT_TRUE(t.answer_to(*ws, "order").has_value());
            EXPECT_GE(t.broker->server_time_ms() - sentAt, 4000);
            EXPECT_EQ(t.broker->opened_options().size(), 1u);
        } },
    { "--refuse-reconnects", "30",
        [](SimFaultSwitches& t) {
            const auto fake = std::make_shared<robo::test::FakeClock>(std::chrono::system_clock::now());
            ScopedClockOverride installed(fake);
            auto ws = t.open_session();
            t.broker->drop_connections();
            EXPECT_TRUE(ws->wait_closed());
            TestWss refused;
            EXPECT_NE(refused.connect(t.broker->port(), t.broker->ca_file()), "");
            // One second past the 30 s refusal period. connect returns an empty string on success,
            // so the same call that failed above must now give one.
            fake->advance(31s);
            TestWss again;
            EXPECT_EQ(again.connect(t.broker->port(), t.broker->ca_file()), "");
        } },
    { "--withhold-settlement", "1",
        [](SimFaultSwitches& t) {
            auto ws = t.open_session();
            // Both orders share one expiry, so a single advance of the market settles both, and
            // only the withheld push tells them apart.
            const auto expiry = t.next_expiry();
            t.place_binary(*ws, "withheld", expiry);
            t.place_binary(*ws, "pushed", expiry);
            const auto withheld = t.answer_to(*ws, "withheld");
            const auto pushed = t.answer_to(*ws, "pushed");
            ASSERT_TRUE(withheld.has_value());
            ASSERT_TRUE(pushed.has_value());
            // Goes one second beyond the expiry: with 40 s left, the market moves 41 s.
            t.market->advance(std::chrono::seconds(expiry - t.now_s() + 1));
            // The pushes leave in the order the options opened: none comes for the first.
            const auto push
                = ws->next_matching([](const json& f) { return f.value("name", "") == "socket-option-closed"; });
            ASSERT_TRUE(push.has_value());
            EXPECT_EQ((*push)["msg"]["id"], (*pushed)["msg"]["id"]);
            // Only the push is held back; the first option is still settled in the broker's books.
            EXPECT_TRUE(t.broker->opened_options()[0].settled);
        } },
    { "--restart-after-order", "1",
        [](SimFaultSwitches& t) {
            auto ws = t.open_session();
            t.place_binary(*ws, "order", t.next_expiry());
            ASSERT_TRUE(t.answer_to(*ws, "order").has_value());
            // The restart may come after the client has its answer, so it is waited for, up to 10
            // s, rather than checked at once.
            EXPECT_TRUE(t.broker->wait_until([&] { return t.broker->restarts() == 1; }, 10s));
            EXPECT_TRUE(ws->wait_closed());
        } },
    { "--large-frames", "1000,50,0,long-one",
        [](SimFaultSwitches& t) {
            auto ws = t.open_session();
            // Receiving the named frame first proves that one was sent before the size is checked.
            const auto frame = ws->next_matching([](const json& f) { return f.value("name", "") == "long-one"; });
            ASSERT_TRUE(frame.has_value());
            EXPECT_TRUE(t.broker->large_frames().running());
            EXPECT_GE(t.broker->largest_frame_sent(), 1000u);
            t.broker->large_frames().stop();
        } },
};

// Each switch from its option text to what the broker then does; a switch read but
// never applied fails its row.
TEST_P(SimFaultSwitches, TurnsItsFaultOnFromTheCommandLine)
{
    switch_on({ { GetParam().option, GetParam().value } });
    // Called last because a failed ASSERT inside the callback returns from the callback alone, not
    // from this test.
    GetParam().shows(*this);
}

INSTANTIATE_TEST_SUITE_P(
    EachSwitch, SimFaultSwitches, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<SwitchCase>& info) {
        std::string name;
        // Skips the two leading dashes and turns the others into underscores, since test names
        // allow only letters, digits and underscores: "--drop-after-order" becomes
        // "drop_after_order".
        for (const char* c = info.param.option + 2; *c != '\0'; ++c)
            name += *c == '-' ? '_' : *c;
        return name;
    });

TEST(SimFaultSwitchTable, EverySwitchHasItsCaseAndEachIsInTheUsage)
{
    std::set<std::string> shown;
    for (const auto& c : kCases)
        shown.insert(c.option);
    std::set<std::string> every;
    for (const auto& row : fault_switches()) {
        every.insert(row.name);
        EXPECT_TRUE(is_fault_option(row.name)) << row.name;
        EXPECT_NE(fault_usage_options().find("[" + row.name + " " + row.value + "]"), std::string::npos) << row.name;
        // The spaces around the name keep a switch from passing on the strength of a longer one
        // that begins with the same text.
        EXPECT_NE(fault_usage_help().find("  " + row.name + " "), std::string::npos) << row.name;
    }
    // Set equality works both ways: a row here for an option the broker does not list fails too.
    EXPECT_EQ(shown, every) << "a switch without its case here";
}

} // namespace
} // namespace robo::sim::test
