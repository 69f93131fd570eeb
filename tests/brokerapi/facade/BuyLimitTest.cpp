#include "FacadeLoopback.h"

#include "util/Clock.h"

#include <atomic>
#include <functional>

namespace robo::test {
namespace {

// A clock that moves only when slept on, and holds the sleeper that first reaches
// `gateAt` until `open()` gives true: the test decides what has arrived by then.
class GateClock final : public Clock
{
public:
    GateClock(Duration gateAt, std::function<bool()> open)
        : m_wallStart(std::chrono::system_clock::now())
        , m_steadyStart(std::chrono::steady_clock::now())
        , m_gateAt(gateAt)
        , m_open(std::move(open))
    {
    }

    WallTime now() const override { return m_wallStart + Duration(m_advanced.load()); }
    SteadyTime steady_now() const override { return m_steadyStart + Duration(m_advanced.load()); }
    void sleep_for(Duration d) override
    {
        const auto after = m_advanced += d.count();
        if (after >= m_gateAt.count() && !m_passed.exchange(true)) {
            m_opened = eventually(m_open);
        }
    }
    bool opened() const { return m_opened; }

private:
    const WallTime m_wallStart;
    const SteadyTime m_steadyStart;
    const Duration m_gateAt;
    const std::function<bool()> m_open;
    std::atomic<Duration::rep> m_advanced { 0 };
    std::atomic<bool> m_passed { false };
    bool m_opened = false;
};

bool complete_answer_filed()
{
    auto& slots = brokerapi::ReplySlots::shared();
    std::lock_guard lock(slots.mutex());
    for (const auto& [key, entry] : slots.buy_multi_option) {
        if (entry.is_object() && entry.contains("exp") && entry.contains("id")) {
            return true;
        }
    }
    return false;
}

// The answer is filed during the pause that reaches the limit: the order was placed, so
// reporting it late would have the caller place it a second time.
TEST_F(FacadeLoopback, OrderAnswerReadAtTheLimitCountsAsPlaced)
{
    FacadeTimings bounded;
    bounded.order_answer = std::chrono::duration<double>(1.0);
    BrokerFacade& f = connected(bounded);
    m_sim->scenario().order_answer_delay = std::chrono::milliseconds(100);
    auto clock = std::make_shared<GateClock>(std::chrono::seconds(1), complete_answer_filed);
    BinaryBuyResult placed;
    {
        ScopedClockOverride gate(clock);
        placed = f.buy(10.0, "EURUSD", "call", 1);
    }
    ASSERT_TRUE(clock->opened());
    EXPECT_TRUE(placed.check) << placed.id.dump();
    EXPECT_TRUE(placed.id.is_number_integer());
}

// Takes every order key but `a` and `b`, so that the next orders can only draw those.
void leave_free(int a, int b)
{
    auto& slots = brokerapi::ReplySlots::shared();
    std::lock_guard lock(slots.mutex());
    slots.buy_multi_option.clear();
    for (int key = 0; key <= 11100; ++key) {
        if (key != a && key != b) {
            slots.buy_multi_option[std::to_string(key)] = brokerapi::Json { { "id", nullptr }, { "value", nullptr } };
        }
    }
}

// An answer may still come for the key of an order that timed out; a later order
// drawing that key would read it as its own, so the key is never drawn again.
TEST_F(FacadeLoopback, KeyOfATimedOutOrderIsNeverDrawnAgain)
{
    FacadeTimings quick;
    quick.order_answer = std::chrono::duration<double>(0.1);
    BrokerFacade& f = connected(quick);
    const std::string open = "sendMessage/binary-options.open-option";
    // Each round leaves two keys free; a reused key shows up half the time, so eight
    // rounds miss a reuse with a chance of 1 in 256.
    for (int round = 0; round < 8; ++round) {
        // Mid-range keys: the key is a sum of three draws, so its ends are rare.
        leave_free(5000 + 2 * round, 5001 + 2 * round);
        m_sim->scenario().silent_names.insert(open);
        EXPECT_FALSE(f.buy(10.0, "EURUSD", "call", 1).check);
        m_sim->scenario().silent_names.erase(open);
        sent_at_least("binary-options.open-option", static_cast<std::size_t>(2 * round + 1));
        const BinaryBuyResult placed = f.buy(10.0, "EURUSD", "call", 1);
        ASSERT_TRUE(placed.check) << "round " << round << ": " << placed.id.dump();
        const auto both = sent("binary-options.open-option");
        EXPECT_NE(both.at(static_cast<std::size_t>(2 * round))["request_id"],
            both.at(static_cast<std::size_t>(2 * round + 1))["request_id"])
            << "round " << round;
    }
}

} // namespace
} // namespace robo::test
