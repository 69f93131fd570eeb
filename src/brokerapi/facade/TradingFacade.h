#pragma once

#include "util/NestedDict.h"
#include "util/Number.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace robo {

// Broker replies are handed on as the broker sent them; key order matters
// where they end up in the order log.
using FacadeJson = nlohmann::ordered_json;

// What an operation throws when it "fails with an error": an unknown asset,
// a facade that never connected, a refusal text that is not JSON, an account
// without the asked balance kind. Callers that guard a step catch
// std::exception, so other standard errors may come through as well.
class FacadeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Raised by an order placement before anything is sent, when the broker's clock
// would give the order another expiry than its duration asks for on the local
// clock the signals keep: the order never reached the broker.
class ExpiryMismatchError : public FacadeError
{
public:
    using FacadeError::FacadeError;
};

// Outcome of connect and of the mode switch: a success flag and, on failure,
// the reason text.
struct FacadeStatus
{
    bool check = false;
    std::optional<std::string> reason;
};

// Option type ("digital", "turbo", "binary", ...) -> asset -> "open" -> flag.
using OpenTimeMap = nested_dict<bool, std::string, std::string, std::string>;

// Asset -> "turbo" or "binary" -> payout fraction, e.g. 0.87.
using ProfitMap = nested_dict<double, std::string, std::string>;

using HeaderMap = std::map<std::string, std::string>;
using CookieMap = std::map<std::string, std::string>;

// A binary or turbo placement: when `check` is true, `id` is the integer
// order id; otherwise it is the broker's message, "buy late 15 sec" or null.
// Without an answer, `expiry` is the one the order asked for.
// `no_answer` tells a refusal (the broker said no) from an order whose answer
// never came, whose connection ended while waiting, or whose send failed: such
// an order may have been taken, so it must not be sent again before the broker
// is asked. Its `answer_key` stays awaited until forget_order_answer: an
// answer that comes late is still the broker's word on the order.
struct BinaryBuyResult
{
    BinaryBuyResult() = default;
    BinaryBuyResult(bool check, FacadeJson id, std::optional<double> rate = std::nullopt,
        std::optional<std::int64_t> expiry = std::nullopt, bool no_answer = false, std::string answer_key = {})
        : check(check)
        , id(std::move(id))
        , rate(rate)
        , expiry(expiry)
        , no_answer(no_answer)
        , answer_key(std::move(answer_key))
    {
    }

    bool check = false;
    FacadeJson id;
    std::optional<double> rate; // entry rate
    std::optional<std::int64_t> expiry; // seconds since the epoch
    // The answer's "exp" as it came, when it named another expiry than the order
    // asked for or none that fits in seconds; `expiry` then keeps the asked one.
    std::optional<FacadeJson> other_expiry;
    bool no_answer = false;
    std::string answer_key; // set with no_answer
    // Given up before sending (no request id was free): nothing reached the
    // broker, so it is neither the broker's refusal nor an order without answer.
    bool not_sent = false;
    // The broker's clock as the placement read it just before the send (broker
    // seconds), set by the placements once they read it: what the broker's books
    // stamp the order's opening against, whatever the local clock says.
    std::optional<double> sent_at;
};

// Result of one binary option: word "win", "loose" or "equal" and the net
// profit. Both are empty when the facade gave up waiting for the report.
struct BinaryWinResult
{
    std::optional<std::string> word;
    std::optional<Number> profit;
    // When the report came, on the robot's clock (seconds since the epoch).
    std::optional<double> received_at = {};
};

// A placement answered with a flag and a value: buy_digital_spot (flag = the
// answer is an integer order id), buy_order (order id / reject status / null),
// get_order and get_position (the reply's "msg" or null).
// `no_answer` and `answer_key` as for BinaryBuyResult, set by the placements only.
struct FlaggedReply
{
    FlaggedReply() = default;
    FlaggedReply(bool check, FacadeJson value, bool no_answer = false, std::string answer_key = {})
        : check(check)
        , value(std::move(value))
        , no_answer(no_answer)
        , answer_key(std::move(answer_key))
    {
    }

    bool check = false;
    FacadeJson value;
    bool no_answer = false;
    std::string answer_key;
    bool not_sent = false; // as for BinaryBuyResult, set by the placements only
    std::optional<double> sent_at; // as for BinaryBuyResult, set by the placements only
    // The expiry the placement asked for (seconds since the epoch), set by the placements
    // once they chose it: a digital's is the minute its instrument names.
    std::optional<std::int64_t> expiry;
};

// One option as the broker's own books list it (its open-position and history
// queries), to find an order whose answer was lost or a settlement that never
// came. `id` is what the placement would have answered: the option id of a
// binary, the order id of a digital.
struct BrokerOption
{
    std::int64_t id = 0;
    std::string active; // the asset's name
    std::string action; // "call" or "put"
    double amount = 0;
    std::int64_t expiry = 0; // seconds since the epoch
    int duration = 0; // minutes, for a digital; 0 when the listing does not tell
    double opened_at = 0; // broker seconds since the epoch
    bool closed = false;
    std::string word; // "win", "loose" or "equal" once closed
    Number profit; // net profit once closed
};

// One look at a digital position: `closed` false while it is still open
// (then `profit` means nothing).
struct DigitalWinResult
{
    bool closed = false;
    Number profit;
};

// The broker operations the robot's session and its market queries use.
// Durations are minutes unless said otherwise; asset names are the broker's.
class TradingFacade
{
public:
    virtual ~TradingFacade() = default;

    // Header and cookies that every later connect hands to the broker client.
    virtual void set_session(const HeaderMap& header, const CookieMap& cookie) = 0;

    // Opens a new broker client and logs in. On refusal the reason is the
    // broker's reply text, "2FA" when a second factor is asked for. Throws
    // FacadeError when the refusal reason is not JSON text.
    virtual FacadeStatus connect() = 0;

    // False when the client's WebSocket connection is known to be closed.
    virtual bool check_connect() = 0;

    // Broker time in seconds since the epoch; throws before the first connect.
    virtual double get_server_timestamp() = 0;
    // The same without waiting: empty while no broker time is known (never
    // connected, or a new connection has had no time message yet).
    virtual std::optional<double> known_server_timestamp() = 0;

    // "REAL", "PRACTICE" or "TOURNAMENT": empty result after the switch;
    // any other text: {false, "ERROR doesn't have this mode"}. Throws when the
    // profile has no balance of that kind.
    virtual std::optional<FacadeStatus> change_balance(const std::string& balance_mode) = 0;

    // Amount of the active balance; empty when no balance has the active id.
    virtual std::optional<Number> get_balance() = 0;

    virtual OpenTimeMap get_all_open_time() = 0;
    virtual ProfitMap get_all_profit() = 0;

    // ExpiryMismatchError, with nothing sent, when the broker's clock and the
    // local one name different expiry marks for `expirations` minutes.
    virtual BinaryBuyResult buy(double price, const std::string& active, const std::string& action, int expirations)
        = 0;
    virtual BinaryWinResult check_win_v4(std::int64_t id_number, double polling_time = 0.05) = 0;
    // check_win_v4's wait, ended after `limit` or as soon as the connection
    // ends: both empty then, and the settlement may still be asked for.
    virtual BinaryWinResult await_binary_settlement(
        std::int64_t id_number, double polling_time, std::chrono::duration<double> limit)
        = 0;
    // The whole "sold-options" reply frame, or null when none came.
    virtual FacadeJson sell_option(const std::vector<std::int64_t>& options_ids) = 0;

    // Throws when the asset is not in the asset table.
    virtual void subscribe_strike_list(const std::string& active, int expiration_period) = 0;
    // Removes the asset's whole quote entry; throws when there is none.
    virtual void unsubscribe_strike_list(const std::string& active, int expiration_period) = 0;
    // Spot payout percent (e.g. 87.36); empty when no spot quote is known
    // yet or its quote had no ask price. Never waits.
    virtual std::optional<double> get_digital_current_profit(const std::string& active, int duration) = 0;

    // `action` must be "call" or "put": otherwise {false, "buy_digital_spot active error"}.
    // ExpiryMismatchError as buy's.
    virtual FlaggedReply buy_digital_spot(
        const std::string& active, double amount, const std::string& action, int duration)
        = 0;
    // The "success" member of the broker's answer to the close; empty when none came.
    virtual std::optional<bool> close_digital_option(std::int64_t position_id) = 0;
    // `closed` false while the position is open or no report came in time. A
    // close for any reason ends the position with its realised profit; empty is
    // left to implementations that cannot tell the profit.
    virtual std::optional<DigitalWinResult> check_win_digital_v2(std::int64_t buy_order_id) = 0;
    // The whole reply frame; the order list is under msg -> position -> orders.
    virtual FacadeJson get_digital_position(std::int64_t order_id) = 0;
    // Waits at most `limit` for the position's report to say it closed, and
    // ends at once when the connection ends (`closed` false then).
    virtual DigitalWinResult await_digital_settlement(std::int64_t buy_order_id, std::chrono::duration<double> limit)
        = 0;

    // The recent options of one kind, 'B' (binary and turbo) or 'D' (digital),
    // open and closed, as the broker's open-position and history queries list
    // them; empty when the broker could not be asked (no connection, no answer).
    // A query left unanswered at its wait stays awaited for `keep` more: should
    // its answer come meanwhile, a later call reads it (as the binary history's
    // single slot does by itself).
    virtual std::optional<std::vector<BrokerOption>> placed_options(
        char kind, std::chrono::duration<double> keep = std::chrono::duration<double>::zero())
        = 0;
    // The options of `kind` the broker pushed reports on that name no order this process
    // knows (a settlement or a position whose order's answer was lost), read as the books
    // list them, each only once it is at least `settled` old, so that the reports one
    // moment brings (the settlements of one expiry) are read together. Never waits.
    virtual std::vector<BrokerOption> pushed_options(char kind, std::chrono::duration<double> settled) = 0;
    // The answer that came late for an order of `kind` ('B' or 'D') placed
    // without one, under the `answer_key` its placement gave: accepted (`check`,
    // the order id in `id`) or refused (the broker's message). Empty while none
    // came. Never waits.
    virtual std::optional<BinaryBuyResult> late_order_answer(char kind, const std::string& answer_key) = 0;
    // Ends the wait for that late answer: the key may be drawn again only once
    // no answer can be mistaken for a later order's.
    virtual void forget_order_answer(char kind, const std::string& answer_key) = 0;

    virtual FlaggedReply buy_order(const std::string& instrument_type, const std::string& instrument_id,
        const std::string& side, double amount, int leverage, const std::string& type,
        std::optional<double> limit_price, std::optional<double> stop_price, std::optional<std::string> stop_lose_kind,
        std::optional<double> stop_lose_value, std::optional<std::string> take_profit_kind,
        std::optional<double> take_profit_value, bool use_trail_stop, bool auto_margin_call,
        bool use_token_for_commission)
        = 0;
    // {true, msg} when the reply's status is 2000; the realised profit is at
    // msg -> position -> pnl_realized_enrolled.
    virtual FlaggedReply get_position(std::int64_t buy_order_id) = 0;
    // Throws when the order could not be read.
    virtual bool close_position(std::int64_t position_id) = 0;
    // The `count` candles of `interval` seconds up to `endtime` (broker seconds), as the
    // broker lists them. Throws when they cannot be had in time or the asset is unknown.
    virtual FacadeJson get_candles(const std::string& active, std::int64_t interval, std::int64_t count, double endtime)
        = 0;
    // The broker's indicator list, its "no indicators" map, or null when no answer came.
    virtual FacadeJson get_technical_indicators(const std::string& active) = 0;

    // --- what a signal worker and the trend filters read beside the orders ------
    // Live candles of `size` seconds, at most `buffer` kept. Streams are shared
    // between callers: each start must be matched by one stop, and only the last
    // stop of an asset ends its stream.
    virtual void start_live_candles(const std::string& active, int size, int buffer) = 0;
    virtual void stop_live_candles(const std::string& active, int size) = 0;
    // A consistent copy of the live candles: start second -> candle record; empty
    // when none came or the broker has no stream of that size.
    virtual std::map<std::int64_t, FacadeJson> live_candles(const std::string& active, int size) = 0;
    // The smallest order amount the broker takes from this account.
    virtual int minimum_amount() = 0;
    // The digital and binary assets, less those the broker's asset table does
    // not hold at this moment.
    virtual std::vector<std::string> listed_assets() = 0;
};

} // namespace robo
