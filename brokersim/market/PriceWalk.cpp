/*
 * Computes prices by hashing seed, asset and time, with no state but the seed, so calls may come
 * in any order and from any thread. price() scales an asset's base by four layers of noise(), each
 * blended between hashed points from lattice(). candle() samples price() over its seconds.
 * Changing any constant changes every path a seed gives.
 */
#include "brokersim/market/PriceWalk.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace robo::sim {

namespace {

struct Scale
{
    double seconds;
    double amplitude;
};

constexpr std::array<Scale, 4> kScales { { { 5.0, 0.0004 }, { 60.0, 0.0012 }, { 900.0, 0.004 }, { 14400.0, 0.012 } } };

// Enough samples to find a believable high and low without walking a month second by second.
constexpr std::int64_t kMaxSamplesPerCandle = 240;

double round6(double v)
{
    return std::round(v * 1e6) / 1e6;
}

// Rounds down for negatives as well, so -1 over 60 is -1 and candle ids stay consecutive across
// zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

} // namespace

std::uint64_t mix64(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

PriceWalk::PriceWalk(std::uint64_t seed)
    : m_seed(seed)
{
}

double PriceWalk::base_price(std::int64_t activeId) const
{
    const auto h = mix64(m_seed ^ mix64(static_cast<std::uint64_t>(activeId)));
    // Spreads the assets over 0.5 to 1.99999 in steps of 0.00001.
    return 0.5 + static_cast<double>(h % 150000) / 100000.0;
}

double PriceWalk::spread(std::int64_t activeId) const
{
    return round6(base_price(activeId) * 0.00004);
}

double PriceWalk::lattice(std::int64_t activeId, int scale, std::int64_t cell) const
{
    std::uint64_t h = mix64(m_seed + static_cast<std::uint64_t>(scale) * 0x632be59bd9b4e019ULL);
    h = mix64(h ^ static_cast<std::uint64_t>(activeId));
    h = mix64(h ^ static_cast<std::uint64_t>(cell));
    // Keeps the top 53 bits, as many as a double holds exactly, and maps them to the range from -1
    // up to but not including 1.
    return static_cast<double>(h >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
}

double PriceWalk::noise(std::int64_t activeId, int scale, double x) const
{
    const double cellStart = std::floor(x);
    const auto cell = static_cast<std::int64_t>(cellStart);
    const double f = x - cellStart;
    // Flattens the slope at both ends of a cell, so neighbouring cells join without a kink; a
    // quarter of the way in, the weight is 0.15625.
    const double smooth = f * f * (3.0 - 2.0 * f);
    const double a = lattice(activeId, scale, cell);
    const double b = lattice(activeId, scale, cell + 1);
    return a + (b - a) * smooth;
}

double PriceWalk::price(std::int64_t activeId, std::int64_t second) const
{
    double factor = 1.0;
    for (std::size_t k = 0; k < kScales.size(); ++k) {
        const double x = static_cast<double>(second) / kScales[k].seconds;
        // The amplitudes add up to 0.0176, so a price stays within 1.76 percent of its base.
        factor += kScales[k].amplitude * noise(activeId, static_cast<int>(k), x);
    }
    return round6(base_price(activeId) * factor);
}

nlohmann::json PriceWalk::candle(std::int64_t activeId, std::int64_t size, std::int64_t from, std::int64_t upto) const
{
    // Never earlier than `from`, so a candle asked for before it starts still has one second.
    const std::int64_t last = std::max(from, std::min(upto, from + size - 1));
    const double open = price(activeId, from);
    const double close = price(activeId, last);
    double lo = std::min(open, close);
    double hi = std::max(open, close);
    const std::int64_t span = last - from;
    // An hour spans 3599 seconds and is sampled every 14. Open and close are counted above, so low
    // and high enclose them even when the steps miss the last second.
    const std::int64_t step = std::max<std::int64_t>(1, span / kMaxSamplesPerCandle);
    for (std::int64_t s = from; s <= last; s += step) {
        const double p = price(activeId, s);
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    const auto volume
        = static_cast<std::int64_t>(mix64(m_seed ^ static_cast<std::uint64_t>(from * 31 + activeId)) % 500) + span + 1;
    return nlohmann::json { { "id", floor_div(from, size) }, { "from", from }, { "to", from + size }, { "open", open },
        { "close", close }, { "min", lo }, { "max", hi }, { "volume", volume } };
}

} // namespace robo::sim
