/*
 * Fills the store of live candles, starts and stops the all-size streams and brings subscriptions
 * back after a reconnect. Callers of one asset share a stream through the count in
 * m_candleStreams: the first starts it, the last stops it. candle_generated_all_size_check tells
 * whether candles come in: starting waits until it turns true, stopping clears it and watches
 * whether it is set again. The subscription lists, guarded by m_streamListMutex, record what
 * re_subscribe_stream has to restart.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/facade/FacadeRead.h"
#include "brokerapi/facade/SlotWait.h"
#include "brokerapi/ws/channels/Subscriptions.h"
#include "brokerapi/ws/channels/Unsubscriptions.h"
#include "brokerapi/ws/objects/TimeSync.h"

#include <algorithm>

namespace robo {

using brokerapi::Json;

namespace {

const char* kBadSize = "**error** start_candles_stream please input right size";

// The reference-count key of an asset's all-size stream.
std::string all_sizes(const std::string& asset)
{
    return asset + ",all";
}

} // namespace

void BrokerFacade::full_realtime_get_candle(const std::string& ACTIVE, std::int64_t size, std::int64_t maxdict)
{
    auto api = client();
    // Fetched before the slot lock is taken, because the receive thread needs that lock to file
    // answers.
    const Json candles = get_candles(ACTIVE, size, maxdict, api->timesync().server_timestamp());
    auto guard = api->lock_slots();
    auto& store = api->reply_slots().real_time_candles[ACTIVE][size];
    for (const Json& candle : candles) {
        // Candles are keyed by their start, so one already stored is replaced and not doubled.
        // Entries without a numeric, whole "from" are skipped.
        if (const auto from = candle.is_object() && candle.contains("from") && candle["from"].is_number()
                ? broker_whole(candle["from"])
                : std::nullopt) {
            store[*from] = candle;
        }
    }
}

// Builds a full copy under the lock, so the caller can read it while new candles arrive. JSON keys
// are text, so size 60 becomes "60".
FacadeJson BrokerFacade::get_all_realtime_candles()
{
    auto api = client();
    auto guard = api->lock_slots();
    Json copy = Json::object();
    for (const auto& [asset, sizes] : api->reply_slots().real_time_candles) {
        for (const auto& [size, candles] : sizes) {
            Json& bySize = copy[asset][std::to_string(size)];
            // Set even when there are no candles, so such a size shows as an empty object and not
            // as null.
            bySize = Json::object();
            for (const auto& [from, candle] : candles) {
                bySize[std::to_string(from)] = candle;
            }
        }
    }
    return copy;
}

std::optional<FacadeStatus> BrokerFacade::start_candles_stream(
    const std::string& ACTIVE, const std::string& size, std::int64_t maxdict)
{
    if (size != "all") {
        return FacadeStatus { false, kBadSize };
    }
    for (const std::int64_t s : candle_sizes()) {
        full_realtime_get_candle(ACTIVE, s, maxdict);
        auto api = client();
        auto guard = api->lock_slots();
        // Kept per asset and size, not per caller: a later start with another maxdict replaces the
        // value for all who share the stream.
        api->reply_slots().real_time_candles_maxdict_table[ACTIVE][s] = maxdict;
    }
    // Callers share the asset's all-size stream; only the first one starts it.
    if (m_candleStreams.acquire(all_sizes(ACTIVE))) {
        start_candles_all_size_stream(ACTIVE);
    }
    return std::nullopt;
}

std::optional<FacadeStatus> BrokerFacade::stop_candles_stream(const std::string& ACTIVE, const std::string& size)
{
    if (size != "all") {
        return FacadeStatus { false, kBadSize };
    }
    // With two callers on one asset, the first stop only lowers the count and the second ends the
    // stream.
    if (m_candleStreams.release(all_sizes(ACTIVE))) {
        stop_candles_all_size_stream(ACTIVE);
    }
    return std::nullopt;
}

FacadeStatus BrokerFacade::start_candles_all_size_stream(const std::string& ACTIVE)
{
    auto api = client();
    {
        auto guard = api->lock_slots();
        // Reset first, so a true left from an earlier stream is not taken for the start of this
        // one.
        api->reply_slots().candle_generated_all_size_check[ACTIVE] = false;
    }
    {
        // Listed before the stream is known to run, so a reconnect restarts it even if this start
        // times out. The search keeps an asset from being listed twice.
        std::lock_guard lists(m_streamListMutex);
        auto& list = m_subscribeCandleAllSize;
        if (std::find(list.begin(), list.end(), ACTIVE) == list.end()) {
            list.push_back(ACTIVE);
        }
    }
    const auto start = Clock::instance().steady_now();
    for (;;) {
        if (seconds_since(start) > m_timings.stream_start.count()) {
            // The broker's text says 10 s while the limit is 20 s; callers match the text.
            return { false, "**error** fail " + ACTIVE + " start_candles_all_size_stream late for 10 sec" };
        }
        // Captures api by reference, so after a reconnect it looks at the new client's flag.
        const auto started = [&] {
            auto guard = api->lock_slots();
            return api->reply_slots().candle_generated_all_size_check[ACTIVE];
        };
        if (started()) {
            return { true, std::nullopt };
        }
        try {
            brokerapi::channels::Subscribe_candles { channel(*api) }(Json(active_id(ACTIVE)));
        } catch (const FacadeError&) {
            // Goes to the caller, since reconnecting is meant only for a failed send.
            throw;
        } catch (const std::exception&) {
            connect();
            api = client();
        }
        // Subscribed again after a second without candles; the first candles end the pause.
        await_answer(started, std::chrono::seconds(1), std::chrono::seconds(1));
    }
}

bool BrokerFacade::stop_candles_all_size_stream(const std::string& ACTIVE)
{
    {
        // Taken off the list before unsubscribing, so a reconnect in between does not bring the
        // stream back.
        std::lock_guard lists(m_streamListMutex);
        auto& list = m_subscribeCandleAllSize;
        list.erase(std::remove(list.begin(), list.end(), ACTIVE), list.end());
    }
    auto api = client();
    const Json asset(active_id(ACTIVE));
    const auto start = Clock::instance().steady_now();
    for (;;) {
        {
            auto guard = api->lock_slots();
            // A reference, so clearing it below changes the shared flag. If it is still false
            // after the pause, no candles came and the stream has ended; if it is false at the
            // first look, no unsubscribe is sent.
            bool& arrived = api->reply_slots().candle_generated_all_size_check[ACTIVE];
            if (!arrived) {
                return true;
            }
            arrived = false;
        }
        if (seconds_since(start) > m_timings.stream_stop.count()) {
            return false;
        }
        brokerapi::channels::Unsubscribe_candles { channel(*api) }(asset);
        Clock::instance().sleep_for(std::chrono::duration_cast<Clock::Duration>(4 * m_timings.suspend));
    }
}

void BrokerFacade::re_subscribe_stream()
{
    std::vector<std::string> single;
    std::vector<std::string> allSize;
    std::vector<std::string> mood;
    {
        // The lists are copied and the lock released, because start_candles_all_size_stream takes
        // the same mutex and would deadlock if it were held during the walks.
        std::lock_guard lists(m_streamListMutex);
        single = m_subscribeCandle;
        allSize = m_subscribeCandleAllSize;
        mood = m_subscribeMood;
    }
    // A failed restart ends its own walk only; that stream is tried again at the next connect.
    try {
        for (const auto& text : single) {
            // Split at the last comma: "EURUSD,60" gives "EURUSD" and 60, and a comma within the
            // asset name would do no harm.
            const auto comma = text.rfind(',');
            start_candles_one_stream(text.substr(0, comma), std::stoll(text.substr(comma + 1)));
        }
    } catch (const std::exception&) {
    }
    try {
        for (const auto& asset : allSize) {
            start_candles_all_size_stream(asset);
        }
    } catch (const std::exception&) {
    }
    try {
        for (const auto& asset : mood) {
            start_mood_stream(asset);
        }
    } catch (const std::exception&) {
    }
}

} // namespace robo
