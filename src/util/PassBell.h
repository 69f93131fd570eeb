#pragma once

#include "util/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace robo {

// Calls the robot's long waits to their next pass. A waiting step looks at a
// few things between its passes (Parar, the stop levels, the overlap lock,
// the connection) and used to wake every second to do so; with hundreds of
// signals waiting, those wake-ups were most of what a quiet robot cost.
//
// Now one of the waiters looks on the others' behalf, once a beat, through
// the watch the robot installed, and rings when what it sees changed. A step
// alone keeps its pass a beat, as before; many steps share one.
//
// The steps that sleep on it are the dispatch lead, the entry wait and the
// wait before a result is read; the robot's watch (StepPasses.cpp) looks at
// the stop request, a stop level reached and the overlap lock's holder, the
// last under globais().lock, never under the bell's lock. A lost connection
// rings it (GlobalValue, after letting its own lock go), and a step whose
// pass found the connection down makes its next pass a beat later, so the
// reconnects go on. A step's first pass comes when it always did (a second
// into the lead or the entry wait, at once before a result). The bell's lock
// is a leaf.
class PassBell
{
public:
    // What the waiting steps look at, reduced to a value that changes
    // whenever any of it does.
    using Watch = std::function<std::uint64_t()>;

    static PassBell& shared();

    // The watch runs on a waiting thread, without the bell's lock; it must not wait.
    void set_watch(Watch watch);

    // Calls every waiting step to a pass now.
    void ring();

    // One wait between two passes: until the wall clock reads `deadline`, or
    // a ring after the one `seen` holds, which it then holds.
    void wait(std::uint64_t& seen, Clock::WallTime deadline);
    // The same up to a steady `deadline`.
    void wait(std::uint64_t& seen, Clock::SteadyTime deadline);
    std::uint64_t rings() const;

    // The watcher's beat.
    static constexpr Clock::Duration kBeat = std::chrono::seconds(1);

private:
    template <typename Time> void waitUntil(std::uint64_t& seen, Time deadline);
    void look(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_rings = 0;
    Watch m_watch;
    bool m_watched = false; // a waiter is looking for the others
    bool m_seenOnce = false;
    std::uint64_t m_lastFingerprint = 0;
    Clock::WallTime m_nextLook {};
};

} // namespace robo
