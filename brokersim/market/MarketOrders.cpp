/*
 * Turns digital instrument ids into their parts and back, decides who wins an option and what it
 * pays, and writes a digital order as the JSON of pushes and position queries. Every function
 * works from its arguments alone, so the market can call them from any thread. Ids are read when
 * an order is placed and written when quotes are made, so both directions must keep one format.
 * The record for queries is built on top of the pushed message and overrides some of its fields.
 */
#include "brokersim/market/MarketOrders.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <regex>

namespace robo::sim {

namespace {

// Converts with timegm, which reads the fields as UTC whatever the machine's time zone; mktime
// would shift each expiry by the local offset.
std::int64_t utc_epoch(int year, int month, int day, int hour, int minute)
{
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return static_cast<std::int64_t>(timegm(&tm));
}

} // namespace

// Gives nullopt unless the whole id matches. "doEURUSD202401151430PT1MCSPT" yields asset EURUSD,
// expiration 1705329000, duration 1 and side C. An id that ends in a strike's digits instead of
// "SPT" does not match.
std::optional<DigitalInstrument> parse_digital_instrument(const std::string& id)
{
    static const std::regex pattern(R"(^do(.+)(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})PT(\d+)M([PC])SPT$)");
    std::smatch m;
    if (!std::regex_match(id, m, pattern)) {
        return std::nullopt;
    }
    DigitalInstrument out;
    out.asset = m[1].str();
    out.expiration = utc_epoch(std::stoi(m[2].str()), std::stoi(m[3].str()), std::stoi(m[4].str()),
        std::stoi(m[5].str()), std::stoi(m[6].str()));
    out.duration = std::stoi(m[7].str());
    out.side = m[8].str()[0];
    if (out.duration <= 0) {
        return std::nullopt;
    }
    return out;
}

// Seconds are dropped from the stamp, so only an expiration on a whole minute comes back unchanged
// from parse_digital_instrument().
std::string digital_symbol(const std::string& asset, std::int64_t expiration, int duration, char side)
{
    const auto t = static_cast<std::time_t>(expiration);
    std::tm tm {};
    gmtime_r(&t, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
        tm.tm_min);
    return "do" + asset + stamp + "PT" + std::to_string(duration) + "M" + side + "SPT";
}

std::string binary_outcome(const std::string& direction, double open, double close)
{
    // An exact comparison is enough for a draw, because the walk's prices are already rounded to
    // six decimals.
    if (close == open) {
        return "equal";
    }
    const bool up = close > open;
    return (up == (direction == "call")) ? "win" : "loose";
}

// The stake is part of what comes back: 10 at a payout of 85 returns 18.5 on a win, 10 on a draw
// and 0 otherwise.
double binary_payback(const std::string& outcome, double stake, int payout)
{
    if (outcome == "win") {
        return stake + stake * payout / 100.0;
    }
    if (outcome == "equal") {
        return stake;
    }
    return 0.0;
}

bool digital_wins(char side, double strike, double close)
{
    // A close right at the strike loses for both sides.
    return side == 'C' ? close > strike : close < strike;
}

nlohmann::json digital_position_msg(const DigitalOrder& order)
{
    nlohmann::json msg {
        { "id", order.position_id },
        { "source", "digital-options" },
        { "instrument_type", "digital-option" },
        { "instrument_id", order.instrument_id },
        { "external_id", order.position_id },
        { "user_balance_id", order.balance_id },
        { "status", order.closed ? "closed" : "open" },
        { "invest", order.amount },
        { "raw_event",
            { { "order_ids", nlohmann::json::array({ order.order_id }) },
                { "instrument_underlying", order.instrument.asset }, { "buy_amount", order.amount },
                { "sell_amount", 0 }, { "count", 1 },
                { "instrument_strike_value", static_cast<std::int64_t>(order.strike * 1e6) },
                { "currency_rate", 1 } } },
    };
    if (order.closed) {
        msg["close_reason"] = order.close_reason;
        msg["close_profit"] = order.close_profit;
        msg["pnl_realized"] = order.close_profit - order.amount;
    }
    return msg;
}

std::string digital_result(const DigitalOrder& order)
{
    if (!order.closed) {
        return {};
    }
    // Rounding to cents first keeps a floating-point remainder from turning a draw into a win or a
    // loss.
    const double net = std::round((order.close_profit - order.amount) * 100.0) / 100.0;
    return net > 0 ? "win" : net < 0 ? "loose" : "equal";
}

nlohmann::json digital_position_record(const DigitalOrder& order)
{
    nlohmann::json position = digital_position_msg(order);
    position["order_ids"] = nlohmann::json::array({ order.order_id });
    position["active_id"] = order.active_id;
    position["direction"] = order.instrument.side == 'C' ? "call" : "put";
    position["buy_amount"] = order.amount;
    // The order holds seconds, while the record gives expiry and opening both in milliseconds.
    position["instrument_expiration"] = order.instrument.expiration * 1000;
    position["create_at"] = order.opened_at_ms;
    position["win"] = digital_result(order);
    // The position record reports an expired order's payout whole, an early close's net.
    position["pnl_realized"] = !order.closed ? 0.0
        : order.close_reason == "expired"    ? order.close_profit
                                             : order.close_profit - order.amount;
    position["orders"] = nlohmann::json::array({ nlohmann::json { { "id", order.order_id },
        { "instrument_strike", order.strike }, { "instrument_expiration", order.instrument.expiration * 1000 } } });
    return position;
}

} // namespace robo::sim
