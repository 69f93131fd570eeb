/*
 * Holds the last accepted broker time in milliseconds and derives seconds, local date and time,
 * and expiry from it. Nothing here advances the stored value between updates. The date and expiry
 * readings go through server_timestamp, so they too may wait for a time and throw when none comes.
 */
#include "brokerapi/ws/objects/TimeSync.h"

#include "util/WakeSignal.h"

#include <cmath>

namespace robo::brokerapi {

TimeSync::TimeSync()
    : Base("timeSync")
    , m_serverMilliseconds(Clock::instance().epoch_seconds() * 1000.0)
{
}

std::optional<double> TimeSync::try_server_timestamp() const
{
    std::lock_guard lock(m_mutex);
    if (!m_serverMilliseconds)
        return std::nullopt;
    return *m_serverMilliseconds / 1000.0;
}

double TimeSync::server_timestamp() const
{
    // The bound is copied out under its own short lock: the wait's predicate locks m_mutex again
    // through try_server_timestamp, and a std::mutex held here would deadlock.
    std::chrono::milliseconds bound;
    {
        std::lock_guard lock(m_mutex);
        bound = m_waitBound;
    }
    std::optional<double> seconds;
    // The predicate keeps the value it read, so the time returned is the one that ended the wait,
    // even if another thread clears it right after.
    WakeSignal::arrivals().wait_for(
        [&] { return (seconds = try_server_timestamp()).has_value(); }, bound, kPollInterval);
    if (!seconds)
        throw NoServerTimeError();
    return *seconds;
}

bool TimeSync::plausible_milliseconds(double milliseconds)
{
    constexpr double kYear2100 = 4102444800000.0;
    return std::isfinite(milliseconds) && milliseconds >= 0 && milliseconds < kYear2100;
}

bool TimeSync::set_server_timestamp(std::optional<double> milliseconds)
{
    // Refused here, where every reader takes it from: a time past any calendar
    // would make each expiry and time stamp built on it fail or run on forever.
    if (milliseconds && !plausible_milliseconds(*milliseconds))
        return false;
    // A nullopt skips the check above and clears the time, which makes later readers wait.
    std::lock_guard lock(m_mutex);
    m_serverMilliseconds = milliseconds;
    return true;
}

LocalDateTime TimeSync::server_datetime() const
{
    return local_from_epoch(server_timestamp());
}

int TimeSync::expiration_time() const
{
    std::lock_guard lock(m_mutex);
    return m_expirationMinutes;
}

void TimeSync::set_expiration_time(int minutes)
{
    std::lock_guard lock(m_mutex);
    m_expirationMinutes = minutes;
}

LocalDateTime TimeSync::expiration_datetime() const
{
    // Both operands take m_mutex for themselves, so this method must not hold it.
    return server_datetime() + std::chrono::minutes(expiration_time());
}

double TimeSync::expiration_timestamp() const
{
    // With a duration of 1 minute, a broker time of 10:00:30.7 gives 10:01:30.7 and is cut to
    // 10:01:30.
    const auto whole = std::chrono::floor<std::chrono::seconds>(expiration_datetime());
    return epoch_from_local(LocalDateTime(whole));
}

void TimeSync::set_wait_bound(std::chrono::milliseconds bound)
{
    std::lock_guard lock(m_mutex);
    m_waitBound = bound;
}

} // namespace robo::brokerapi
