/*
 * Answers requests for candles, strike lists and indicators, and drives the beat that pushes
 * settlements and live data to connections. Prices come from m_walk, so an answer and a live frame
 * for the same second agree. A subscribe request stores its message on the connection; each beat
 * reads the stored messages again and builds one frame for each it can serve. run() waits on the
 * market's thread and calls tick(), which advance() also calls from the caller's thread. Frames
 * from both the beat and most handlers leave through send(), which picks the connection.
 */
#include "brokersim/market/TradingMarket.h"

#include "brokersim/SimBroker.h"
#include "brokersim/market/MarketJson.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace robo::sim {

using nlohmann::json;

namespace {

constexpr std::array<std::int64_t, 19> kCandleSizes { 1, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400,
    28800, 43200, 86400, 604800, 2592000 };
constexpr std::array<std::int64_t, 4> kIndicatorSizes { 60, 300, 900, 3600 };

// A missing "msg", or one that is not an object, becomes an empty object, so the handlers' value()
// lookups fall back to their defaults instead of throwing.
json msg_of(const json& frame)
{
    const json& msg = frame.value("msg", json::object());
    return msg.is_object() ? msg : json::object();
}

// The result refers into `msg` or to a static empty object, so the caller must keep `msg` alive
// while it uses the filters.
const json& filters_of(const json& msg)
{
    static const json empty = json::object();
    if (msg.contains("params") && msg["params"].is_object() && msg["params"].contains("routingFilters")) {
        return msg["params"]["routingFilters"];
    }
    return empty;
}

// Start of the `size`-second slot that holds t. Plain division rounds towards zero, so negative
// times are shifted first: -1 with size 60 gives -60, not 0.
std::int64_t floor_to(std::int64_t t, std::int64_t size)
{
    return (t >= 0 ? t / size : (t - size + 1) / size) * size;
}

// Price of a contract that pays 100, chosen so that its profit equals the payout. At 85 percent
// the ask is 10000 / 185 = 54.05, and the remaining 45.95 is 85 percent of that.
double ask_for_payout(int payout)
{
    return 10000.0 / (100.0 + payout);
}

} // namespace

void TradingMarket::on_get_candles(SimConnection& conn, const json& frame)
{
    const json body = msg_of(frame).value("body", json::object());
    const json rid = frame.value("request_id", json());
    const auto active = whole(body.value("active_id", json()));
    const auto size = whole(body.value("size", json()));
    const auto to = whole(body.value("to", json()));
    const auto count = whole(body.value("count", json()));
    if (!active || !size || !to || !count || *size <= 0 || *count < 0 || !asset_by_id(*active)) {
        send({ { conn.id(),
            json { { "name", "candles" }, { "request_id", rid }, { "status", 4000 },
                { "msg", { { "message", "Invalid candles request" } } } } } });
        return;
    }
    const std::int64_t now = now_seconds();
    // A request that reaches past the present is cut at now, so no client can read prices that
    // have yet to come.
    const std::int64_t upto = std::min(*to, now);
    const std::int64_t last = floor_to(upto, *size);
    json candles = json::array();
    // Counts down so that the oldest candle comes first. With size 60, count 3 and to 130, `last`
    // is 120 and the candles start at 0, 60 and 120, the last one built only up to second 130. A
    // count of 0 gives an empty list.
    for (std::int64_t i = *count - 1; i >= 0; --i) {
        const std::int64_t from = last - i * *size;
        candles.push_back(m_walk.candle(*active, *size, from, upto));
    }
    SimBroker::reply(conn, "candles", json { { "candles", candles } }, rid);
}

// The candle still forming at `now`, with bid and ask set half a spread either side of the current
// price. That price is also the candle's close, since its last second is `now`.
json TradingMarket::live_candle(std::int64_t activeId, std::int64_t size, std::int64_t now) const
{
    json c = m_walk.candle(activeId, size, floor_to(now, size), now);
    const double mid = m_walk.price(activeId, now);
    const double half = m_walk.spread(activeId) / 2.0;
    c["active_id"] = activeId;
    c["size"] = size;
    // Nanoseconds, unlike the candle's "from" and "to", which stay in seconds.
    c["at"] = now * 1000000000LL;
    c["ask"] = mid + half;
    c["bid"] = mid - half;
    c["phase"] = "T";
    return c;
}

// Builds the quotes of one expiration: first the call and put whose symbols end in "SPT", then a
// call and put for each of five strikes. on_get_strike_list() depends on this order and on calls
// preceding puts.
json TradingMarket::quotes_msg(
    std::int64_t activeId, const std::string& asset, std::int64_t period, std::int64_t now) const
{
    // The next period boundary strictly after now: with period 60, both 120 and 179 give 180.
    const std::int64_t expiration = floor_to(now, period) + period;
    // Symbols carry whole minutes, so a period under 60 seconds is named as one minute.
    const int minutes = static_cast<int>(std::max<std::int64_t>(1, period / 60));
    const double ask = ask_for_payout(payout_of(activeId, "digital"));
    json quotes = json::array();
    for (char side : { 'C', 'P' }) {
        quotes.push_back(json { { "symbols", json::array({ digital_symbol(asset, expiration, minutes, side) }) },
            { "price", { { "ask", ask }, { "bid", std::max(0.0, ask - 2.0) } } } });
    }
    // Strikes around the spot at the period's start, so that one expiration
    // keeps one strike list, priced on their distance from it.
    const double spot = m_walk.price(activeId, expiration - period);
    const double step = m_walk.spread(activeId) * 10.0;
    for (int k = -2; k <= 2; ++k) {
        // Strikes travel as whole millionths of the price, so 1.08505 becomes 1085050.
        const auto strike = static_cast<std::int64_t>(std::llround((spot + k * step) * 1e6));
        for (char side : { 'C', 'P' }) {
            std::string symbol = digital_symbol(asset, expiration, minutes, side);
            // Swaps the closing "SPT" for the strike's digits, leaving the side letter just before
            // them.
            symbol = symbol.substr(0, symbol.size() - 3) + std::to_string(strike);
            // Each step in the money adds 8 to the ask and each step out takes 8 off. With a base
            // ask of 54.05, the lowest strike (k = -2) costs 70.05 as a call and 38.05 as a put.
            // The clamp keeps extreme payouts between 1 and 99.
            const double skew = (side == 'C' ? -k : k) * 8.0;
            const double strikeAsk = std::clamp(ask + skew, 1.0, 99.0);
            quotes.push_back(json { { "symbols", json::array({ symbol }) },
                { "price", { { "ask", strikeAsk }, { "bid", std::max(0.0, strikeAsk - 2.0) } } } });
        }
    }
    return json { { "active", activeId }, { "kind", "digital-option" },
        { "expiration", { { "period", period }, { "timestamp", expiration } } }, { "quotes", quotes } };
}

// Reuses quotes_msg(), so the strikes listed here carry the same ids as those streamed for the
// period. The asset arrives by name and has to be turned into an id first.
void TradingMarket::on_get_strike_list(SimConnection& conn, const json& frame)
{
    const json body = msg_of(frame).value("body", json::object());
    const json rid = frame.value("request_id", json());
    const json underlying = body.value("underlying", json());
    const auto period = whole(body.value("period", json()));
    const auto activeId = underlying.is_string() ? asset_id(underlying.get<std::string>()) : std::nullopt;
    if (!activeId || !period || *period <= 0) {
        send({ { conn.id(),
            json { { "name", "strike-list" }, { "request_id", rid }, { "status", 4000 },
                { "msg", { { "message", "Invalid strike list request" } } } } } });
        return;
    }
    const json quotes = quotes_msg(*activeId, underlying.get<std::string>(), *period, now_seconds());
    json strikes = json::array();
    const auto& all = quotes["quotes"];
    // Starts at 2 to pass over the "SPT" pair, which has no strike digits, then takes call and put
    // together.
    for (std::size_t i = 2; i + 1 < all.size(); i += 2) {
        const std::string call = all[i]["symbols"][0];
        const std::string put = all[i + 1]["symbols"][0];
        // The search for the side letter begins at "PT", because an asset name such as USDCHF may
        // hold a C of its own.
        const std::string strikeDigits = call.substr(call.find('C', call.find("PT")) + 1);
        strikes.push_back(
            json { { "value", strikeDigits }, { "call", { { "id", call } } }, { "put", { { "id", put } } } });
    }
    SimBroker::reply(
        conn, "strike-list", json { { "strike", strikes }, { "expiration", quotes["expiration"]["timestamp"] } }, rid);
}

// For each candle size, computes averages and a strength index over the last 20 closes, the newest
// from the candle still forming. An unknown asset gets a message in place of the indicators.
void TradingMarket::on_technical_indicators(SimConnection& conn, const json& frame)
{
    const json body = msg_of(frame).value("body", json::object());
    const json rid = frame.value("request_id", json());
    const auto active = whole(body.value("id", json()));
    if (!active || !asset_by_id(*active)) {
        SimBroker::reply(
            conn, "technical-indicators", json { { "message", "No technical indicators for this asset" } }, rid);
        return;
    }
    const std::int64_t now = now_seconds();
    json items = json::array();
    for (std::int64_t size : kIndicatorSizes) {
        std::vector<double> closes;
        const std::int64_t last = floor_to(now, size);
        for (std::int64_t i = 19; i >= 0; --i) {
            closes.push_back(m_walk.candle(*active, size, last - i * size, now)["close"].get<double>());
        }
        const double price = closes.back();
        // The longest period equals the number of closes gathered above; a longer one would make
        // the start index below wrap around.
        for (int period : { 5, 10, 20 }) {
            double sma = 0.0;
            for (std::size_t i = closes.size() - static_cast<std::size_t>(period); i < closes.size(); ++i) {
                sma += closes[i];
            }
            sma /= period;
            // Seeded with the oldest close, so the loop's first pass leaves it unchanged. For
            // period 5 the weight k is 2 / 6, a third for each new close.
            double ema = closes.front();
            const double k = 2.0 / (period + 1);
            for (double c : closes) {
                ema = c * k + ema * (1 - k);
            }
            auto verdict = [price](double level) { return price > level ? "buy" : price < level ? "sell" : "hold"; };
            items.push_back(
                json { { "name", "Simple Moving Average (" + std::to_string(period) + ")" }, { "candle_size", size },
                    { "action", verdict(sma) }, { "value", sma }, { "group", "MOVING AVERAGES" } });
            items.push_back(json { { "name", "Exponential Moving Average (" + std::to_string(period) + ")" },
                { "candle_size", size }, { "action", verdict(ema) }, { "value", ema },
                { "group", "MOVING AVERAGES" } });
        }
        double gain = 0.0;
        double loss = 0.0;
        // Fourteen changes need fifteen closes, and the 20 at hand leave room for the closes[i -
        // 1] lookup.
        for (std::size_t i = closes.size() - 14; i < closes.size(); ++i) {
            const double d = closes[i] - closes[i - 1];
            (d > 0 ? gain : loss) += std::abs(d);
        }
        // Without a single fall the ratio would divide by zero, so the index is set to 100, for a
        // flat series too. Gains twice the losses give 100 - 100 / 3 = 66.7.
        const double rsi = loss == 0.0 ? 100.0 : 100.0 - 100.0 / (1.0 + gain / loss);
        items.push_back(json { { "name", "Relative Strength Index (14)" }, { "candle_size", size },
            { "action",
                rsi < 30       ? "buy"
                    : rsi > 70 ? "sell"
                               : "hold" },
            { "value", rsi }, { "group", "OSCILLATORS" } });
    }
    SimBroker::reply(conn, "technical-indicators", json { { "indicators", items } }, rid);
}

// Stores the message as it came, even when its filters name no known asset; stream_frames() checks
// them anew on each beat.
void TradingMarket::on_subscribe(SimConnection& conn, const json& frame)
{
    const json msg = msg_of(frame);
    conn.add_subscription(msg);
    if (msg.value("name", "") == "instrument-quotes-generated") {
        // The first quotes go out at once, so a payout read right after subscribing finds them.
        const json& filters = filters_of(msg);
        const auto active = whole(filters.value("active", json()));
        const auto period = whole(filters.value("expiration_period", json()));
        const auto asset = active ? asset_by_id(*active) : std::nullopt;
        if (asset && period && *period > 0) {
            send({ { conn.id(),
                SimBroker::make_frame(
                    "instrument-quotes-generated", quotes_msg(*active, asset->second, *period, now_seconds())) } });
        }
    }
}

void TradingMarket::on_unsubscribe(SimConnection& conn, const json& frame)
{
    conn.remove_subscription(msg_of(frame));
}

// Builds frames without sending them. Subscriptions with an unknown name, unknown asset or
// unusable size are passed over in silence, so one bad subscription does not stop the others.
std::vector<TradingMarket::Outgoing> TradingMarket::stream_frames(std::int64_t now) const
{
    std::vector<Outgoing> out;
    for (const auto& conn : m_broker.connections()) {
        for (const json& sub : conn->subscriptions()) {
            const std::string name = sub.value("name", "");
            const json& filters = filters_of(sub);
            if (name == "candle-generated") {
                const auto active = whole(filters.value("active_id", json()));
                const auto size = whole(filters.value("size", json()));
                if (active && size && *size > 0 && asset_by_id(*active)) {
                    out.push_back({ conn->id(), SimBroker::make_frame(name, live_candle(*active, *size, now)) });
                }
            } else if (name == "candles-generated") {
                const auto active = whole(filters.value("active_id", json()));
                if (active && asset_by_id(*active)) {
                    json candles = json::object();
                    for (std::int64_t size : kCandleSizes) {
                        candles[std::to_string(size)] = m_walk.candle(*active, size, floor_to(now, size), now);
                    }
                    // The top-level price fields come from a one-second candle, while "candles" is
                    // keyed by size written as text.
                    const json one = live_candle(*active, 1, now);
                    out.push_back({ conn->id(),
                        SimBroker::make_frame(name,
                            json { { "active_id", *active }, { "at", one["at"] }, { "ask", one["ask"] },
                                { "bid", one["bid"] }, { "value", one["close"] }, { "candles", candles } }) });
                }
            } else if (name == "instrument-quotes-generated") {
                const auto active = whole(filters.value("active", json()));
                const auto period = whole(filters.value("expiration_period", json()));
                const auto asset = active ? asset_by_id(*active) : std::nullopt;
                if (asset && period && *period > 0) {
                    out.push_back(
                        { conn->id(), SimBroker::make_frame(name, quotes_msg(*active, asset->second, *period, now)) });
                }
            }
        }
    }
    return out;
}

// Delivers to the connection the message names if it is still there. Otherwise the message goes to
// each connection signed in to its account, so a client that reconnected before expiry still
// learns its result. With no account given, as in direct answers, it is dropped.
void TradingMarket::send(const std::vector<Outgoing>& messages)
{
    if (messages.empty()) {
        return;
    }
    const auto connections = m_broker.connections();
    for (const auto& message : messages) {
        const auto origin = std::find_if(
            connections.begin(), connections.end(), [&](const auto& conn) { return conn->id() == message.connection; });
        if (origin != connections.end()) {
            (*origin)->send_frame(message.frame);
            continue;
        }
        if (message.account.empty()) {
            continue;
        }
        for (const auto& conn : connections) {
            if (conn->account_email() == message.account) {
                conn->send_frame(message.frame);
            }
        }
    }
}

void TradingMarket::tick()
{
    // run() and advance() may arrive here on different threads; the lock lets one beat finish its
    // settlements and streams before the next begins.
    std::lock_guard beat(m_beatMutex);
    const std::int64_t now = now_seconds();
    send(settle_due(now));
    send(stream_frames(now));
}

// Adds to the scenario's clock skew, 60 seconds as 60000 ms, then runs a beat on the caller's
// thread. It does so even with auto_tick off, and returns once that beat's frames have been handed
// to send().
void TradingMarket::advance(std::chrono::seconds by)
{
    m_broker.scenario().clock_skew_ms += by.count() * 1000;
    tick();
}

void TradingMarket::run()
{
    auto nextBeat = std::chrono::steady_clock::now() + m_options.tick;
    std::unique_lock lock(m_wakeMutex);
    // m_stopping is read under m_wakeMutex, the lock the destructor sets it under, so a stop
    // cannot slip in between this check and the wait.
    while (!m_stopping) {
        m_wake.wait_until(lock, nextBeat);
        if (m_stopping) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        // Released during the beat, so the destructor can set its flag without waiting for the
        // sends. A wake-up before nextBeat is harmless: the time check below sends it back to
        // waiting.
        lock.unlock();
        // The beat moves on even when it sends nothing, or a passed beat would
        // wake this loop again at once, forever.
        if (now >= nextBeat) {
            if (m_options.auto_tick) {
                tick();
            }
            // Counted from before the tick: at a beat of 1000 ms, a tick that took 300 leaves
            // about 700 to wait. Beats missed by a slow tick are not made up.
            nextBeat = now + m_options.tick;
        }
        lock.lock();
    }
}

} // namespace robo::sim
