/*
 * Joins the broker's strike lists with its live quotes, to price the strikes of an asset and to
 * work out what an open digital position would bring if sold now. Both paths wait for frames in
 * the client's shared reply slots, copy them under the slot lock and compute on the copies. The
 * strike list passes through one slot guarded by m_strikeListSlot, and its last readable form is
 * cached with its expiration under m_strikeCacheMutex. A wait that runs out gives null or an empty
 * object, while a frame lacking a needed member throws FacadeError in most places.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/facade/FacadeRead.h"
#include "brokerapi/facade/SlotAsk.h"
#include "brokerapi/ws/channels/DigitalOptionRequests.h"

#include <cmath>
#include <cstdio>

namespace robo {

using brokerapi::ClientAnswers;
using brokerapi::Json;

namespace {

// "%.6f" of a strike given in millionths: 987 -> "0.000987".
std::string strike_text(const Json& value)
{
    const auto millionths = broker_number(value);
    if (!millionths) {
        throw FacadeError("strike value is not a number");
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", *millionths * 0.000001);
    return text;
}

// Turns a strike list reply into strike text -> ids of its call and put: a value of 1085000
// becomes the key "1.085000". One malformed element throws and so discards the whole map.
Json strike_map(const Json& message)
{
    Json strikes = Json::object();
    for (const Json& element : field(field(message, "msg", "strike list"), "strike", "strike list")) {
        strikes[strike_text(field(element, "value", "strike"))]
            = Json { { "call", field(field(element, "call", "strike"), "id", "strike") },
                  { "put", field(field(element, "put", "strike"), "id", "strike") } };
    }
    return strikes;
}

// The bid of the first quote whose first symbol is `symbol`; null when none is.
Json bid_of(const Json& quoteFrame, const Json& symbol)
{
    for (const Json& quote : field(field(quoteFrame, "msg", "quote message"), "quotes", "quote message")) {
        const Json& symbols = field(quote, "symbols", "quote");
        if (symbols.is_array() && !symbols.empty() && symbols[0] == symbol) {
            return field(field(quote, "price", "quote"), "bid", "quote");
        }
    }
    return nullptr;
}

} // namespace

FacadeJson BrokerFacade::get_instrument_quites_generated_data(const std::string& ACTIVE, int duration)
{
    auto api = client();
    Json frame;
    // The wait's result is not needed: `frame` is filled only by a successful look, so it is still
    // null when the time runs out.
    await_answer(
        [&] {
            auto guard = api->lock_slots();
            const Json& entry
                = api->reply_slots().instrument_quotes_generated_raw_data[ACTIVE][std::int64_t { duration } * 60];
            if (entry.is_null() || (entry.is_object() && entry.empty())) {
                return false;
            }
            frame = entry;
            return true;
        },
        m_timings.reply, m_timings.recheck);
    return frame;
}

ReplyPair BrokerFacade::get_strike_list(const std::string& ACTIVES, int duration)
{
    auto api = client();
    // ask_single clears the slot before it sends, so two overlapping requests could wipe or take
    // each other's answer; the lock is held through the whole wait.
    std::lock_guard slot(m_strikeListSlot);
    const Json message = ask_single(
        *api, &ClientAnswers::strike_list,
        [&] { brokerapi::channels::Strike_list { channel(*api) }(Json(ACTIVES), std::int64_t { duration }); },
        m_timings.reply, m_timings.recheck);
    if (message.is_null()) {
        return { nullptr, nullptr };
    }
    // A reply that came but cannot be read is still handed back, with null strikes, which tells it
    // from no answer at all (both null).
    try {
        return { message, strike_map(message) };
    } catch (const std::exception&) {
        return { message, nullptr };
    }
}

FacadeJson BrokerFacade::get_realtime_strike_list(const std::string& ACTIVE, int duration)
{
    auto api = client();
    const std::int64_t period = std::int64_t { duration } * 60;
    // Returns a copy by value, so callers may go on reading it after the slot lock is gone.
    auto quotes = [&] {
        auto guard = api->lock_slots();
        return api->reply_slots().instrument_quites_generated_data[ACTIVE][period];
    };
    Json result = Json::object();
    if (!await_answer(
            [&] {
                const Json q = quotes();
                return q.is_object() && !q.empty();
            },
            m_timings.reply, m_timings.recheck)) {
        return result;
    }
    Json now;
    {
        auto guard = api->lock_slots();
        now = api->reply_slots().instrument_quites_generated_timestamp[ACTIVE][period];
    }
    const auto start = Clock::instance().steady_now();
    while (result.empty()) {
        Json strikes;
        {
            std::unique_lock cache(m_strikeCacheMutex);
            // The cached strikes serve as long as the quotes' timestamp equals the expiration of
            // the list they came from; a differing one asks for a new list.
            if (m_strikeCache.empty() || now != m_strikeCacheExpiration) {
                // get_strike_list may wait for the whole reply limit, so the cache is unlocked
                // meanwhile and other callers are not held up.
                cache.unlock();
                const ReplyPair fetched = get_strike_list(ACTIVE, duration);
                if (fetched.second.is_null()) {
                    throw FacadeError("the strike list of " + ACTIVE + " could not be read");
                }
                cache.lock();
                m_strikeCacheExpiration
                    = field(field(fetched.first, "msg", "strike list"), "expiration", "strike list");
                m_strikeCache = fetched.second;
            }
            strikes = m_strikeCache;
        }
        const Json profit = quotes();
        for (const auto& [strike, sides] : strikes.items()) {
            Json priced = Json::object();
            bool complete = true;
            for (const auto& [side, symbol] : sides.items()) {
                // A strike is listed only when both its sides have a quote; one missing side drops
                // the strike, not the whole result.
                if (!symbol.is_string() || !profit.contains(symbol.get<std::string>())) {
                    complete = false;
                    break;
                }
                priced[side] = Json { { "profit", profit[symbol.get<std::string>()] }, { "id", symbol } };
            }
            if (complete) {
                result[strike] = priced;
            }
        }
        // The limit is checked after a pass, so at least one pass runs, and the result may still
        // be empty when time is up.
        if (!result.empty() || seconds_since(start) >= m_timings.reply.count()) {
            break;
        }
        // A strike list without a priced strike is asked again only after a pause.
        Clock::instance().sleep_for(std::chrono::duration_cast<Clock::Duration>(m_timings.suspend));
    }
    return result;
}

// Gives the profit as a number, null when the position frame or the quotes do not come in time, or
// {false, text} when the instrument is neither a put nor a call.
std::variant<FacadeJson, ReplyPair> BrokerFacade::get_digital_spot_profit_after_sale(std::int64_t position_id)
{
    auto api = client();
    const Json frame = await_position_frame(*api, position_id, m_timings, m_timings.reply);
    if (frame.is_null()) {
        return Json();
    }
    const Json& pos = field(frame, "msg", "position frame");
    const Json& instrumentJ = field(pos, "instrument_id", "position");
    const std::string instrument = instrumentJ.is_string() ? instrumentJ.get<std::string>() : instrumentJ.dump();
    bool put = false;
    if (instrument.find("MPSPT") != std::string::npos) {
        put = true;
    } else if (instrument.find("MCSPT") == std::string::npos) {
        return ReplyPair { false, "get_digital_spot_profit_after_sale position error" + instrument };
    }
    const Json& raw = field(pos, "raw_event", "position");
    const Json& extra = field(raw, "extra_data", "position");
    const Json& asset = field(raw, "instrument_underlying", "position");
    if (!asset.is_string()) {
        throw FacadeError("position whose underlying is not a text");
    }
    const double amount
        = std::max(number_field(raw, "buy_amount", "position"), number_field(raw, "sell_amount", "position"));
    // The minutes stand between "PT" and the next "M": "PT5MPSPT" gives 5, and the "MPSPT" in it
    // has already marked a put.
    const auto pt = instrument.find("PT");
    const auto m = pt == std::string::npos ? std::string::npos : instrument.find('M', pt + 2);
    if (m == std::string::npos) {
        throw FacadeError("instrument id without a duration: " + instrument);
    }
    int duration = 0;
    try {
        duration = std::stoi(instrument.substr(pt + 2, m - pt - 2));
    } catch (const std::exception&) {
        throw FacadeError("instrument id without a duration: " + instrument);
    }
    const double count = number_field(raw, "count", "position");
    const double K = number_field(raw, "instrument_strike_value", "position") / 1000000.0;
    const double rate = number_field(raw, "currency_rate", "position");
    const double L = number_field(extra, "lower_instrument_strike", "position") / 1000000.0;
    const double U = number_field(extra, "upper_instrument_strike", "position") / 1000000.0;
    if (rate == 0.0) {
        throw FacadeError("position with a currency rate of 0");
    }
    // The band's width U - L is a divisor below, but only when the strike differs from L; with L
    // equal to K an empty band does no harm.
    if (L != K && U == L) {
        throw FacadeError("position whose strike band is empty");
    }

    const Json quotes = get_instrument_quites_generated_data(asset.get<std::string>(), duration);
    if (quotes.is_null()) {
        return Json();
    }
    // Remembers the last numeric bid per position and side, so a frame that lacks one symbol or
    // its bid falls back on the value seen before.
    auto bid = [&](const char* symbolKey, const char* slot) {
        const Json seen = bid_of(quotes, field(extra, symbolKey, "position"));
        std::lock_guard lock(m_saleBidsMutex);
        if (const auto value = broker_number(seen)) {
            m_saleBids[position_id][slot] = *value;
        }
        return m_saleBids[position_id][slot];
    };
    double f = bid("lower_instrument_id", "f");
    const double f2 = bid("upper_instrument_id", "f2");
    if (L != K) {
        double k = 0.0;
        if (L > K || K > U) {
            // Outside the band the bids are extended in a straight line. For a call with L 1.10, U
            // 1.12, K 1.13 and bids 60 and 40, k is -0.5 and f becomes 20, so the last step gives
            // 40 - 10 = 30.
            k = put ? (K - U) / std::fabs(U - L) : (U - K) / std::fabs(U - L);
            f = std::fabs(f2 - f);
        } else if (!put) {
            f = f + ((K - L) / (U - L)) * (f2 - f);
            k = K;
        } else {
            // A put inside the band lies between the two bids by distance: with L 1.10, U 1.12, K
            // 1.105 and bids 40 and 60, k is 0.75 and f is -20, so the last step gives 60 - 15 =
            // 45.
            k = (U - K) / (U - L);
            f = f - f2;
        }
        f = f2 + k * f;
    }
    // The bid is converted by the currency rate, multiplied by the count, and the stake taken off:
    // 45 at rate 1 with count 2 and a stake of 80 gives a profit of 10.
    return Json((f / rate) * count - amount);
}

} // namespace robo
