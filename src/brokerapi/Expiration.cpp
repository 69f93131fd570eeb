/*
 * Works out the expiry times on offer around a given time and picks among them. candidate_marks()
 * lists five minute marks and then quarter-hour marks, and the public functions choose, compare or
 * label entries of that list. Position carries meaning: an index below 5 is a minute mark.
 */
#include "brokerapi/Expiration.h"

#include "util/Clock.h"
#include "util/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace robo::brokerapi {

namespace {

std::int64_t whole(double seconds)
{
    if (const auto second = whole_part(seconds)) {
        return *second; // toward zero
    }
    throw std::out_of_range("time out of range: " + py_repr(seconds));
}

int minute_of_hour(LocalDateTime when)
{
    auto day = std::chrono::floor<std::chrono::days>(when);
    return static_cast<int>(std::chrono::hh_mm_ss(when - day).minutes().count());
}

constexpr int kSkippedQuarterLimit = 8;

// A candidate expiry: the local mark and its whole epoch seconds, converted once.
struct Mark
{
    LocalDateTime at;
    std::int64_t epoch = 0;
};

Mark mark_at(LocalDateTime at)
{
    return { at, whole(date_to_timestamp(at)) };
}

// Five minute marks followed by `quarters` quarter-hour marks.
std::vector<Mark> candidate_marks(double timestamp, int quarters)
{
    using std::chrono::minutes;
    const LocalDateTime m0 = floor_to_minute(local_from_epoch(timestamp));
    // A mark needs more than 30 seconds of lead: from 12:00:20 the first is 12:01, from 12:00:30
    // it is 12:02.
    Mark first = mark_at(m0 + minutes(1));
    if (!(static_cast<double>(first.epoch) - timestamp > 30))
        first = mark_at(m0 + minutes(2));

    std::vector<Mark> marks { first };
    for (int i = 1; i < 5; ++i)
        marks.push_back(mark_at(first.at + minutes(i)));

    const std::int64_t start = whole(timestamp);
    int taken = 0;
    // Rounds m0 up to a quarter hour: minute 7 adds 8, and the outer modulo makes minute 15 add 0
    // instead of 15.
    const LocalDateTime firstQuarter = m0 + minutes((15 - minute_of_hour(m0) % 15) % 15);
    // Marks within five minutes of the start are passed over; a daylight-saving
    // jump may pass over a few more, never this many.
    const int lookedAt = quarters + kSkippedQuarterLimit;
    LocalDateTime at = firstQuarter;
    for (int looked = 0; taken < quarters && looked < lookedAt; ++looked, at += minutes(15)) {
        const Mark mark = mark_at(at);
        // Exactly five minutes is still too close: from 12:10:00, 12:15 is skipped and 12:30 comes
        // first.
        if (mark.epoch - start > 300) {
            marks.push_back(mark);
            ++taken;
        }
    }
    if (taken < quarters)
        throw std::range_error("no quarter-hour expiration after the broker time");
    return marks;
}

// Measured from the Clock at the moment of the call, not from the timestamp that built the marks,
// so it can be negative.
std::int64_t seconds_left(const Mark& mark)
{
    return mark.epoch - whole(Clock::instance().epoch_seconds());
}

} // namespace

double date_to_timestamp(LocalDateTime when)
{
    return epoch_from_local(when);
}

ExpirationChoice get_expiration_time(double timestamp, std::int64_t duration)
{
    const auto marks = candidate_marks(timestamp, 50);
    // Clamped so that no duration, however absurd, overflows the arithmetic;
    // every mark lies within a day, so the choice is the same as unclamped.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 240;
    // The duration is in minutes; the limit holds the product to a quarter of the range, leaving
    // room for the subtraction below.
    const std::int64_t wanted = 60 * std::clamp(duration, -kLimit, kLimit);
    ExpirationChoice best;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const std::int64_t distance = std::llabs(seconds_left(marks[i]) - wanted);
        // On a tie the earlier entry stays, so a minute mark wins over a quarter-hour mark at the
        // same time.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = { marks[i].epoch, static_cast<int>(i) };
        }
    }
    return best;
}

std::optional<ExpirationChoice> agreed_expiration(double server, double local, std::int64_t duration)
{
    const ExpirationChoice wanted = get_expiration_time(std::trunc(local), duration);
    const auto offered = candidate_marks(std::trunc(server), 50);
    for (std::size_t i = 0; i < offered.size(); ++i) {
        // One time can sit in both groups, so a match must also be of the same kind; the index
        // returned is the one in the server's list.
        const bool sameKind = (i < 5) == (wanted.index < 5);
        if (offered[i].epoch == wanted.expiration && sameKind)
            return ExpirationChoice { wanted.expiration, static_cast<int>(i) };
    }
    return std::nullopt;
}

std::vector<std::pair<int, std::int64_t>> get_remaning_time(double timestamp)
{
    const auto marks = candidate_marks(timestamp, 11);
    std::vector<std::pair<int, std::int64_t>> left;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const int index = static_cast<int>(i);
        // The label is in minutes: index 4 gives 5, index 5 gives 15, index 6 gives 30.
        left.emplace_back(index < 5 ? index + 1 : 15 * (index - 4), seconds_left(marks[i]));
    }
    return left;
}

} // namespace robo::brokerapi
