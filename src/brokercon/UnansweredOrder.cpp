#include "brokercon/UnansweredOrder.h"

#include <cmath>

namespace robo {

namespace {

// The broker lists whole seconds, and the send time is the broker's clock as its
// last "timeSync" told it (or the robot's clock and an offset learnt from one):
// an option may be listed as opened a few seconds before it. The asset,
// direction, amount, expiry and the ids other signals hold tell orders apart;
// this only keeps an option opened well before the send from being taken.
constexpr double kSendTimeSlack = 5.0;

bool sameAmount(double a, double b)
{
    return std::fabs(a - b) < 0.005;
}

bool expiryFits(const BrokerOption& option, const UnansweredOrder& order)
{
    if (order.expiry && order.kind == 'D') {
        // The instrument the order named tells the minute it expires in; a listing may tell
        // the seconds of that minute, or name the instrument alone.
        return (option.duration == 0 || option.duration == order.duration) && option.expiry / 60 == *order.expiry / 60;
    }
    if (order.expiry) {
        return option.expiry == *order.expiry;
    }
    // A digital names only the minute it expires in: a spot order expires more
    // than 30 s after its send, and at the latest 90 s plus one duration after it.
    const double earliest = std::floor((order.sent_at + 30) / 60) * 60;
    const double latest = order.sent_at + 90 + 60.0 * order.duration;
    return (option.duration == 0 || option.duration == order.duration) && option.expiry >= earliest
        && option.expiry <= latest;
}

bool openedAfterTheSend(const BrokerOption& option, const UnansweredOrder& order)
{
    return option.opened_at <= 0 || option.opened_at + kSendTimeSlack >= order.sent_at;
}

// Without open times the lowest id is the oldest: the broker numbers options as it opens them.
bool olderThan(const BrokerOption& a, const BrokerOption& b)
{
    if (a.opened_at > 0 && b.opened_at > 0 && a.opened_at != b.opened_at) {
        return a.opened_at < b.opened_at;
    }
    return a.id < b.id;
}

} // namespace

std::optional<BrokerOption> find_unanswered(
    const std::vector<BrokerOption>& options, const UnansweredOrder& order, const std::set<std::int64_t>& taken)
{
    const BrokerOption* found = nullptr;
    for (const BrokerOption& option : options) {
        if (option.active != order.active || option.action != order.action || !sameAmount(option.amount, order.amount)
            || !expiryFits(option, order) || !openedAfterTheSend(option, order) || taken.contains(option.id)) {
            continue;
        }
        if (found == nullptr || olderThan(option, *found)) {
            found = &option;
        }
    }
    return found != nullptr ? std::optional<BrokerOption>(*found) : std::nullopt;
}

} // namespace robo
