/*
 * Serves a worker's reads beside its orders, by passing candle streams on to the facade's own
 * stream calls and by reading the account's minimum and the asset tables.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/ws/objects/Profile.h"

#include <string>

namespace robo {

void BrokerFacade::start_live_candles(const std::string& active, int size, int buffer)
{
    start_candles_stream(active, size, buffer);
}

void BrokerFacade::stop_live_candles(const std::string& active, int size)
{
    stop_candles_stream(active, size);
}

std::map<std::int64_t, FacadeJson> BrokerFacade::live_candles(const std::string& active, int size)
{
    std::map<std::int64_t, FacadeJson> candles;
    const auto answer = get_realtime_candles(active, size);
    // An answer of the other kind holds no candles and leaves the map empty.
    if (const FacadeJson* map = std::get_if<FacadeJson>(&answer)) {
        for (const auto& [from, candle] : map->items()) {
            // Keys arrive as text; as numbers they sort by start second, and one that is not
            // numeric throws.
            candles[std::stoll(from)] = candle;
        }
    }
    return candles;
}

int BrokerFacade::minimum_amount()
{
    return brokerapi::ReplySlots::shared().profile().minimum_amount();
}

std::vector<std::string> BrokerFacade::listed_assets()
{
    std::vector<std::string> assets;
    for (const std::string& name : brokerapi::ACTIVE_DIGITAL_BINARY()) {
        if (brokerapi::active_id(name)) {
            assets.push_back(name);
        }
    }
    return assets;
}

} // namespace robo
