/*
 * Sorts frames by dispatch key and finds the asset an order is for, from its instrument id or its
 * numeric active id.
 */
#include "brokersim/OrderFrames.h"

#include "brokersim/SimMarket.h"
#include "brokersim/market/MarketJson.h"
#include "brokersim/market/MarketOrders.h"

namespace robo::sim {

namespace {

constexpr const char* kBinaryOrder = "sendMessage/binary-options.open-option";
constexpr const char* kDigitalOrder = "sendMessage/digital-options.place-digital-option";

} // namespace

bool is_order_key(const std::string& key)
{
    return key == kBinaryOrder || key == kDigitalOrder;
}

bool is_books_key(const std::string& key)
{
    return key == "sendMessage/get-options" || key == "sendMessage/digital-options.get-positions"
        || key == "sendMessage/portfolio.get-history-positions";
}

std::string order_asset(const SimMarket& market, const nlohmann::json& frame)
{
    // The conditional yields a temporary json, which the reference keeps alive until the function
    // returns.
    const auto& msg = frame.contains("msg") ? frame["msg"] : nlohmann::json();
    if (!msg.is_object() || !msg.contains("body") || !msg["body"].is_object())
        return {};
    const auto& body = msg["body"];
    // An instrument id that is text decides alone: if it does not parse, the result is empty even
    // when an active id is present.
    if (const auto instrument = body.find("instrument_id"); instrument != body.end() && instrument->is_string()) {
        const auto parsed = parse_digital_instrument(instrument->get<std::string>());
        return parsed ? parsed->asset : std::string {};
    }
    const auto active = whole(body.value("active_id", nlohmann::json()));
    if (!active)
        return {};
    for (const auto& asset : market.assets()) {
        if (asset.id == *active)
            return asset.name;
    }
    // An id the market does not list still gives a name, its own number: 999 becomes "999", which
    // keeps it apart from an order naming no asset.
    return std::to_string(*active);
}

} // namespace robo::sim
