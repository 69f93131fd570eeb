// The broker's books in the forms it lists them: the option history's entries
// and the digital positions. Fields are read under every name a listing uses for
// them, and what a listing leaves out is left unknown rather than guessed.
#include "brokerapi/facade/BookEntries.h"

#include "brokerapi/Constants.h"
#include "brokerapi/facade/DigitalInstrument.h"
#include "brokerapi/facade/FacadeRead.h"
#include "util/Numbers.h"

#include <initializer_list>

namespace robo {

using Json = FacadeJson;

namespace {

// A number, or the first of a list of them (ids come as a one-element list).
std::optional<std::int64_t> whole_number(const Json& listed)
{
    const Json& value = listed.is_array() && !listed.empty() ? listed[0] : listed;
    return value.is_number() ? broker_whole(value) : std::nullopt;
}

double number_or_zero(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::string text_or_empty(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The first of `keys` the entry lists as a number.
std::optional<double> first_number(const Json& entry, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = entry.find(key);
        if (it != entry.end() && it->is_number()) {
            return it->get<double>();
        }
    }
    return std::nullopt;
}

// Broker times come in seconds or in milliseconds, by field and by query: a
// count of seconds this large is a count of milliseconds.
double seconds_of(double stamp)
{
    constexpr double kMillisecondsFrom = 1e11;
    return stamp >= kMillisecondsFrom ? stamp / 1000.0 : stamp;
}

// Where the broker names an option's expiry and its opening time. 0 when it
// names neither: the search then matches on what the entry does list.
std::int64_t expiry_of(const Json& entry)
{
    const auto stamp = first_number(entry, { "expired", "exp", "expiration", "instrument_expiration" });
    return stamp ? whole_part(seconds_of(*stamp)).value_or(0) : 0;
}

double opened_at_of(const Json& entry)
{
    // The finest the entry tells first: a send time is matched against it with no more slack than it needs.
    const auto stamp = first_number(entry, { "created_millisecond", "create_at", "open_time", "created" });
    return stamp ? seconds_of(*stamp) : 0.0;
}

} // namespace

std::optional<BrokerOption> binary_book_entry(const Json& entry, bool closed)
{
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const auto id = whole_number(entry.value("id", Json()));
    const auto activeId = whole_number(entry.value("active_id", Json()));
    if (!id || !activeId) {
        return std::nullopt;
    }
    const auto name = brokerapi::active_name(*activeId);
    if (!name) {
        return std::nullopt;
    }
    BrokerOption option;
    option.id = *id;
    option.active = *name;
    option.action = text_or_empty(entry, "direction");
    // A pushed settlement names the stake "sum".
    option.amount = first_number(entry, { "amount", "sum" }).value_or(0.0);
    option.expiry = expiry_of(entry);
    option.opened_at = opened_at_of(entry);
    if (closed) {
        option.closed = true;
        const Json win = entry.value("win", Json());
        option.word = win.is_string() ? win.get<std::string>() : win.dump();
        option.profit = option.word == "equal" ? Number(0)
            : option.word == "loose"           ? Number(-option.amount)
                                               : Number(number_or_zero(entry, "win_amount") - option.amount);
    }
    return option;
}

std::optional<BrokerOption> digital_book_entry(const Json& entry)
{
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const Json raw = entry.value("raw_event", Json::object());
    auto orderId = raw.is_object() ? whole_number(raw.value("order_ids", Json())) : std::nullopt;
    if (!orderId) {
        orderId = whole_number(entry.value("order_ids", Json()));
    }
    if (!orderId) {
        return std::nullopt;
    }
    BrokerOption option;
    option.id = *orderId;
    if (const auto instrument = parse_digital_instrument(text_or_empty(entry, "instrument_id"))) {
        option.active = instrument->active;
        option.action = instrument->side == 'C' ? "call" : "put";
        option.expiry = instrument->expiry;
        option.duration = instrument->duration;
    } else {
        // A listing without the instrument's name: what it tells of asset, side and expiry.
        const auto activeId = whole_number(entry.value("active_id", Json()));
        const auto name = activeId ? brokerapi::active_name(*activeId) : std::nullopt;
        if (!name) {
            return std::nullopt;
        }
        option.active = *name;
        option.action = text_or_empty(entry, "direction");
        option.expiry = expiry_of(entry);
    }
    option.amount = first_number(entry, { "invest", "buy_amount", "amount" }).value_or(0.0);
    option.opened_at = opened_at_of(entry);
    const DigitalWinResult result = digital_result_of(entry);
    option.closed = result.closed;
    if (result.closed) {
        option.profit = result.profit;
        const double profit = result.profit.as_double();
        option.word = profit > 0 ? "win" : (profit < 0 ? "loose" : "equal");
    }
    return option;
}

} // namespace robo
