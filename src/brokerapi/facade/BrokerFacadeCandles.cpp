/*
 * Answers one-off requests for past candles and keeps live candle streams going per asset and
 * candle size. Past candles are filed under the asset name, so get_candles lets one caller per
 * asset through at a time and reconnects while its time lasts. For live candles,
 * start_candles_stream and stop_candles_stream ask m_candleStreams whether the one_stream methods
 * have to run at all. Those judge the stream by candle_generated_check, which they clear and then
 * watch under the slot lock, and get_realtime_candles copies out what has been collected.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/facade/SlotWait.h"
#include "brokerapi/ws/channels/MarketDataQueries.h"
#include "brokerapi/ws/channels/Subscriptions.h"
#include "brokerapi/ws/channels/Unsubscriptions.h"
#include "brokerapi/ws/objects/Candles.h"
#include "brokerapi/ws/objects/TimeSync.h"

#include <algorithm>

namespace robo {

using brokerapi::Json;

namespace {

const char* kBadSize = "**error** start_candles_stream please input right size";

// The same text, such as "EURUSD,60", is the entry in m_subscribeCandle and the key in
// m_candleStreams, so starting and stopping must both build it here.
std::string stream_text(const std::string& asset, std::int64_t size)
{
    return asset + "," + std::to_string(size);
}

bool is_candle_size(std::int64_t size)
{
    const auto& sizes = BrokerFacade::candle_sizes();
    return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
}

} // namespace

// Returns the first non-null answer for the asset. A lost connection leads to another round,
// silence on a live one ends the loop, and without an answer the call ends in a FacadeError.
FacadeJson BrokerFacade::get_candles(
    const std::string& active, std::int64_t interval, std::int64_t count, double endtime)
{
    // An unknown asset can never be asked for: fail once instead of reconnecting forever.
    const std::int64_t activeId = active_id(active);
    const auto start = Clock::instance().steady_now();
    auto timeLeft = [&] { return m_timings.candles.count() - seconds_since(start); };

    // The asset name is the request id: one caller per asset at a time.
    auto takeKey = [&] {
        std::unique_lock keys(m_keysMutex);
        // The time left can already be negative here, so it is cut to zero; the wait then only
        // checks whether the key is free right now.
        const bool free = m_candleKeyFree.wait_for(keys, std::chrono::duration<double>(std::max(0.0, timeLeft())),
            [&] { return m_candleKeyUsers[active] == 0; });
        if (!free) {
            throw FacadeError("no candles for " + active + ": another request for it did not end");
        }
        m_candleKeyUsers[active] = 1;
    };
    auto releaseKey = [&] {
        {
            std::lock_guard keys(m_keysMutex);
            m_candleKeyUsers.erase(active);
        }
        // All waiters share this condition variable whatever their asset, so waking just one could
        // wake a caller for another asset and leave the right one asleep.
        m_candleKeyFree.notify_all();
    };

    while (timeLeft() > 0) {
        takeKey();
        bool reconnect = false;
        try {
            auto api = client();
            api->reply_slots().candles().mark_pending(active);
            brokerapi::channels::GetCandles { channel(*api) }(
                Json(activeId), Json(interval), Json(count), Json(endtime), Json(active));
            Json candles;
            await_answer(
                [&] {
                    const auto entry = api->reply_slots().candles().get(active);
                    if (entry && !entry->is_null()) {
                        candles = *entry;
                        return true;
                    }
                    reconnect = !check_connect();
                    return reconnect;
                },
                std::chrono::duration<double>(std::max(0.0, timeLeft())), m_timings.recheck);
            if (!candles.is_null()) {
                releaseKey();
                return candles;
            }
        } catch (const FacadeError&) {
            // A FacadeError goes to the caller as it is, while other exceptions count as a lost
            // connection. The key has to be given back by hand before leaving, or later callers
            // for this asset would wait in vain.
            releaseKey();
            throw;
        } catch (const std::exception&) {
            reconnect = true;
        }
        releaseKey();
        if (!reconnect) {
            break;
        }
        // The key is already free here, so a throwing connect() cannot leave the asset blocked,
        // and another caller may go first meanwhile.
        connect();
        await_answer([&] { return check_connect(); }, std::chrono::seconds(5), std::chrono::seconds(1));
    }
    throw FacadeError("no candles for " + active + " in time");
}

FacadeStatus BrokerFacade::start_candles_one_stream(const std::string& ACTIVE, std::int64_t size)
{
    {
        std::lock_guard lists(m_streamListMutex);
        const std::string text = stream_text(ACTIVE, size);
        if (std::find(m_subscribeCandle.begin(), m_subscribeCandle.end(), text) == m_subscribeCandle.end()) {
            m_subscribeCandle.push_back(text);
        }
    }
    auto api = client();
    {
        auto guard = api->lock_slots();
        // Cleared first, so that a candle from an earlier subscription does not pass for the start
        // of this one.
        api->reply_slots().candle_generated_check[ACTIVE][size] = false;
    }
    const auto start = Clock::instance().steady_now();
    for (;;) {
        if (seconds_since(start) > m_timings.stream_start.count()) {
            return { false, "**error** start_candles_one_stream late for 20 sec" };
        }
        // Captures api by reference, so after a reconnect it reads the flag of the new client.
        const auto started = [&] {
            auto guard = api->lock_slots();
            return api->reply_slots().candle_generated_check[ACTIVE][size];
        };
        if (started()) {
            return { true, std::nullopt };
        }
        try {
            brokerapi::channels::Subscribe { channel(*api) }(Json(active_id(ACTIVE)), Json(size));
        } catch (const std::exception&) {
            connect();
            api = client();
        }
        // Subscribed again after a second without a candle; the first candle ends the pause.
        await_answer(started, std::chrono::seconds(1), std::chrono::seconds(1));
    }
}

bool BrokerFacade::stop_candles_one_stream(const std::string& ACTIVE, std::int64_t size)
{
    {
        std::lock_guard lists(m_streamListMutex);
        const std::string text = stream_text(ACTIVE, size);
        m_subscribeCandle.erase(
            std::remove(m_subscribeCandle.begin(), m_subscribeCandle.end(), text), m_subscribeCandle.end());
    }
    auto api = client();
    const auto start = Clock::instance().steady_now();
    for (;;) {
        {
            auto guard = api->lock_slots();
            bool& arrived = api->reply_slots().candle_generated_check[ACTIVE][size];
            if (!arrived) {
                return true;
            }
            // Each round clears the flag, unsubscribes and pauses; a flag that is set again after
            // the pause means candles still arrive, so the next round repeats the request.
            arrived = false;
        }
        if (seconds_since(start) > m_timings.stream_stop.count()) {
            return false;
        }
        brokerapi::channels::Unsubscribe { channel(*api) }(Json(active_id(ACTIVE)), Json(size));
        Clock::instance().sleep_for(std::chrono::duration_cast<Clock::Duration>(4 * m_timings.suspend));
    }
}

std::optional<FacadeStatus> BrokerFacade::start_candles_stream(
    const std::string& ACTIVE, std::int64_t size, std::int64_t maxdict)
{
    if (!is_candle_size(size)) {
        return FacadeStatus { false, kBadSize };
    }
    auto api = client();
    {
        auto guard = api->lock_slots();
        // Written before the stream is shared out, so a later caller's maxdict replaces the
        // earlier one even when it starts nothing.
        api->reply_slots().real_time_candles_maxdict_table[ACTIVE][size] = maxdict;
    }
    // Callers share one stream per asset and size; only the first one starts it.
    if (!m_candleStreams.acquire(stream_text(ACTIVE, size))) {
        return std::nullopt;
    }
    full_realtime_get_candle(ACTIVE, size, maxdict);
    start_candles_one_stream(ACTIVE, size);
    return std::nullopt;
}

std::optional<FacadeStatus> BrokerFacade::stop_candles_stream(const std::string& ACTIVE, std::int64_t size)
{
    if (!is_candle_size(size)) {
        return FacadeStatus { false, kBadSize };
    }
    // One caller's stop must not cut the candles another caller still reads.
    if (m_candleStreams.release(stream_text(ACTIVE, size))) {
        stop_candles_one_stream(ACTIVE, size);
    }
    return std::nullopt;
}

std::variant<FacadeJson, FacadeStatus> BrokerFacade::get_realtime_candles(const std::string& ACTIVE, std::int64_t size)
{
    if (!is_candle_size(size)) {
        return FacadeStatus { false, "**error** get_realtime_candles() please input right \"size\"" };
    }
    auto api = client();
    auto guard = api->lock_slots();
    Json copy = Json::object();
    for (const auto& [from, candle] : api->reply_slots().real_time_candles[ACTIVE][size]) {
        // JSON object keys are text, so the candle from 120 is stored under "120". The copy lets
        // the caller read on after the slot lock is gone.
        copy[std::to_string(from)] = candle;
    }
    return copy;
}

} // namespace robo
