/*
 * Starts and stops the digital quote streams and reads the spot payout from the quotes kept for
 * them. Callers are counted per asset and period in m_quoteStreams, so each subscribe needs one
 * matching unsubscribe, and the stop is sent only when the last caller leaves. The kept quotes are
 * read and erased under the client's slot lock, and reading them never waits for the broker.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/ws/channels/Subscriptions.h"
#include "brokerapi/ws/channels/Unsubscriptions.h"

namespace robo {

using brokerapi::Json;

namespace {

std::string quote_key(const std::string& asset, int period)
{
    return asset + "," + std::to_string(period);
}

} // namespace

void BrokerFacade::subscribe_strike_list(const std::string& ACTIVE, int expiration_period)
{
    auto api = client();
    active_id(ACTIVE);
    // One broker stream serves every caller of the asset and period; the count decides
    // when the last one leaves.
    m_quoteStreams.acquire(quote_key(ACTIVE, expiration_period));
    // A failed send gives its count back; otherwise the last real caller's release would still
    // find a user and the stream would never be stopped.
    try {
        brokerapi::channels::Subscribe_Instrument_Quites_Generated { channel(*api) }(ACTIVE, Json(expiration_period));
    } catch (...) {
        m_quoteStreams.release(quote_key(ACTIVE, expiration_period));
        throw;
    }
}

void BrokerFacade::unsubscribe_strike_list(const std::string& ACTIVE, int expiration_period)
{
    auto api = client();
    if (!m_quoteStreams.release(quote_key(ACTIVE, expiration_period))) {
        return; // another caller still reads this stream
    }
    // Quotes are kept per asset across periods: while "EURUSD,5" has a user, releasing "EURUSD,1"
    // must leave the entry. The comma keeps "EURUSD" from also counting "EURUSD-OTC,1".
    if (m_quoteStreams.users_with_prefix(ACTIVE + ",") == 0) {
        auto guard = api->lock_slots();
        auto& table = api->reply_slots().instrument_quites_generated_data;
        const auto it = table.find(ACTIVE);
        if (it == table.end()) {
            throw FacadeError("no digital quotes kept for " + ACTIVE);
        }
        table.erase(it);
    }
    brokerapi::channels::Unsubscribe_Instrument_Quites_Generated { channel(*api) }(ACTIVE, Json(expiration_period));
}

std::optional<double> BrokerFacade::get_digital_current_profit(const std::string& ACTIVE, int duration)
{
    auto api = client();
    auto guard = api->lock_slots();
    // The table is keyed by seconds, so 5 minutes reads entry 300. `quotes` may point into the
    // shared table, so the guard is held until the return.
    const Json& quotes = api->reply_slots().instrument_quites_generated_data[ACTIVE][std::int64_t { duration } * 60];
    if (!quotes.is_object()) {
        return std::nullopt;
    }
    for (const auto& [symbol, profit] : quotes.items()) {
        if (symbol.find("SPT") != std::string::npos) {
            return profit.is_number() ? std::optional<double>(profit.get<double>()) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace robo
