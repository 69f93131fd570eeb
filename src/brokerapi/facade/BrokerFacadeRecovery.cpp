#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/Constants.h"
#include "brokerapi/facade/BookEntries.h"
#include "brokerapi/facade/DigitalInstrument.h"
#include "brokerapi/facade/FacadeRead.h"
#include "util/Clock.h"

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

// A position query's answer (its "msg"): the positions it lists.
void add_positions(std::vector<BrokerOption>& options, const FlaggedReply& reply)
{
    if (!reply.value.is_object()) {
        return;
    }
    const Json positions = reply.value.value("positions", Json::array());
    for (const Json& entry : positions) {
        if (auto option = digital_book_entry(entry)) {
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
    std::tm tm {};
    tm.tm_year = std::stoi(parts[2]) - 1900;
    tm.tm_mon = std::stoi(parts[3]) - 1;
    tm.tm_mday = std::stoi(parts[4]);
    tm.tm_hour = std::stoi(parts[5]);
    tm.tm_min = std::stoi(parts[6]);
    return DigitalInstrument { parts[1], static_cast<std::int64_t>(timegm(&tm)), std::stoi(parts[7]),
        parts[8].str()[0] };
}

std::optional<std::vector<BrokerOption>> BrokerFacade::placed_options(char kind, std::chrono::duration<double> keep)
{
    std::vector<BrokerOption> options;
    try {
        if (kind == 'B') {
            // One slot without a key: an answer come late fills it for the next query.
            const Json history = option_history(kRecentOptions);
            if (!history.is_object() || !history.contains("msg") || !history["msg"].is_object()) {
                return std::nullopt;
            }
            const Json& msg = history["msg"];
            for (const char* list : { "open_options", "closed_options" }) {
                const Json entries = msg.value(list, Json::array());
                for (const Json& entry : entries) {
                    if (auto option = binary_book_entry(entry, std::string(list) == "closed_options")) {
                        options.push_back(std::move(*option));
                    }
                }
            }
            return options;
        }
        // Keyed queries: a late answer is read only while its key stays awaited.
        const FlaggedReply open = get_positions("digital-option", keep);

        if (!open.value.is_object()) {
            return std::nullopt;
        }
        add_positions(options, open);
        const FlaggedReply closed = get_position_history_v2("digital-option", kRecentOptions, 0, 0, 0, keep);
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

namespace {

// A pushed report is read once it is this old: the moment it arrived is stamped by the
// receive thread, on the robot's clock.
bool arrived_by(const Json& frame, double latest)
{
    const auto at = frame.is_object() ? broker_number(frame.value("received_at", Json())) : std::nullopt;
    return at && *at <= latest;
}

} // namespace

std::vector<BrokerOption> BrokerFacade::pushed_options(char kind, std::chrono::duration<double> settled)
{
    std::vector<BrokerOption> options;
    std::shared_ptr<brokerapi::BrokerAPI> api;
    try {
        api = client();
    } catch (const FacadeError&) {
        return options; // never connected: nothing was pushed
    }
    const double latest = Clock::instance().epoch_seconds() - settled.count();
    // Copied under the slot lock, read after it: the receive thread files on meanwhile.
    std::vector<Json> reports;
    {
        auto guard = api->lock_slots();
        brokerapi::ReplySlots& slots = api->reply_slots();
        const auto known
            = [&](const Json& id) { return id.is_number_integer() && slots.placed(id.get<std::int64_t>()); };
        if (kind == 'B') {
            for (const auto& [id, frame] : slots.socket_option_closed) {
                if (!known(id) && arrived_by(frame, latest) && frame.contains("msg")) {
                    reports.push_back(frame["msg"]);
                }
            }
        } else {
            for (const auto& [id, names] : slots.order_async) {
                const auto report = names.find("position-changed");
                if (slots.placed(id) || report == names.end() || !arrived_by(report->second, latest)) {
                    continue;
                }
                const Json msg = report->second.value("msg", Json());
                if (msg.is_object() && msg.value("source", Json()) == Json("digital-options")) {
                    reports.push_back(msg);
                }
            }
        }
    }
    for (const Json& report : reports) {
        try {
            if (auto option = kind == 'B' ? binary_book_entry(report, true) : digital_book_entry(report)) {
                options.push_back(std::move(*option));
            }
        } catch (const std::exception&) {
            // A report that cannot be read lists nothing.
        }
    }
    return options;
}

} // namespace robo
