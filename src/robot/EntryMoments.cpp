#include "robot/EntryMoments.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace robo {

namespace {

// Entries due earlier than this before a reading's moment went out long ago,
// or are retrying or waiting for an answer: none of that is a burst of sends.
constexpr double kSameBurst = 0.5;
// Moments are whole seconds read back from text; this absorbs the rounding.
constexpr double kSameMoment = 0.001;

// On the wall clock's own ticks: epoch seconds as a double are coarser.
Clock::WallTime wallTime(double moment)
{
    return Clock::WallTime(
        std::chrono::duration_cast<Clock::WallTime::duration>(std::chrono::duration<double>(moment)));
}

} // namespace

EntryMoments::Held::Held(EntryMoments& owner, double moment)
    : m_owner(&owner)
{
    const std::lock_guard lock(owner.m_mutex);
    m_position = owner.m_moments.insert(moment);
    std::shared_ptr<MomentGate>& gate = owner.m_gates[moment];
    if (!gate) {
        gate = std::make_shared<MomentGate>(wallTime(moment));
    }
    m_gate = gate;
}

EntryMoments::Held::Held(Held&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_position(other.m_position)
    , m_gate(std::move(other.m_gate))
{
}

EntryMoments::Held::~Held()
{
    release();
}

void EntryMoments::Held::release()
{
    if (m_owner == nullptr) {
        return;
    }
    EntryMoments& owner = *std::exchange(m_owner, nullptr);
    bool lastOfItsMoment = false;
    {
        const std::lock_guard lock(owner.m_mutex);
        const double moment = *m_position;
        owner.m_moments.erase(m_position);
        // The entries of a burst share one moment: while one of them is still
        // held, no reading waiting on that moment can go on, so only the last
        // wakes the readings.
        lastOfItsMoment = owner.m_moments.count(moment) == 0;
        if (lastOfItsMoment) {
            owner.m_gates.erase(moment);
        }
    }
    if (lastOfItsMoment) {
        owner.m_released.notify_all();
    }
}

EntryMoments::Held EntryMoments::hold(double moment)
{
    return Held(*this, moment);
}

bool EntryMoments::entryDue(double moment) const
{
    const auto due = m_moments.lower_bound(moment - kSameBurst);
    return due != m_moments.end() && *due <= moment + kSameMoment;
}

bool EntryMoments::give_way(double moment, Clock::Duration bound)
{
    Clock& clock = Clock::instance();
    const Clock::WallTime at = wallTime(moment);
    const auto untilMoment = [&] { return std::chrono::duration_cast<Clock::Duration>(at - clock.now()); };
    const auto deadline = clock.steady_now() + std::max(untilMoment(), Clock::Duration::zero()) + bound;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (entryDue(moment) && !clock.wait_until(lock, m_released, deadline, [&] { return !entryDue(moment); })) {
            return false;
        }
        const Clock::Duration left = untilMoment();
        if (left <= Clock::Duration::zero()) {
            return true;
        }
        // Nothing of this moment is held yet: sleep to it, then look again for
        // an entry held meanwhile.
        lock.unlock();
        clock.sleep_for(left);
        lock.lock();
    }
}

} // namespace robo
