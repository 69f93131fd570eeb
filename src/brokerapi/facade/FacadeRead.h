#pragma once

#include "brokerapi/Json.h"
#include "brokerapi/facade/TradingFacade.h"

#include "util/Numbers.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace robo {

// A number the broker may send as a number or as numeric text, when it is a
// finite decimal: text as parse_decimal reads it (no blanks, hex, "nan" or
// "inf"), and nothing that overflows to infinity. nullopt otherwise, so that
// no non-finite value reaches a sum, a comparison or a stake.
inline std::optional<double> broker_number(const brokerapi::Json& v)
{
    std::optional<double> d;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        d = parse_decimal(v.get_ref<const std::string&>());
    }
    if (d && std::isfinite(*d)) {
        return d;
    }
    return std::nullopt;
}

// A broker number that is to be a whole one (seconds, ids), truncated toward
// zero; nullopt when it is no broker number or does not fit in 64 bits.
inline std::optional<std::int64_t> broker_whole(const brokerapi::Json& v)
{
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                ? std::optional<std::int64_t>(static_cast<std::int64_t>(u))
                : std::nullopt;
        }
        return v.get<std::int64_t>();
    }
    const auto d = broker_number(v);
    return d ? whole_part(*d) : std::nullopt;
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
