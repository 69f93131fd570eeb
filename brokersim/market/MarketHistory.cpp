#include "brokersim/market/TradingMarket.h"

#include "brokersim/SimBroker.h"
#include "brokersim/market/MarketJson.h"

#include <algorithm>

namespace robo::sim {

using nlohmann::json;


json TradingMarket::closed_options(const std::string& email, std::size_t limit) const
{
    json list = json::array();
    std::lock_guard lock(m_mutex);
    for (auto it = m_settled.rbegin(); it != m_settled.rend() && list.size() < limit; ++it) {
        if (it->option.email == email) {
            list.push_back(json{{"id", json::array({it->option.id})},
                                {"win", it->outcome},
                                {"win_amount", it->payback},
                                {"amount", it->option.stake},
                                {"active_id", it->option.active_id},
                                {"expired", it->option.expiration}});
        }
    }
    return list;
}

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
            const auto settled = std::find_if(m_settled.begin(), m_settled.end(),
                                              [&](const SettledBinary& s) { return id && s.option.id == *id; });
            if (settled != m_settled.end()) {
                data[std::to_string(*id)] = json{{"win", settled->outcome},
                                                 {"profit", settled->payback},
                                                 {"deposit", settled->option.stake}};
            } else if (id && m_binary.count(*id) != 0) {
                data[std::to_string(*id)] = json{{"win", ""}, {"profit", 0}, {"deposit", m_binary.at(*id).stake}};
            } else {
                known = false;
            }
        }
    }
    const json answer = known ? json{{"isSuccessful", true}, {"result", {{"data", data}}}}
                              : json{{"isSuccessful", false}, {"message", "Option not found"}};
    SimBroker::reply(conn, "api_game_betinfo_result", answer, request_id_of(frame));
}

void TradingMarket::on_get_options(SimConnection& conn, const json& frame)
{
    const json body = frame.value("msg", json::object()).value("body", json::object());
    const auto limit = whole(body.value("limit", json(10)));
    const auto email = conn.account_email();
    const json closed = closed_options(email.value_or(""), static_cast<std::size_t>(std::max<std::int64_t>(0, limit.value_or(10))));
    SimBroker::reply(conn, "options", json{{"closed_options", closed}, {"open_options", json::array()}},
                     request_id_of(frame));
}

void TradingMarket::on_game_getoptions(SimConnection& conn, const json& frame)
{
    const json msg = frame.value("msg", json::object());
    const auto limit = whole(msg.is_object() ? msg.value("limit", json(10)) : json(10));
    const auto email = conn.account_email();
    SimBroker::reply(conn, "api_game_getoptions_result",
                     json{{"isSuccessful", true},
                          {"result", {{"options", closed_options(email.value_or(""),
                                                                 static_cast<std::size_t>(std::max<std::int64_t>(0, limit.value_or(10))))}}}},
                     request_id_of(frame));
}

} // namespace robo::sim
