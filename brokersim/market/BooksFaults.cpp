/*
 * Replaces the answer to one of three queries with a configured fault, for a limited number of
 * times. The kind of fault and the remaining count come from m_switches; a matching query uses up
 * one count and gets a dropped connection, an error status or an empty result. The return value
 * tells the caller whether the query has been dealt with.
 */
#include "brokersim/SimBroker.h"
#include "brokersim/market/MarketJson.h"
#include "brokersim/market/TradingMarket.h"

#include <map>

namespace robo::sim {

using nlohmann::json;

namespace {

// The books' queries and the names of their answers.
const std::map<std::string, std::string>& books_queries()
{
    static const std::map<std::string, std::string> queries {
        { "sendMessage/get-options", "options" },
        { "sendMessage/digital-options.get-positions", "positions" },
        { "sendMessage/portfolio.get-history-positions", "history-positions" },
    };
    return queries;
}

bool take_one(std::atomic<int>& left)
{
    int pending = left.load();
    while (pending > 0) {
        // A failed exchange reloads pending, so the loop retries with the fresh count and two
        // threads cannot both take the last one.
        if (left.compare_exchange_weak(pending, pending - 1)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool TradingMarket::books_fault_instead_of_answer(SimConnection& conn, const std::string& key, const json& frame)
{
    const auto query = books_queries().find(key);
    const BooksFault fault = m_switches.books_fault.load();
    // take_one stands last because it spends a count: other queries must leave the count alone.
    if (query == books_queries().end() || fault == BooksFault::none || !take_one(m_switches.books_faults)) {
        return false;
    }
    const json rid = request_id_of(frame);
    switch (fault) {
    case BooksFault::close:
        conn.drop();
        break;
    case BooksFault::error:
        send({ { conn.id(),
            json { { "name", query->second }, { "request_id", rid }, { "status", 5000 },
                { "msg", { { "message", "Internal server error" } } } } } });
        break;
    case BooksFault::empty: {
        const json msg = query->second == "options"
            ? json { { "closed_options", json::array() }, { "open_options", json::array() } }
            : json { { "positions", json::array() }, { "total", 0 } };
        send({ { conn.id(),
            json { { "name", query->second }, { "request_id", rid }, { "status", 2000 }, { "msg", msg } } } });
        break;
    }
    case BooksFault::none:
        break;
    }
    return true;
}

} // namespace robo::sim
