#pragma once

#include "SimFixture.h"

#include "brokersim/market/MarketOrders.h"
#include "brokersim/market/TradingMarket.h"

#include <memory>
#include <string>

namespace robo::sim::test {

// A broker with a trading market that settles only when the test moves its clock on, and
// a session of the plain account trading on its practice balance.
class SimOrderFixture : public SimFixture
{
protected:
    SimOrderFixture()
    {
        MarketOptions options;
        options.auto_tick = false;
        market = install_market(*broker, options);
        balance = broker->accounts().find(kEmail)->balances.back().id;
        for (const auto& a : broker->market().assets()) {
            if (a.open) {
                asset = a;
                break;
            }
        }
    }

    ~SimOrderFixture() override { market.reset(); }

    std::int64_t now_s() const { return broker->server_time_ms() / 1000; }
    // The start of a minute at least a minute away, an expiry both kinds of order accept.
    std::int64_t next_expiry() const { return (now_s() / 60 + 2) * 60; }

    static void send_order(TestWss& ws, const char* name, nlohmann::json body, const nlohmann::json& rid)
    {
        ws.send_frame("sendMessage", { { "name", name }, { "version", "1.0" }, { "body", std::move(body) } }, rid);
    }

    void place_binary(TestWss& ws, const nlohmann::json& rid, std::int64_t expiry, double amount = 10.0,
        const std::string& direction = "call", int optionType = 3)
    {
        send_order(ws, "binary-options.open-option",
            { { "price", amount }, { "active_id", asset.id }, { "expired", expiry }, { "direction", direction },
                { "option_type_id", optionType }, { "user_balance_id", balance } },
            rid);
    }

    void place_digital(
        TestWss& ws, const nlohmann::json& rid, std::int64_t expiry, double amount = 10.0, char side = 'C')
    {
        send_order(ws, "digital-options.place-digital-option",
            { { "instrument_id", digital_symbol(asset.name, expiry, 1, side) }, { "amount", std::to_string(amount) },
                { "user_balance_id", balance } },
            rid);
    }

    // Sends a query envelope and returns its answer.
    static std::optional<nlohmann::json> ask(
        TestWss& ws, const std::string& name, nlohmann::json body, const nlohmann::json& rid)
    {
        ws.send_frame("sendMessage", { { "name", name }, { "body", std::move(body) } }, rid);
        return answer_to(ws, rid);
    }

    static std::optional<nlohmann::json> answer_to(TestWss& ws, const nlohmann::json& rid)
    {
        return ws.next_matching(
            [&](const nlohmann::json& f) { return f.value("request_id", nlohmann::json()) == rid; });
    }

    double practice_amount() const { return broker->accounts().find(kEmail)->balances.back().amount; }

    std::shared_ptr<TradingMarket> market;
    std::int64_t balance = 0;
    SimAsset asset;
};

} // namespace robo::sim::test
