/*
 * Cancels streams by sending the envelope of the matching subscription under the unsubscribe name.
 * The envelopes come from the shared builders, so a change made there reaches both sides at once.
 * The arguments must equal those of the subscription, because they make up the filters.
 */
#include "brokerapi/ws/channels/Unsubscriptions.h"

#include "brokerapi/ws/channels/DigitalOptionRequests.h"
#include "brokerapi/ws/channels/Subscriptions.h"

namespace robo::brokerapi::channels {

void Unsubscribe::operator()(const Json& active_id, const Json& size) const
{
    send_websocket_request(name, candle_generated_envelope(active_id, size));
}

void Unsubscribe_candles::operator()(const Json& active_id) const
{
    send_websocket_request(name, candles_generated_envelope(active_id));
}

void Unsubscribe_Instrument_Quites_Generated::operator()(const std::string& ACTIVE, const Json& expiration_period) const
{
    send_websocket_request(name, instrument_quotes_envelope(api, ACTIVE, expiration_period));
}

std::int64_t Unsubscribe_Instrument_Quites_Generated::get_digital_expiration_time(std::int64_t duration) const
{
    // Only computes a time from the broker clock held by the api; no message is sent.
    return digital_expiration_time(api.timesync(), duration);
}

void Unsubscribe_top_assets_updated::operator()(const Json& instrument_type) const
{
    send_websocket_request(name, top_assets_updated_envelope(instrument_type));
}

void Unsubscribe_commission_changed::operator()(const Json& instrument_type) const
{
    send_websocket_request(name, commission_changed_envelope(instrument_type));
}

void Unscribe_live_deal::operator()(const Json& event_name) const
{
    // Text passes through py_str unchanged, so a text event name gives the same envelope as its
    // subscription.
    send_websocket_request(name, live_deal_envelope(py_str(event_name)));
}

} // namespace robo::brokerapi::channels
