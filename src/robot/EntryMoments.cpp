#include "robot/EntryMoments.h"

#include <utility>

namespace robo {

namespace {

// Entries due earlier than this before a reading's moment went out long ago,
// or are retrying or waiting for an answer: none of that is a burst of sends.
constexpr double kSameBurst = 0.5;
// Moments are whole seconds read back from text; this absorbs the rounding.
constexpr double kSameMoment = 0.001;

} // namespace

EntryMoments::Held::Held(EntryMoments& owner, double moment) : m_owner(&owner)
{
    const std::lock_guard lock(owner.m_mutex);
    m_position = owner.m_moments.insert(moment);
}

EntryMoments::Held::Held(Held&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_position(other.m_position)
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
    {
        const std::lock_guard lock(owner.m_mutex);
        owner.m_moments.erase(m_position);
    }
    owner.m_released.notify_all();
}

EntryMoments::Held EntryMoments::hold(double moment)
{
    return Held(*this, moment);
}

bool EntryMoments::give_way(double moment, Clock::Duration bound)
{
    Clock& clock = Clock::instance();
    std::unique_lock lock(m_mutex);
    return clock.wait_until(lock, m_released, clock.steady_now() + bound, [&] {
        const auto due = m_moments.lower_bound(moment - kSameBurst);
        return due == m_moments.end() || *due > moment + kSameMoment;
    });
}

} // namespace robo
