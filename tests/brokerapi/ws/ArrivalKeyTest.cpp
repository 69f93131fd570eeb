// The receive side rings a pushed frame about one option or order under that
// one's key, so a wait for its result wakes when its own frame lands and
// sleeps through the frames about every other option.
#include "FakeHost.h"

#include "brokerapi/AnswerKey.h"
#include "support/FakeClock.h"
#include "util/WakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>

namespace robo::brokerapi::test {
namespace {

using namespace std::chrono_literals;

struct ArrivalCase
{
    const char* name;
    std::string waited_key;
    const char* frame;
    Clock::Duration waited; // the frame lands at 2.5 s; the wait looks again every second
};

class ArrivalKey : public ::testing::TestWithParam<ArrivalCase>
{
};

TEST_P(ArrivalKey, WakesTheWaitForItsOwnOptionOrOrderOnly)
{
    const ArrivalCase& c = GetParam();
    robo::test::FakeClockScope scope { make_datetime(2026, 3, 2, 10, 0, 0) };
    robo::test::FakeClock& clock = scope.clock();
    FakeHost host;
    std::atomic<bool> landed { false };
    clock.at(2500ms, [&] {
        landed = true;
        host.feed(c.frame);
    });
    const auto start = clock.steady_now();
    EXPECT_TRUE(WakeSignal::arrivals().wait_for(
        c.waited_key, [&] { return landed.load(); }, 10s, 1s));
    EXPECT_EQ(clock.steady_now() - start, c.waited);
}

const char* const kBinaryClosed
    = R"({"name":"socket-option-closed","msg":{"id":42,"win":"win","sum":1,"win_amount":1.8}})";
const char* const kBinaryResult
    = R"({"name":"option-closed","microserviceName":"binary-options","msg":{"option_id":42,"result":"win"}})";
const char* const kDigitalChanged
    = R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"digital-options","raw_event":{"order_ids":[42]}}})";
const char* const kBinaryPosition
    = R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"binary-options","external_id":42}})";

INSTANTIATE_TEST_SUITE_P(Frames, ArrivalKey,
    ::testing::Values(ArrivalCase { "settlement", settled_option_key(42), kBinaryClosed, 2500ms },
        ArrivalCase { "result", settled_option_key(42), kBinaryResult, 2500ms },
        ArrivalCase { "another option's settlement", settled_option_key(43), kBinaryClosed, 3s },
        ArrivalCase { "digital position", position_key(42), kDigitalChanged, 2500ms },
        ArrivalCase { "binary position", position_key(42), kBinaryPosition, 2500ms },
        ArrivalCase { "another order's position", position_key(43), kDigitalChanged, 3s },
        ArrivalCase { "a position is not a settlement", settled_option_key(42), kDigitalChanged, 3s }),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
} // namespace robo::brokerapi::test
