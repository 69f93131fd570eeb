#pragma once

#include "brokerapi/InsertionOrderedMap.h"
#include "brokerapi/Json.h"
#include "brokerapi/ws/WebsocketClientHost.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace robo::brokerapi {

// The receive side of one connection: the four callbacks the transport calls
// on the receive thread, and the dispatch of every incoming frame into the
// reply slots and state objects.
class WebsocketClient
{
public:
    explicit WebsocketClient(WebsocketClientHost& api)
        : api(api)
    {
    }

    // Handles one incoming text frame. Whatever goes wrong inside is
    // contained to this frame: stores made before the failure stay, the next
    // frame is handled normally.
    // Frames are never logged, since they can carry account data. A frame
    // whose name no route knows, or nested deeper than kJsonDepthLimit, is
    // dropped before it is parsed.
    void on_message(std::string_view message);
    static void on_open();
    static void on_close();
    static void on_error(const std::string& error);

    // Live-candle store bounded to `maxdict` start times per asset and size:
    // a known start time is replaced, a new one evicts the oldest first.
    static void dict_queue_add(std::map<std::string, std::map<std::int64_t, std::map<std::int64_t, Json>>>& dict,
        std::int64_t maxdict, const std::string& key1, std::int64_t key2, std::int64_t key3, Json value);
    // Drops the first-inserted entry once a request-id map holds more than 5000.
    static void api_dict_clean(InsertionOrderedMap<Json, Json>& obj);
    // The order a "position-changed" frame reports on; none for a source
    // nothing files. Throws when a member it needs is missing.
    static std::optional<std::int64_t> position_order_id(const Json& frame);

    // The stores that pushed frames fill with no request behind them keep at
    // most this many entries: each live-deal list drops its oldest deal, the
    // alert triggers their oldest. Answers (an alert's too) are filed only
    // under a request id a waiter preset or reserved.
    static constexpr std::size_t kPushedEntryLimit = 5000;
    // The distinct keys a pushed frame may add to a store where it names the
    // key itself (instrument types, quote periods, moods by asset): a few are
    // real, the rest are dropped.
    static constexpr std::size_t kPushedKeyLimit = 64;

    WebsocketClientHost& api;

private:
    using Branch = void (WebsocketClient::*)(const Json& frame);
    struct Route
    {
        Branch branch;
        bool stores_slots; // runs under the slot lock
    };
    static const Route* route_of(std::string_view name);

    std::atomic<bool> m_deepFrameLogged { false };

    // Answers stored whole in this client's own slots.
    void client_answer(const Json& frame);
    // Answers filed in shared slots under the frame's request id.
    void keyed_position_answer(const Json& frame);

    // Session, account and reference data.
    void time_sync(const Json& frame);
    void heartbeat(const Json& frame);
    void profile(const Json& frame);
    void balance_changed(const Json& frame);
    void alert(const Json& frame);
    void alert_triggered(const Json& frame);

    // Orders and positions.
    void buy_complete(const Json& frame);
    void option(const Json& frame);
    void list_info_data(const Json& frame);
    void socket_option(const Json& frame);
    void position_changed(const Json& frame);
    void option_opened(const Json& frame);
    void option_closed(const Json& frame);
    void game_betinfo_result(const Json& frame);
    void position_closed(const Json& frame);
    void digital_option_placed(const Json& frame);

    // Market data.
    void candle_generated(const Json& frame);
    void candles_generated(const Json& frame);
    void commission_changed(const Json& frame);
    void candles(const Json& frame);
    void top_assets_updated(const Json& frame);
    void traders_mood_changed(const Json& frame);
    void technical_indicators(const Json& frame);
    void instrument_quotes_generated(const Json& frame);
    void live_deal_all(const Json& frame);
    void live_deal(const Json& frame);
};

// The asset name of a broker id (first in table order); raises when the id
// is not a whole number or the table lacks it.
std::string asset_name_of(const Json& active_id);

} // namespace robo::brokerapi
