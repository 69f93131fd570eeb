#pragma once

#include <optional>
#include <string>

namespace robo::brokerapi {

// Result of a connection operation: (true, none) or (false, reason). One
// two-factor failure carries no reason at all.
struct StatusPair
{
    bool ok = false;
    std::optional<std::string> reason;

    static StatusPair success() { return { true, std::nullopt }; }
    static StatusPair failure(std::optional<std::string> why) { return { false, std::move(why) }; }
};

} // namespace robo::brokerapi
