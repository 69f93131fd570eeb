#pragma once

#include "brokerapi/ws/objects/Base.h"
#include "util/DateTime.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace robo::brokerapi {

// Raised by a read that gave up waiting for the broker's clock.
class NoServerTimeError : public std::runtime_error
{
public:
    NoServerTimeError()
        : std::runtime_error("no server time received")
    {
    }
};

// The broker's clock as its last "timeSync" reported it. Expirations and time
// stamps sent to the broker are taken from here, never from the local clock.
class TimeSync final : public objects::Base
{
public:
    static constexpr std::chrono::milliseconds kPollInterval { 200 };
    static constexpr std::chrono::seconds kDefaultWaitBound { 30 };

    // Starts from the local clock, so reads before the first frame do not wait.
    TimeSync();

    // Broker time in seconds. While no time is known it looks again at every
    // frame that lands, and at least every 0.2 s, up to the wait bound, and
    // then raises NoServerTimeError.
    double server_timestamp() const;
    // The same without waiting: for the receive thread, where no "timeSync"
    // could arrive while it waits.
    std::optional<double> try_server_timestamp() const;
    // Milliseconds as the broker sent them; nullopt marks the time unknown.
    // A time no clock could show (not a finite number, before 1970 or from
    // 2100 on) is refused: false, and the time known before stays.
    bool set_server_timestamp(std::optional<double> milliseconds);
    static bool plausible_milliseconds(double milliseconds);

    LocalDateTime server_datetime() const;

    int expiration_time() const;
    void set_expiration_time(int minutes);
    LocalDateTime expiration_datetime() const;
    // Whole seconds (fraction dropped), as a floating-point number.
    double expiration_timestamp() const;

    void set_wait_bound(std::chrono::milliseconds bound);

private:
    mutable std::mutex m_mutex;
    std::optional<double> m_serverMilliseconds;
    int m_expirationMinutes = 1;
    std::chrono::milliseconds m_waitBound = kDefaultWaitBound;
};

} // namespace robo::brokerapi
