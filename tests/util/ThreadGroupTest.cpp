/*
 * Checks that a thread group waits for its threads, including ones they start themselves, and
 * frees what their functions captured. Promises hold the threads back, so each step happens in a
 * known order without sleeping.
 */
#include "util/ThreadGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace robo {
namespace {

using namespace std::chrono_literals;

TEST(ThreadGroupTest, JoinWaitsForEveryThreadAlsoThoseStartedMeanwhileAndReleasesTheirCaptures)
{
    ThreadGroup group;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto capture = std::make_shared<int>(1);
    // The pointer is moved into the thread's function, so this expires only once the group has let
    // go of that function.
    const std::weak_ptr<int> watched = capture;
    std::atomic<int> done { 0 };
    group.start([&, released, capture = std::move(capture)] {
        released.wait();
        // A thread that starts another while the owner is already joining.
        group.start([&] { ++done; });
        ++done;
    });
    // The thread is still blocked on the promise, so a zero wait must report it unfinished.
    EXPECT_FALSE(group.wait_finished_for(0ms));
    EXPECT_EQ(group.running(), 1);

    std::thread releaser([&] { release.set_value(); });
    group.join();
    releaser.join();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(group.running(), 0);
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(group.wait_finished_for(0ms));
}

TEST(ThreadGroupTest, WaitFinishedWakesWhenTheLastThreadEnds)
{
    ThreadGroup group;
    std::promise<void> release;
    group.start([released = release.get_future().share()] { released.wait(); });
    release.set_value();
    EXPECT_TRUE(group.wait_finished_for(1h)); // answered long before the bound
    group.join();
}

TEST(ThreadGroupTest, AnOwnerDestroyedOnOneOfItsOwnThreadsDoesNotWaitForItself)
{
    auto group = std::make_shared<ThreadGroup>();
    std::promise<void> ended;
    std::future<void> endedSeen = ended.get_future();
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    group->start([owner = group, started, &ended]() mutable {
        started.wait();
        owner.reset(); // the last owner: the group ends on its own thread
        ended.set_value();
    });
    // Dropping this reference before the signal leaves the thread's copy as the last one.
    group.reset();
    go.set_value();
    // Returns only if destroying the group on its own thread came to an end; a self-join would
    // never get there.
    endedSeen.wait();
}

} // namespace
} // namespace robo
