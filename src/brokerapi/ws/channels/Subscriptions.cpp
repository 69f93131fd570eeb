/*
 * Builds the envelopes that name a broker stream and its filters, and sends them as subscriptions.
 * The builders are plain functions without state, so a cancellation can call the same one and get
 * an equal envelope from equal arguments. Conversion happens while the envelope is built, so a
 * value that cannot be converted raises before the send call is reached.
 */
#include "brokerapi/ws/channels/Subscriptions.h"

namespace robo::brokerapi::channels {

namespace {

// Puts the filters under params.routingFilters. A null version leaves the version key out
// altogether instead of sending a null.
Json stream_envelope(const char* event, Json filters, const char* version)
{
    Json params = Json::object();
    params["routingFilters"] = std::move(filters);
    Json envelope = Json::object();
    envelope["name"] = event;
    envelope["params"] = std::move(params);
    if (version)
        envelope["version"] = version;
    return envelope;
}

Json instrument_type_envelope(const char* event, const Json& instrument_type, const char* version)
{
    Json filters = Json::object();
    filters["instrument_type"] = py_str(instrument_type);
    return stream_envelope(event, std::move(filters), version);
}

// A float is multiplied before it is truncated, so 0.5 minutes gives 30 seconds; truncating first
// would give 0. Text raises even when it spells a number, though py_int alone would accept "5".
std::int64_t seconds_of_minutes(const Json& minutes)
{
    if (minutes.is_number_integer())
        return py_int(minutes) * 60;
    if (minutes.is_number_float())
        return py_int(Json(minutes.get<double>() * 60));
    throw ConversionError("expiration period is not a number: " + py_str(minutes));
}

} // namespace

// The two filters differ in type: the asset id is sent as text and the size as an integer, so 76
// and "60" become "76" and 60.
Json candle_generated_envelope(const Json& active_id, const Json& size)
{
    Json filters = Json::object();
    filters["active_id"] = py_str(active_id);
    filters["size"] = py_int(size);
    return stream_envelope("candle-generated", std::move(filters), nullptr);
}

Json candles_generated_envelope(const Json& active_id)
{
    Json filters = Json::object();
    filters["active_id"] = py_str(active_id);
    return stream_envelope("candles-generated", std::move(filters), nullptr);
}

// Turns the asset's name into its id through the asset table and the period from minutes into
// seconds, so 5 is sent as 300. The id goes in as the table gives it, not as text like in the
// candle streams.
Json instrument_quotes_envelope(const ChannelApi& api, const std::string& ACTIVE, const Json& expiration_period)
{
    const auto active = api.active_id_of(ACTIVE);
    if (!active)
        throw ConversionError("asset not in the asset table: " + ACTIVE);
    Json filters = Json::object();
    filters["active"] = *active;
    filters["expiration_period"] = seconds_of_minutes(expiration_period);
    filters["kind"] = "digital-option";
    return stream_envelope("instrument-quotes-generated", std::move(filters), "1.0");
}

Json top_assets_updated_envelope(const Json& instrument_type)
{
    return instrument_type_envelope("top-assets-updated", instrument_type, "1.2");
}

Json commission_changed_envelope(const Json& instrument_type)
{
    return instrument_type_envelope("commission-changed", instrument_type, "1.0");
}

// This envelope has no params, and the event name keeps the type it was given; a caller that needs
// text converts it first.
Json live_deal_envelope(const Json& event_name)
{
    Json envelope = Json::object();
    envelope["name"] = event_name;
    envelope["version"] = "2.0";
    return envelope;
}

void Subscribe::operator()(const Json& active_id, const Json& size) const
{
    send_websocket_request(name, candle_generated_envelope(active_id, size));
}

void Subscribe_candles::operator()(const Json& active_id) const
{
    send_websocket_request(name, candles_generated_envelope(active_id));
}

void Subscribe_Instrument_Quites_Generated::operator()(const std::string& ACTIVE, const Json& expiration_period) const
{
    send_websocket_request(name, instrument_quotes_envelope(api, ACTIVE, expiration_period));
}

void Subscribe_top_assets_updated::operator()(const Json& instrument_type) const
{
    send_websocket_request(name, top_assets_updated_envelope(instrument_type));
}

void Subscribe_commission_changed::operator()(const Json& instrument_type) const
{
    send_websocket_request(name, commission_changed_envelope(instrument_type));
}

void Subscribe_live_deal::operator()(const Json& event_name) const
{
    send_websocket_request(name, live_deal_envelope(event_name));
}

} // namespace robo::brokerapi::channels
