#include "util/MomentGate.h"

#include <utility>

namespace robo {

namespace {

thread_local MomentGate* t_current = nullptr;

} // namespace

MomentGate::MomentGate(Clock::WallTime moment)
    : m_moment(moment)
{
}

void MomentGate::pass(const std::function<void()>& action)
{
    Clock& clock = Clock::instance();
    bool held = false;
    bool watcher = false;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_open && clock.now() < m_moment) {
            m_held.push_back(&action);
            held = true;
            watcher = !std::exchange(m_watched, true);
        }
    }
    if (held) {
        // One thread awake is enough, and a hundred would take the cores the
        // writes need; the others only stand in if it is late. Woken at the
        // moment they would crowd the cores just as the writes go out, and
        // with their work done they have nothing to do then.
        if (watcher) {
            clock.sleep_until_wall(m_moment);
        } else {
            const Clock::WallTime standIn = m_moment + kStandInAfter;
            for (Clock::Duration left = standIn - clock.now(); left > Clock::Duration::zero();
                 left = standIn - clock.now()) {
                clock.sleep_for(left);
            }
        }
        open(); // runs this action unless another thread woke first and ran it
        return;
    }
    // Late: what was handed in earlier still goes first.
    open();
    action();
}

// The actions run under the lock, so a thread that finds the gate open knows
// that its own action has run.
void MomentGate::open() noexcept
{
    const std::lock_guard lock(m_mutex);
    if (m_open) {
        return;
    }
    m_open = true;
    for (const std::function<void()>* action : m_held) {
        (*action)();
    }
    m_held.clear();
}

MomentGate* MomentGate::current()
{
    return t_current;
}

MomentGate::Scope::Scope(MomentGate* gate)
    : m_previous(std::exchange(t_current, gate))
{
}

MomentGate::Scope::~Scope()
{
    t_current = m_previous;
}

} // namespace robo
