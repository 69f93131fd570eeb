#pragma once

#include <stdexcept>
#include <string>

namespace robo {

// Raised by the money-management models when asked for an amount they cannot
// give (a level past the ladder, a missing or non-numeric manual option) or
// given a payout that would turn a stake infinite, NaN or negative. The order
// workers catch it like every other error of a step.
class MoneyManagementError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws unless `payout` is finite and at least 0 (above 0 when zero is not
// allowed): a stake is divided or multiplied by it.
void check_payout(double payout, bool allow_zero);

} // namespace robo
