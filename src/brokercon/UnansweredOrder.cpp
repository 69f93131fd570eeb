#include "brokercon/UnansweredOrder.h"

#include <algorithm>
#include <cmath>

namespace robo {

namespace {

// The send time is the broker's clock as its last "timeSync" said it before the send:
// never later than the moment the order left, so never later than the moment the broker
// opened it. An open time listed to the millisecond is therefore at or after it; one
// listed in whole seconds may be cut to the second the send time falls in, less than 1 s
// before it. That is all the slack the reading allows: more would let an option another
// device opened just before the send stand for this order.
constexpr double kWholeSecondSlack = 1.0;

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

bool listedInWholeSeconds(double openedAt)
{
    return openedAt == std::floor(openedAt);
}

bool openedAfterTheSend(const BrokerOption& option, const UnansweredOrder& order)
{
    if (option.opened_at <= 0) {
        return true;
    }
    return listedInWholeSeconds(option.opened_at) ? option.opened_at + kWholeSecondSlack > order.sent_at
                                                  : option.opened_at >= order.sent_at;
}

// How far after the send the option was opened, as near as its listing tells.
double sinceTheSend(const BrokerOption& option, const UnansweredOrder& order)
{
    return std::max(0.0, option.opened_at - order.sent_at);
}

} // namespace

UnansweredMatch find_unanswered(
    const std::vector<BrokerOption>& options, const UnansweredOrder& order, const std::set<std::int64_t>& taken)
{
    std::vector<const BrokerOption*> fitting;
    for (const BrokerOption& option : options) {
        if (option.active != order.active || option.action != order.action || !sameAmount(option.amount, order.amount)
            || !expiryFits(option, order) || !openedAfterTheSend(option, order) || taken.contains(option.id)) {
            continue;
        }
        // A listing may name one option twice (open, then closed).
        if (std::none_of(
                fitting.begin(), fitting.end(), [&](const BrokerOption* seen) { return seen->id == option.id; })) {
            fitting.push_back(&option);
        }
    }
    UnansweredMatch match;
    if (fitting.size() == 1) {
        match.found = *fitting.front();
        return match;
    }
    if (fitting.empty()) {
        return match;
    }
    // Several fit: the one opened nearest after the send is this order. An option listed
    // without an open time cannot be placed beside the others, so nothing tells them apart.
    const bool untimed
        = std::any_of(fitting.begin(), fitting.end(), [](const BrokerOption* o) { return o->opened_at <= 0; });
    std::sort(fitting.begin(), fitting.end(), [&](const BrokerOption* a, const BrokerOption* b) {
        return sinceTheSend(*a, order) < sinceTheSend(*b, order);
    });
    if (untimed || sinceTheSend(*fitting[0], order) == sinceTheSend(*fitting[1], order)) {
        match.tied = static_cast<int>(fitting.size());
        return match;
    }
    match.found = *fitting.front();
    return match;
}

} // namespace robo
