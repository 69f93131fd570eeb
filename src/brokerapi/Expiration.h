#pragma once

#include "util/DateTime.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace robo::brokerapi {

// Seconds since the epoch of a local date-time.
double date_to_timestamp(LocalDateTime when);

struct ExpirationChoice
{
    std::int64_t expiration = 0; // whole seconds since the epoch
    int index = 0; // 0..4 minute marks, 5.. quarter-hour marks
};

// The expiration mark for an order at `timestamp` lasting `duration` minutes.
// Times left are measured against the local clock (Clock::instance()).
// A timestamp that names no calendar moment throws (DateTimeRangeError).
ExpirationChoice get_expiration_time(double timestamp, std::int64_t duration);

// The expiration of an order of `duration` minutes as the local clock
// (`local`, seconds), which the signals keep, chooses it, with its index among
// the marks the broker's clock (`server`) offers, when that clock offers it as
// a mark of the same kind (minute or quarter-hour); nullopt when it does not,
// as the order would then be refused or expire at another time than the
// signal that asked for it.
std::optional<ExpirationChoice> agreed_expiration(double server, double local, std::int64_t duration);

// 16 pairs (label in minutes, whole seconds left until the mark).
std::vector<std::pair<int, std::int64_t>> get_remaning_time(double timestamp);

} // namespace robo::brokerapi
