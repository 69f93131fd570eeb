#include "modulos/TaFunctions.h"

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

bool isZero(double value)
{
    return -1e-14 < value && value < 1e-14;
}

} // namespace

std::vector<double> SMA(const std::vector<double>& values, int period)
{
    checkPeriod(period);
    std::vector<double> out(values.size(), kNaN);
    const std::size_t n = static_cast<std::size_t>(period);
    const std::size_t begin = firstNumber(values);
    if (values.size() - begin < n) {
        return out;
    }
    double total = 0.0;
    std::size_t i = begin;
    std::size_t trailing = begin;
    while (i < begin + n - 1) {
        total += values[i++];
    }
    while (i < values.size()) {
        total += values[i];
        const double sum = total;
        total -= values[trailing++];
        out[i++] = sum / period;
    }
    return out;
}

std::vector<double> EMA(const std::vector<double>& values, int period)
{
    checkPeriod(period);
    std::vector<double> out(values.size(), kNaN);
    const std::size_t n = static_cast<std::size_t>(period);
    const std::size_t begin = firstNumber(values);
    if (values.size() - begin < n) {
        return out;
    }
    const double k = 2.0 / static_cast<double>(period + 1);
    double seed = 0.0;
    std::size_t today = begin;
    while (today < begin + n) {
        seed += values[today++];
    }
    double previous = seed / period;
    out[today - 1] = previous;
    while (today < values.size()) {
        previous = ((values[today] - previous) * k) + previous;
        out[today++] = previous;
    }
    return out;
}

std::vector<double> RSI(const std::vector<double>& values, int period)
{
    checkPeriod(period);
    std::vector<double> out(values.size(), kNaN);
    const std::size_t n = static_cast<std::size_t>(period);
    const std::size_t begin = firstNumber(values);
    if (values.size() - begin <= n) {
        return out;
    }
    const auto strength = [](double gain, double loss) {
        const double sum = gain + loss;
        return isZero(sum) ? 0.0 : 100.0 * (gain / sum);
    };
    double previous = values[begin];
    double gain = 0.0;
    double loss = 0.0;
    std::size_t today = begin + 1;
    for (std::size_t step = 0; step < n; ++step) {
        const double change = values[today] - previous;
        previous = values[today++];
        if (change < 0) {
            loss -= change;
        } else {
            gain += change;
        }
    }
    loss /= period;
    gain /= period;
    out[today - 1] = strength(gain, loss);
    const double keep = static_cast<double>(period - 1);
    while (today < values.size()) {
        const double change = values[today] - previous;
        previous = values[today];
        loss *= keep;
        gain *= keep;
        if (change < 0) {
            loss -= change;
        } else {
            gain += change;
        }
        loss /= period;
        gain /= period;
        out[today++] = strength(gain, loss);
    }
    return out;
}

} // namespace robo::ta
