#pragma once

#include "brokerapi/facade/TradingFacade.h"
#include "util/Clock.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace robo {

// An order sent without an answer: what the broker's books must show for it to
// be this order.
struct UnansweredOrder
{
    char kind = 'B'; // 'B' binary or turbo, 'D' digital
    std::string active;
    std::string action; // "call" or "put"
    double amount = 0;
    int duration = 0; // minutes
    double sent_at = 0; // broker seconds, read just before the send
    // The expiry the order asked for, when known (a digital: the minute its instrument named).
    std::optional<std::int64_t> expiry;
    std::string answer_key; // where its answer lands, should it still come
    // The search's bound, the latest expiry the order can have plus the result
    // margin, on the steady clock and as the wall clock read it then.
    double latest_expiry = 0; // broker seconds: the expiry the bound is counted from
    Clock::SteadyTime until {};
    double until_epoch = 0;
    // A books answer serves the search's next look when its query was sent after this.
    Clock::SteadyTime books_from {};
    int tied = 0; // how many options the books last left it tied between, once said
};

// What the books tell of an order: the option that is it, or how many fit it equally
// well (then none is taken: booking another's option is worse than no answer).
struct UnansweredMatch
{
    std::optional<BrokerOption> found;
    int tied = 0;
};

// The option in `options` that is `order`: same asset, direction and amount, the
// expiry it asked for (a digital: its duration and the minute its instrument named;
// when unknown, expiring within its reach of the send), opened at or after the send
// (as near as the listing's precision tells), and not in `taken` (the ids other
// signals already hold). Of several, the one opened nearest after the send; two as
// near, or several without open times, are a tie. What the broker does not list (an
// open time, a digital's duration) is not held against a lone option.
UnansweredMatch find_unanswered(
    const std::vector<BrokerOption>& options, const UnansweredOrder& order, const std::set<std::int64_t>& taken);

} // namespace robo
