#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace robo::sim {

class SimMarket;

// Whether frames under this dispatch key are orders (binary, turbo or digital).
bool is_order_key(const std::string& key);
// Whether frames under this dispatch key query the broker's books: the option
// history, the digital positions and the position history.
bool is_books_key(const std::string& key);
// The asset an order frame names ("EURUSD"): by its active id for binary and turbo
// orders, out of the instrument id for digital ones; empty when it names none.
std::string order_asset(const SimMarket& market, const nlohmann::json& frame);

} // namespace robo::sim
