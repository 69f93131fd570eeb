#pragma once

#include <stdexcept>
#include <vector>

namespace robo::ta {

// Moving averages and RSI as the trend filter's indicator library computes
// them with its default settings: one output per input, NaN for the warm-up
// (and for everything when there are too few values), leading NaN inputs
// skipped, the library's own order of operations kept to the last bit.
// A period outside 2..100000 is refused with std::invalid_argument.

// Simple moving average, kept as a running total.
std::vector<double> SMA(const std::vector<double>& values, int period);

// Exponential moving average seeded by the mean of the first `period` values.
std::vector<double> EMA(const std::vector<double>& values, int period);

// Relative strength index with Wilder smoothing; 0 when nothing moved.
std::vector<double> RSI(const std::vector<double>& values, int period);

} // namespace robo::ta
