/*
 * Answers the queries about binary options, taking open ones from m_binary and settled ones from
 * m_settled. The handlers read a limit or ids from the frame, collect records built by
 * option_record, and reply with the request id of the frame. Both containers are read under
 * m_mutex, which closed_options and open_options take themselves, so on_get_options and
 * on_game_getoptions call them without holding it.
 */
#include "brokersim/market/TradingMarket.h"

#include "brokersim/SimBroker.h"
#include "brokersim/market/MarketJson.h"

#include <algorithm>

namespace robo::sim {

using nlohmann::json;

namespace {

// What the option queries tell of one option; `win` and `win_amount` (the payback, the
// stake included) are empty and 0 while it is open.
json option_record(const BinaryOption& option, const std::string& outcome, double payback, bool bare = false)
{
    // The short form leaves out the option type and the creation times, and names the expiry "exp"
    // instead of "expired".
    if (bare) {
        return json { { "id", json::array({ option.id }) }, { "win", outcome }, { "win_amount", payback },
            { "amount", option.stake }, { "active_id", option.active_id }, { "direction", option.direction },
            { "exp", option.expiration } };
    }
    return json { { "id", json::array({ option.id }) }, { "win", outcome }, { "win_amount", payback },
        { "amount", option.stake }, { "active_id", option.active_id }, { "direction", option.direction },
        { "option_type", option.kind }, { "expired", option.expiration }, { "created", option.opened_at_ms / 1000 },
        { "created_millisecond", option.opened_at_ms } };
}

} // namespace

json TradingMarket::closed_options(const std::string& email, std::size_t limit) const
{
    json list = json::array();
    std::lock_guard lock(m_mutex);
    // Walks from the back, so the entries at the end of m_settled come first. The limit counts
    // only matches of this account, not the entries skipped.
    for (auto it = m_settled.rbegin(); it != m_settled.rend() && list.size() < limit; ++it) {
        if (it->option.email == email) {
            list.push_back(option_record(it->option, it->outcome, it->payback, m_switches.bare_history.load()));
        }
    }
    return list;
}

json TradingMarket::open_options(const std::string& email) const
{
    json list = json::array();
    std::lock_guard lock(m_mutex);
    for (const auto& [id, option] : m_binary) {
        if (option.email == email) {
            list.push_back(option_record(option, "", 0.0, m_switches.bare_history.load()));
        }
    }
    return list;
}

// One id that is unreadable, or neither settled nor open, fails the whole request, and the data
// gathered for the others is not sent. A request without ids succeeds with empty data.
void TradingMarket::on_betinfo(SimConnection& conn, const json& frame)
{
    // The request lists its ids as "id[0]", "id[1]", ... next to "currency".
    const json msg = frame.value("msg", json::object());
    json data = json::object();
    bool known = true;
    if (msg.is_object()) {
        std::lock_guard lock(m_mutex);
        for (const auto& [key, value] : msg.items()) {
            if (key.rfind("id[", 0) != 0) {
                continue;
            }
            const auto id = whole(value);
            // Testing id inside the lambda keeps an unreadable value from being dereferenced; it
            // matches nothing and ends in the last branch.
            const auto settled = std::find_if(
                m_settled.begin(), m_settled.end(), [&](const SettledBinary& s) { return id && s.option.id == *id; });
            // "profit" is the payback, the stake included, like "win_amount" of the option lists.
            if (settled != m_settled.end()) {
                // Built in the full form, whatever bare_history says.
                json entry = option_record(settled->option, settled->outcome, settled->payback);
                entry["profit"] = settled->payback;
                entry["deposit"] = settled->option.stake;
                // Keyed by the number as text, so 7 and "7" in the request both end up under "7".
                data[std::to_string(*id)] = entry;
            } else if (id && m_binary.count(*id) != 0) {
                json entry = option_record(m_binary.at(*id), "", 0.0);
                entry["profit"] = 0;
                entry["deposit"] = m_binary.at(*id).stake;
                data[std::to_string(*id)] = entry;
            } else {
                known = false;
            }
        }
    }
    const json answer = known ? json { { "isSuccessful", true }, { "result", { { "data", data } } } }
                              : json { { "isSuccessful", false }, { "message", "Option not found" } };
    SimBroker::reply(conn, "api_game_betinfo_result", answer, request_id_of(frame));
}

void TradingMarket::on_get_options(SimConnection& conn, const json& frame)
{
    const json body = frame.value("msg", json::object()).value("body", json::object());
    const auto limit = whole(body.value("limit", json(10)));
    const auto email = conn.account_email();
    // A limit of -5 becomes 0 and gives an empty list; without the clamp the cast would turn it
    // into a huge one. Unreadable text falls back to 10.
    const json closed
        = closed_options(email.value_or(""), static_cast<std::size_t>(std::max<std::int64_t>(0, limit.value_or(10))));
    SimBroker::reply(conn, "options",
        json { { "closed_options", closed }, { "open_options", open_options(email.value_or("")) } },
        request_id_of(frame));
}

void TradingMarket::on_game_getoptions(SimConnection& conn, const json& frame)
{
    const json msg = frame.value("msg", json::object());
    // Here the limit sits directly in msg, not in a body, and only settled options are returned.
    const auto limit = whole(msg.is_object() ? msg.value("limit", json(10)) : json(10));
    const auto email = conn.account_email();
    SimBroker::reply(conn, "api_game_getoptions_result",
        json { { "isSuccessful", true },
            { "result",
                { { "options",
                    closed_options(email.value_or(""),
                        static_cast<std::size_t>(std::max<std::int64_t>(0, limit.value_or(10)))) } } } },
        request_id_of(frame));
}

} // namespace robo::sim
