#pragma once

#include "brokerapi/Json.h"
#include "brokerapi/facade/TradingFacade.h"

#include <optional>
#include <string>

namespace robo {

// A number the broker may send as a number or as numeric text; nullopt otherwise.
inline std::optional<double> broker_number(const brokerapi::Json& v)
{
    if (v.is_number()) {
        return v.get<double>();
    }
    if (v.is_string()) {
        const std::string& text = v.get_ref<const std::string&>();
        try {
            std::size_t used = 0;
            const double d = std::stod(text, &used);
            if (used == text.size()) {
                return d;
            }
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// `msg[key]` read as such a number; FacadeError naming `what` when it is absent or not numeric.
inline double number_field(const brokerapi::Json& msg, const char* key, const char* what)
{
    if (!msg.is_object() || !msg.contains(key)) {
        throw FacadeError(std::string(what) + " without \"" + key + "\"");
    }
    if (const auto d = broker_number(msg[key])) {
        return *d;
    }
    throw FacadeError(std::string(what) + " with a non-numeric \"" + key + "\"");
}

// `node[key]`, or FacadeError naming `what` when `node` is no object or lacks the key.
inline const brokerapi::Json& field(const brokerapi::Json& node, const char* key, const char* what)
{
    if (!node.is_object() || !node.contains(key)) {
        throw FacadeError(std::string(what) + " without \"" + key + "\"");
    }
    return node[key];
}

// "front.EURUSD.x" -> "EURUSD": the piece between the first and the second point.
inline std::string second_piece(const std::string& name)
{
    const auto first = name.find('.');
    if (first == std::string::npos) {
        throw FacadeError("active name without a point: " + name);
    }
    const auto second = name.find('.', first + 1);
    return name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// The margin and alert services' success mark.
inline bool status_ok(const brokerapi::Json& frame)
{
    return frame.is_object() && frame.value("status", brokerapi::Json()) == brokerapi::Json(2000);
}

} // namespace robo
