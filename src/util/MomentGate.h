#pragma once

#include "util/Clock.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace robo {

// Work handed in ahead of a moment and run together when the moment comes.
// A burst of orders due at one second otherwise needs every one of its
// threads to get a core at that second; through a gate each thread hands its
// work in early, and the first of them to wake at the moment runs it all.
//
// A thread opts in with a Scope; code below it (the broker client's send)
// asks `current()` and passes its work through the gate it finds.
//
// The moment is a wall-clock time, as the entry wait that leads up to it is:
// a gate made long ahead must not drift from it when the system clock is set.
//
// On the order road: an entry hands its order in 50 ms ahead of the moment
// (OrderPlacement.cpp); the first to hand in stays awake for the last 2 ms
// (Clock::sleep_until_wall), the others wake kStandInAfter after the moment,
// past the burst's writes. The connection's io thread polls from 2 ms before
// the moment to 5 ms after it (WssConnection::expect_frames_at), since a
// thread asleep wakes 0.2 ms late, on a virtual machine now and then
// milliseconds late. Locks: what runs under the gate's lock takes the client's
// current connection and queues a frame on it, so gate -> the client's
// connection lock, then -> the connection's outbox lock (each a leaf, one
// after the other); it never waits.
class MomentGate
{
public:
    explicit MomentGate(Clock::WallTime moment);
    MomentGate(const MomentGate&) = delete;
    MomentGate& operator=(const MomentGate&) = delete;

    // Runs `action` at the moment and returns once it has run. Until then the
    // action is held and the caller sleeps; the first thread to wake runs
    // every held action, in the order they were handed in. The first to hand
    // in stays awake for the last stretch and wakes at the moment; the others
    // wake `kStandInAfter` later and stand in only if it has not opened the
    // gate. After the moment, or once the gate is open, the action runs at
    // once. An action must not throw.
    void pass(const std::function<void()>& action);

    Clock::WallTime moment() const { return m_moment; }

    static constexpr Clock::Duration kStandInAfter = std::chrono::milliseconds(2);

    // The gate of the calling thread's innermost live Scope; null without one.
    static MomentGate* current();

    class Scope
    {
    public:
        explicit Scope(MomentGate* gate); // a null gate opts out
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        MomentGate* m_previous;
    };

private:
    void open() noexcept;

    const Clock::WallTime m_moment;
    std::mutex m_mutex;
    bool m_open = false; // under m_mutex
    bool m_watched = false; // under m_mutex: a held thread stays awake for the moment
    std::vector<const std::function<void()>*> m_held; // under m_mutex; each owner waits in pass until its action ran
};

} // namespace robo
