// Market-data streams and single market answers.
#include "brokerapi/ReplySlots.h"
#include "brokerapi/ws/SwallowExceptions.h"
#include "brokerapi/ws/WebsocketClient.h"
#include "brokerapi/ws/channels/PyConvert.h"
#include "brokerapi/ws/objects/Candles.h"
#include "brokerapi/ws/objects/TimeSync.h"

#include <optional>
#include <stdexcept>

namespace robo::brokerapi {

namespace {

// A store keyed by what a pushed frame names (an instrument type, a period)
// takes a new key only while it holds fewer than WebsocketClient::kPushedKeyLimit.
template <typename Map, typename Key> bool admits(const Map& store, const Key& key)
{
    // A key already present passes even when the store is full, so known streams keep updating.
    // With a limit of 3 and keys a, b and c held, b is admitted and d is refused.
    return store.count(key) != 0 || store.size() < WebsocketClient::kPushedKeyLimit;
}

// The bound the facade registered before subscribing; none means the
// candle is not wanted and is dropped.
std::optional<std::int64_t> candle_bound(const ReplySlots& slots, const std::string& asset, std::int64_t size)
{
    // Looked up with find, not operator[], so a frame for an asset or size nobody asked for adds
    // no empty entry to the table.
    const auto& table = slots.real_time_candles_maxdict_table;
    const auto by_asset = table.find(asset);
    if (by_asset == table.end())
        return std::nullopt;
    const auto bound = by_asset->second.find(size);
    if (bound == by_asset->second.end())
        return std::nullopt;
    return bound->second;
}

// Stores one live candle; false when no bound is registered for it.
bool store_live_candle(ReplySlots& slots, const std::string& asset, std::int64_t size, std::int64_t start, Json candle)
{
    const auto bound = candle_bound(slots, asset, size);
    if (!bound)
        return false;
    WebsocketClient::dict_queue_add(slots.real_time_candles, *bound, asset, size, start, std::move(candle));
    return true;
}

} // namespace

// Files one candle under asset, size and start time. The check flag is raised only after a store,
// so a candle that was dropped for want of a bound never looks like an arrived one.
void WebsocketClient::candle_generated(const Json& frame)
{
    const Json& msg = frame.at("msg");
    const std::string asset = asset_name_of(msg.at("active_id"));
    const std::int64_t size = py_int(msg.at("size"));
    const std::int64_t start = py_int(msg.at("from"));
    ReplySlots& slots = api.reply_slots();
    if (store_live_candle(slots, asset, size, start, msg))
        slots.candle_generated_check[asset][size] = true;
}

// One frame carries a candle for several sizes, keyed by size. A bad record throws out of the
// loop: sizes stored before it stay, and the all-size flag is not raised by this frame.
void WebsocketClient::candles_generated(const Json& frame)
{
    const Json& msg = frame.at("msg");
    const std::string asset = asset_name_of(msg.at("active_id"));
    ReplySlots& slots = api.reply_slots();
    for (const auto& [size_key, entry] : msg.at("candles").items()) {
        if (!entry.is_object())
            throw std::invalid_argument("candle record is not a map");
        Json candle = entry;
        // The values shared by all sizes stand once in the message and are copied into each
        // candle. The current value becomes the close.
        candle["active_id"] = msg.at("active_id");
        candle["at"] = msg.at("at");
        candle["ask"] = msg.at("ask");
        candle["bid"] = msg.at("bid");
        candle["close"] = msg.at("value");
        // The object key is text, so "60" becomes the number 60, the form in which bounds are
        // looked up.
        const std::int64_t size = py_int(Json(size_key));
        candle["size"] = size;
        // Read before the candle is moved away in the next call.
        const std::int64_t start = py_int(candle.at("from"));
        store_live_candle(slots, asset, size, start, std::move(candle));
    }
    // Raised once the whole frame is read, even when no size had a bound and nothing was stored.
    slots.candle_generated_all_size_check[asset] = true;
}

void WebsocketClient::commission_changed(const Json& frame)
{
    const Json& msg = frame.at("msg");
    const std::string instrument_type = msg.at("instrument_type").get<std::string>();
    const std::string asset = asset_name_of(msg.at("active_id"));
    const std::int64_t commission = py_int(msg.at("commission").at("value"));
    // The receive thread never waits for the clock: with no time known the
    // entry has no key and is dropped.
    const auto now = api.reply_slots().timesync().try_server_timestamp();
    if (!now)
        return;
    auto& types = api.reply_slots().subscribe_commission_changed_data;
    if (!admits(types, instrument_type))
        return;
    // The newest changes are kept: the stream goes on for the whole run.
    auto& changes = types[instrument_type][asset];
    // Keyed by server time: two changes with the same timestamp leave only the later one.
    changes[*now] = commission;
    while (changes.size() > WebsocketClient::kPushedEntryLimit)
        changes.erase(changes.begin());
}

void WebsocketClient::candles(const Json& frame)
{
    // A frame without a request id or candles ends here quietly instead of throwing to the caller.
    swallowing_exceptions([&] {
        api.reply_slots().candles().store_awaited(py_str(frame.at("request_id")), frame.at("msg").at("candles"));
    });
}

void WebsocketClient::top_assets_updated(const Json& frame)
{
    const Json& msg = frame.at("msg");
    auto& tables = api.reply_slots().top_assets_updated_data;
    const std::string type = py_str(msg.at("instrument_type"));
    // The newest table replaces the one held for its type; nothing is merged.
    if (admits(tables, type))
        tables[type] = msg.at("data");
}

void WebsocketClient::traders_mood_changed(const Json& frame)
{
    const Json& msg = frame.at("msg");
    const Json& asset = msg.at("asset_id");
    asset_name_of(asset); // an asset the table lacks is nobody's subscription
    auto& moods = api.reply_slots().traders_mood;
    // Keyed by the asset id as it came in the frame, not by the name looked up above.
    if (admits(moods, asset))
        moods[asset] = msg.at("value");
}

void WebsocketClient::instrument_quotes_generated(const Json& frame)
{
    const Json& msg = frame.at("msg");
    const std::string asset = asset_name_of(msg.at("active"));
    const Json& expiration = msg.at("expiration");
    const std::int64_t period = py_int(expiration.at("period"));
    // Built apart from the stores, so a quote that throws halfway leaves the previous table of
    // this period whole.
    Json table = Json::object();
    for (const Json& quote : msg.at("quotes")) {
        const Json& ask = quote.at("price").at("ask");
        // Stays null when there is no ask, so the symbol is still listed, but without a payout.
        Json percent = nullptr;
        if (!ask.is_null()) {
            const double value = py_float(ask);
            // No payout can be derived from an ask of 0; the frame is dropped.
            if (value == 0.0)
                throw std::domain_error("quote with an ask of 0");
            // Profit in percent of the price paid, for a payout of 100: an ask of 40 gives (60 *
            // 100) / 40 = 150, and an ask of 100 gives 0.
            percent = ((100.0 - value) * 100.0) / value;
        }
        // Guarded one by one: a symbol that is not text is skipped and the others of the quote are
        // kept.
        for (const Json& symbol : quote.at("symbols"))
            swallowing_exceptions([&] { table[symbol.get<std::string>()] = percent; });
    }
    // Fetched before the first store, so a frame lacking it throws with nothing written.
    const Json& timestamp = expiration.at("timestamp");
    ReplySlots& slots = api.reply_slots();
    // The data store decides for all three, which are then written together under the same asset
    // and period. A refused period may still leave an empty entry for the asset.
    if (!admits(slots.instrument_quites_generated_data[asset], period))
        return;
    slots.instrument_quites_generated_timestamp[asset][period] = timestamp;
    slots.instrument_quites_generated_data[asset][period] = std::move(table);
    slots.instrument_quotes_generated_raw_data[asset][period] = frame;
}

namespace {

// Newest deal first. Each call adds one and removes at most one, from the old end, which is enough
// to hold the limit.
void push_newest(std::deque<Json>& deals, const Json& deal)
{
    deals.push_front(deal);
    if (deals.size() > WebsocketClient::kPushedEntryLimit)
        deals.pop_back();
}

// True when a subscription asked for the live deals named like `frame`.
bool deals_wanted(const ReplySlots& slots, const Json& frame)
{
    return slots.live_deal_subscriptions.count(frame.at("name").get<std::string>()) != 0;
}

} // namespace

void WebsocketClient::live_deal_all(const Json& frame)
{
    // The name test lies inside the guard too, so a frame with a missing or non-text name is
    // dropped without an exception.
    swallowing_exceptions([&] {
        if (deals_wanted(api.reply_slots(), frame))
            push_newest(api.reply_slots().live_deal_data_all[frame.at("name").get<std::string>()], frame.at("msg"));
    });
}

void WebsocketClient::live_deal(const Json& frame)
{
    // Tested before anything is indexed, so unwanted frames create no entries. Unlike in
    // live_deal_all, a bad name, an unknown asset or a missing member throws to the caller here;
    // only the filing below is guarded.
    if (!deals_wanted(api.reply_slots(), frame))
        return;
    const Json& msg = frame.at("msg");
    const std::string asset = asset_name_of(msg.at("instrument_active_id"));
    const Json& instrument_type = msg.at("instrument_type");
    swallowing_exceptions([&] {
        auto& types = api.reply_slots().live_deal_data[frame.at("name").get<std::string>()][asset];
        const std::string type = instrument_type.get<std::string>();
        // The limit counts instrument types within one name and asset; the deals of each type are
        // bounded separately by push_newest.
        if (admits(types, type))
            push_newest(types[type], msg);
    });
}

} // namespace robo::brokerapi
