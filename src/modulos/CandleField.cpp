/*
 * Checks the shape of candle JSON before it is used, turning a mismatch into a std::runtime_error
 * that says what was wrong.
 */
#include "modulos/CandleField.h"

#include <stdexcept>
#include <string>

namespace robo {

double candle_field(const BrokerJson& candle, std::string_view key)
{
    if (!candle.is_object()) {
        throw std::runtime_error("candle is not a map: " + candle.dump());
    }
    const auto it = candle.find(key);
    if (it == candle.end()) {
        throw std::runtime_error("candle without '" + std::string(key) + "'");
    }
    if (!it->is_number()) {
        throw std::runtime_error("candle field '" + std::string(key) + "' is not a number");
    }
    return it->get<double>();
}

// Hands back the argument itself, not a copy, so the answer must outlive the use of the result.
const BrokerJson& candle_list(const BrokerJson& answer)
{
    if (!answer.is_array()) {
        throw std::runtime_error("candle answer is not a list: " + answer.dump());
    }
    return answer;
}

} // namespace robo
