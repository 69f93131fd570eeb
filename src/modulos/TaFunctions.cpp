/*
 * Computes moving averages and relative strength over a price series. The results are as long as
 * the input and aligned with it, with NaN wherever too few values precede. The indicators share
 * one course: prepare() checks the period and skips leading NaNs, a warm-up yields the first
 * value, and a running state then moves forward one value at a time. A NaN after the leading ones
 * spreads to every later result.
 */
#include "modulos/TaFunctions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace robo::ta {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void checkPeriod(int period)
{
    if (period < 2 || period > 100000) {
        throw std::invalid_argument("indicator period " + std::to_string(period) + " outside 2..100000");
    }
}

std::size_t firstNumber(const std::vector<double>& values)
{
    std::size_t begin = 0;
    while (begin < values.size() && std::isnan(values[begin])) {
        ++begin;
    }
    return begin;
}

// The output, all NaN, and where the values start once leading NaNs are
// skipped; `enough` tells whether more than `lookback` values follow.
struct Series
{
    std::vector<double> out;
    std::size_t begin;
    bool enough;
};

Series prepare(const std::vector<double>& values, int period, std::size_t lookback)
{
    checkPeriod(period);
    const std::size_t begin = firstNumber(values);
    // begin never exceeds the size, so the subtraction cannot wrap. Empty or all-NaN input leaves
    // 0 values, which is never enough.
    return { std::vector<double>(values.size(), kNaN), begin, values.size() - begin > lookback };
}

bool isZero(double value)
{
    return -1e-14 < value && value < 1e-14;
}

} // namespace

std::vector<double> SMA(const std::vector<double>& values, int period)
{
    // Clamped because this runs before prepare() rejects the period: a negative one would become a
    // huge size, and 0 would make n - 1 wrap.
    const std::size_t n = static_cast<std::size_t>(std::max(period, 1));
    auto [out, begin, enough] = prepare(values, period, n - 1);
    if (!enough) {
        // out is a structured binding, which a plain return would copy instead of move.
        return std::move(out);
    }
    double total = 0.0;
    std::size_t i = begin;
    std::size_t trailing = begin;
    while (i < begin + n - 1) {
        total += values[i++];
    }
    while (i < values.size()) {
        total += values[i];
        // The sum is taken before the oldest value leaves the total. With 1, 2, 3, 4 and period 3,
        // the sums are 6 and 9, giving 2 and 3.
        const double sum = total;
        total -= values[trailing++];
        out[i++] = sum / period;
    }
    return std::move(out);
}

std::vector<double> EMA(const std::vector<double>& values, int period)
{
    const std::size_t n = static_cast<std::size_t>(std::max(period, 1));
    auto [out, begin, enough] = prepare(values, period, n - 1);
    if (!enough) {
        return std::move(out);
    }
    const double k = 2.0 / static_cast<double>(period + 1);
    double seed = 0.0;
    std::size_t today = begin;
    while (today < begin + n) {
        seed += values[today++];
    }
    // The plain average of the first n values starts the recursion. For 1, 2, 3, 5 and period 3,
    // the seed is 2, k is 0.5 and the next value is 3.5.
    double previous = seed / period;
    out[today - 1] = previous;
    while (today < values.size()) {
        previous = ((values[today] - previous) * k) + previous;
        out[today++] = previous;
    }
    return std::move(out);
}

std::vector<double> RSI(const std::vector<double>& values, int period)
{
    const std::size_t n = static_cast<std::size_t>(std::max(period, 1));
    // The lookback is n, not n - 1, since n changes need n + 1 values.
    auto [out, begin, enough] = prepare(values, period, n);
    if (!enough) {
        return std::move(out);
    }
    const auto strength = [](double gain, double loss) {
        const double sum = gain + loss;
        // A flat stretch has neither gains nor losses; it yields 0 instead of a division by zero.
        return isZero(sum) ? 0.0 : 100.0 * (gain / sum);
    };
    double previous = values[begin];
    double gain = 0.0;
    double loss = 0.0;
    std::size_t today = begin + 1;
    // A fall adds to the losses, anything else (no change included) to the gains.
    const auto addChange = [&] {
        const double change = values[today] - previous;
        previous = values[today++];
        if (change < 0) {
            loss -= change;
        } else {
            gain += change;
        }
    };
    for (std::size_t step = 0; step < n; ++step) {
        addChange();
    }
    loss /= period;
    gain /= period;
    out[today - 1] = strength(gain, loss);
    const double keep = static_cast<double>(period - 1);
    while (today < values.size()) {
        // The averages are scaled by period - 1 before the new change is added, then divided by
        // period. With period 2, average gain 1 and a rise of 3, the new gain is (1 * 1 + 3) / 2 =
        // 2.
        loss *= keep;
        gain *= keep;
        addChange();
        loss /= period;
        gain /= period;
        out[today - 1] = strength(gain, loss);
    }
    return std::move(out);
}

} // namespace robo::ta
