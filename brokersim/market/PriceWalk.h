#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace robo::sim {

// A repeatable price path per asset: the same seed, asset and second always give the
// same price, so a history request and the live stream of the same minute agree and a
// test run can be replayed. Smooth noise on four time scales, not a stored walk, so any
// second of the past or the future costs the same.
class PriceWalk
{
public:
    explicit PriceWalk(std::uint64_t seed);

    // Mid price at `second` (epoch seconds), rounded to six decimals.
    double price(std::int64_t activeId, std::int64_t second) const;
    double spread(std::int64_t activeId) const;

    // One candle of `size` seconds starting at `from`, built from the seconds up to
    // `upto` (a candle still forming ends at the present). Fields as the broker sends
    // them in a "candles" answer: id, from, to, open, close, min, max, volume.
    nlohmann::json candle(std::int64_t activeId, std::int64_t size, std::int64_t from, std::int64_t upto) const;

private:
    double noise(std::int64_t activeId, int scale, double x) const;
    double lattice(std::int64_t activeId, int scale, std::int64_t cell) const;
    double base_price(std::int64_t activeId) const;

    std::uint64_t m_seed;
};

// splitmix64: cheap, well-mixed, and the same on every platform.
std::uint64_t mix64(std::uint64_t x);

} // namespace robo::sim
