#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/Constants.h"
#include "brokerapi/facade/DigitalInstrument.h"
#include "brokerapi/facade/FacadeRead.h"

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <regex>

namespace robo {

using brokerapi::Json;

namespace {

// How many of the newest options each query asks for: far more than one run
// places in the minutes an order can stay unknown.
constexpr std::int64_t kRecentOptions = 100;

std::optional<std::int64_t> whole_number(const Json& value)
{
    if (value.is_array() && !value.empty()) {
        return whole_number(value[0]);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number()) {
        return static_cast<std::int64_t>(value.get<double>());
    }
    return std::nullopt;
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
    const auto stamp = first_number(entry, {"expired", "exp", "expiration", "instrument_expiration"});
    return stamp ? static_cast<std::int64_t>(seconds_of(*stamp)) : 0;
}

double opened_at_of(const Json& entry)
{
    const auto stamp = first_number(entry, {"created", "open_time", "create_at", "created_millisecond"});
    return stamp ? seconds_of(*stamp) : 0.0;
}

// A binary or turbo option of the option history; nullopt for an entry that
// cannot be one of ours (no id, an asset the table does not know).
std::optional<BrokerOption> binary_option(const Json& entry, bool closed)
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
    option.amount = number_or_zero(entry, "amount");
    option.expiry = expiry_of(entry);
    option.opened_at = opened_at_of(entry);
    if (closed) {
        option.closed = true;
        const Json win = entry.value("win", Json());
        option.word = win.is_string() ? win.get<std::string>() : win.dump();
        option.profit = option.word == "equal"   ? Number(0)
                        : option.word == "loose" ? Number(-option.amount)
                                                 : Number(number_or_zero(entry, "win_amount") - option.amount);
    }
    return option;
}

// A digital position as the position queries list it; its id is the order id
// the placement answers.
std::optional<BrokerOption> digital_option(const Json& entry)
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
    option.amount = first_number(entry, {"invest", "buy_amount", "amount"}).value_or(0.0);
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

// A position query's answer (its "msg"): the positions it lists.
void add_positions(std::vector<BrokerOption>& options, const FlaggedReply& reply)
{
    if (!reply.value.is_object()) {
        return;
    }
    const Json positions = reply.value.value("positions", Json::array());
    for (const Json& entry : positions) {
        if (auto option = digital_option(entry)) {
            options.push_back(std::move(*option));
        }
    }
}

} // namespace

std::optional<DigitalInstrument> parse_digital_instrument(const std::string& id)
{
    static const std::regex pattern(R"(^do(.+)(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})PT(\d+)M([CP])SPT$)");
    std::smatch parts;
    if (!std::regex_match(id, parts, pattern)) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = std::stoi(parts[2]) - 1900;
    tm.tm_mon = std::stoi(parts[3]) - 1;
    tm.tm_mday = std::stoi(parts[4]);
    tm.tm_hour = std::stoi(parts[5]);
    tm.tm_min = std::stoi(parts[6]);
    return DigitalInstrument{parts[1], static_cast<std::int64_t>(timegm(&tm)), std::stoi(parts[7]),
                             parts[8].str()[0]};
}

std::optional<std::vector<BrokerOption>> BrokerFacade::placed_options(char kind)
{
    std::vector<BrokerOption> options;
    try {
        if (kind == 'B') {
            const Json history = option_history(kRecentOptions);
            if (!history.is_object() || !history.contains("msg") || !history["msg"].is_object()) {
                return std::nullopt;
            }
            const Json& msg = history["msg"];
            for (const char* list : {"open_options", "closed_options"}) {
                const Json entries = msg.value(list, Json::array());
                for (const Json& entry : entries) {
                    if (auto option = binary_option(entry, std::string(list) == "closed_options")) {
                        options.push_back(std::move(*option));
                    }
                }
            }
            return options;
        }
        const FlaggedReply open = get_positions("digital-option");

        if (!open.value.is_object()) {
            return std::nullopt;
        }
        add_positions(options, open);
        const FlaggedReply closed = get_position_history_v2("digital-option", kRecentOptions, 0, 0, 0);
        if (!closed.value.is_object()) {
            return std::nullopt;
        }
        add_positions(options, closed);

    } catch (const std::exception&) {
        // No connection to ask on, or an answer we cannot read: the broker could not be asked.
        return std::nullopt;
    }
    return options;
}

} // namespace robo
