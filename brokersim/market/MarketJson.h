#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace robo::sim {

// A whole number the client may send as a number (a fraction is cut) or as decimal text.
inline std::optional<std::int64_t> whole(const nlohmann::json& v)
{
    if (v.is_number_integer()) {
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        return static_cast<std::int64_t>(v.get<double>());
    }
    if (v.is_string()) {
        try {
            std::size_t used = 0;
            const auto n = std::stoll(v.get<std::string>(), &used);
            if (used == v.get<std::string>().size()) {
                return n;
            }
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// The request id of a client frame, echoed with its JSON type; null when it has none.
inline nlohmann::json request_id_of(const nlohmann::json& frame)
{
    return frame.contains("request_id") ? frame["request_id"] : nlohmann::json();
}

} // namespace robo::sim
