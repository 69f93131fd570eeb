#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace robo::sim {

// One binary or turbo option from acceptance to settlement.
struct BinaryOption
{
    std::int64_t id = 0;
    std::uint64_t connection = 0;
    std::string email;
    std::int64_t balance_id = 0;
    std::int64_t active_id = 0;
    double stake = 0.0;
    std::string direction; // "call" or "put"
    std::string kind; // "binary" or "turbo"
    double open_price = 0.0;
    std::int64_t expiration = 0; // epoch seconds
    std::int64_t opened_at_ms = 0; // broker clock
    int payout = 0; // percent
    bool foreign = false; // another device's (Scenario::foreign_twin_of_order): settles the other way
};

// A binary or turbo option after its settlement, for the history answers.
struct SettledBinary
{
    BinaryOption option;
    std::string outcome; // "win", "loose" or "equal"
    double payback = 0.0;
};

// A margin order and the position it opened.
struct MarginOrder
{
    std::int64_t order_id = 0;
    std::int64_t position_id = 0;
    std::string instrument_type;
    std::string status; // "filled", "rejected" or "canceled"
    std::string reject_status;
    bool position_open = true;
    bool auto_margin_call = false;
};

// The pieces of a digital instrument id: "do" asset YYYYMMDDHHMM(UTC) "PT" n "M" side "SPT".
struct DigitalInstrument
{
    std::string asset;
    std::int64_t expiration = 0; // epoch seconds of the named UTC minute
    int duration = 0; // minutes
    char side = 'C'; // 'C' call, 'P' put
};
std::optional<DigitalInstrument> parse_digital_instrument(const std::string& id);
std::string digital_symbol(const std::string& asset, std::int64_t expiration, int duration, char side);

struct DigitalOrder
{
    std::int64_t order_id = 0;
    std::int64_t position_id = 0;
    std::uint64_t connection = 0;
    std::string email;
    std::int64_t balance_id = 0;
    std::int64_t active_id = 0;
    std::string instrument_id;
    DigitalInstrument instrument;
    double amount = 0.0;
    double strike = 0.0;
    std::int64_t opened_at_ms = 0; // broker clock
    int payout = 0;
    bool closed = false;
    std::string close_reason;
    double close_profit = 0.0;
    bool foreign = false; // as BinaryOption's
};

// "win", "loose" or "equal" for an option that opened at `open` and closes at `close`.
std::string binary_outcome(const std::string& direction, double open, double close);
// What the broker pays back for a stake and an outcome (the stake itself on a draw).
double binary_payback(const std::string& outcome, double stake, int payout);
// Whether a digital order ends in the money at the closing price.
bool digital_wins(char side, double strike, double close);

// The "msg" of the position-changed frame the portfolio service pushes for a digital order.
nlohmann::json digital_position_msg(const DigitalOrder& order);
// A digital position as the position queries answer it: the pushed fields and the order's
// asset, direction, stake, expiry and opening, and once closed its result ("win").
nlohmann::json digital_position_record(const DigitalOrder& order);
// "win", "loose" or "equal" for a closed digital order, by what it paid back.
std::string digital_result(const DigitalOrder& order);

} // namespace robo::sim
