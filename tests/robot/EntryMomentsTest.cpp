/*
 * Checks how long a reading holds back for entries due at its moment, and that a hold on a moment
 * can be given up once at most. The parameterized test starts a fake clock at or before the
 * reading, places holds around it, may schedule their release, and compares both the answer of
 * give_way() and the time slept. The second test follows one hold through a move, a double release
 * and the end of its scope.
 */
#include "robot/EntryMoments.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <vector>

namespace robo {
namespace {

using namespace std::chrono_literals;

constexpr double kReading = 1'800'000'000.0; // a reading's moment, epoch seconds
constexpr auto kBound = 1s;

struct GiveWayCase
{
    const char* name;
    Clock::Duration ahead; // how long before its moment the reading begins
    std::vector<double> entries; // moments held, relative to the reading
    std::optional<Clock::Duration> released_after; // all entries placed after this wait
    bool cleared;
    Clock::Duration waited;

    friend void PrintTo(const GiveWayCase& c, std::ostream* os) { *os << c.name; }
};

class GiveWayTest : public ::testing::TestWithParam<GiveWayCase>
{
};

TEST_P(GiveWayTest, WaitsOnlyForTheEntriesOfItsMoment)
{
    const GiveWayCase& c = GetParam();
    // The clock starts `ahead` before the reading: with 300ms it stands 0.3 s short of kReading
    // when give_way() is called.
    auto clock = std::make_shared<test::FakeClock>(Clock::WallTime(
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(kReading)) - c.ahead));
    ScopedClockOverride scope(clock);
    EntryMoments moments;
    std::vector<EntryMoments::Held> held;
    for (const double offset : c.entries) {
        held.push_back(moments.hold(kReading + offset));
    }
    if (c.released_after) {
        // The release has to happen while give_way() is waiting, so it is scheduled on the clock
        // beforehand. The callback refers to `held`, which therefore must stay alive until the
        // wait is over.
        clock->at(*c.released_after, [&] {
            for (EntryMoments::Held& entry : held) {
                entry.release();
            }
        });
    }

    EXPECT_EQ(moments.give_way(kReading, kBound), c.cleared);
    // The answer alone would not show a reading that begins too early or waits too long, so the
    // slept time is compared exactly.
    EXPECT_EQ(clock->slept(), c.waited);
}

// In AheadEntryPlacedAfterTheMoment the reading is 300ms away and the release comes at 500ms,
// 200ms past the moment and within the 1s bound, so it clears after 500ms. With no release the
// bound counts from the moment, not from the call: 300ms + 1s, then false.
INSTANTIATE_TEST_SUITE_P(EntryMoments, GiveWayTest,
    ::testing::Values(GiveWayCase { "NoEntry", 0s, {}, std::nullopt, true, 0s },
        GiveWayCase { "EntryAtTheMoment", 0s, { 0 }, std::nullopt, false, kBound },
        GiveWayCase { "EntryPlacedMeanwhile", 0s, { 0, 0 }, 200ms, true, 200ms },
        GiveWayCase { "EntryJustBefore", 0s, { -0.3 }, std::nullopt, false, kBound },
        GiveWayCase { "EntryLongBefore", 0s, { -5 }, std::nullopt, true, 0s },
        GiveWayCase { "EntryAfter", 0s, { 1 }, std::nullopt, true, 0s },
        GiveWayCase { "AheadWithNoEntry", 300ms, {}, std::nullopt, true, 300ms },
        GiveWayCase { "AheadEntryPlacedAfterTheMoment", 300ms, { 0, 0 }, 500ms, true, 500ms },
        GiveWayCase { "AheadEntryGoneBeforeTheMoment", 300ms, { 0 }, 100ms, true, 300ms },
        GiveWayCase { "AheadEntryNeverPlaced", 300ms, { 0 }, std::nullopt, false, 300ms + kBound }),
    [](const auto& info) { return info.param.name; });

TEST(EntryMoments, AHeldMomentEndsWithItsHolderAndOnlyOnce)
{
    auto clock = std::make_shared<test::FakeClock>(
        Clock::WallTime(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(kReading))));
    ScopedClockOverride scope(clock);
    EntryMoments moments;
    {
        EntryMoments::Held first = moments.hold(kReading);
        EntryMoments::Held moved = std::move(first);
        EntryMoments::Held second = moments.hold(kReading);
        moved.release();
        // The repeated release must not use up the hold that `second` has on the same moment.
        moved.release();
        EXPECT_FALSE(moments.give_way(kReading, kBound)) << "the second entry is still due";
    }
    EXPECT_TRUE(moments.give_way(kReading, kBound));
}

} // namespace
} // namespace robo
