/*
 * Checks the two markers that keep a sender from writing while a received frame is being handled.
 * An ordinary sender waits, up to a bound, for the handling to end, and a forced write does not
 * wait. The tests also check that a timeout, an exception or a clear leaves no marker behind.
 */
#include "brokerapi/SendExclusion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace robo::brokerapi {
namespace {

using namespace std::chrono_literals;

TEST(SendExclusion, SenderWaitsForTheHandlingToEnd)
{
    SendExclusion exclusion;
    exclusion.begin_handling();
    std::atomic<bool> acquired{false};
    // The sender needs its own thread because acquire_write blocks until end_handling is called
    // below. The 10 second bound only limits a failing run.
    auto sender = std::async(std::launch::async, [&] {
        bool ok = exclusion.acquire_write(10s);
        acquired = ok;
        exclusion.release_write();
        return ok;
    });
    // Still waiting while the handling marker is set: nothing was written.
    EXPECT_FALSE(acquired.load());
    EXPECT_FALSE(exclusion.writing());
    exclusion.end_handling();
    // get() returns after the sender's release_write, so the next line sees the marker already
    // cleared.
    EXPECT_TRUE(sender.get());
    EXPECT_FALSE(exclusion.writing());
}

TEST(SendExclusion, ForcedSendDoesNotWaitForItsOwnHandling)
{
    SendExclusion exclusion;
    HandlingScope handling(exclusion);
    exclusion.force_write(); // the heartbeat answer inside the handling
    EXPECT_TRUE(exclusion.writing());
    // Releasing the write must leave the handling marker alone, since the scope is still open.
    exclusion.release_write();
    EXPECT_FALSE(exclusion.writing());
    EXPECT_TRUE(exclusion.handling());
}

TEST(SendExclusion, WaitAtTheBoundFailsWithoutSettingAnything)
{
    SendExclusion exclusion;
    exclusion.begin_handling();
    // Nobody ends the handling, so the 1 ms bound has to run out.
    EXPECT_FALSE(exclusion.acquire_write(1ms));
    EXPECT_FALSE(exclusion.writing());
    exclusion.end_handling();
    EXPECT_TRUE(exclusion.acquire_write(1ms)); // nothing left behind blocks the next sender
}

TEST(SendExclusion, HandlingScopeClearsTheMarkerWhenTheHandlingThrows)
{
    SendExclusion exclusion;
    // The scope is left by the exception, so its destructor clears the marker before the catch
    // block is entered.
    try {
        HandlingScope handling(exclusion);
        throw std::runtime_error("bad frame");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(exclusion.handling());
}

TEST(SendExclusion, ClearFreesMarkersLeftSet)
{
    SendExclusion exclusion;
    // Neither marker is released by its owner here, as when a connection ends halfway; clear()
    // must reset both.
    exclusion.begin_handling();
    exclusion.force_write();
    exclusion.clear();
    EXPECT_FALSE(exclusion.handling());
    EXPECT_FALSE(exclusion.writing());
}

} // namespace
} // namespace robo::brokerapi
