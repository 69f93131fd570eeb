#pragma once

#include <cstdint>
#include <string>

namespace robo::brokerapi {

// The key under which the receive thread rings the arrival of an answer: the
// frame's name and its request id as text. A wait for one request's answer
// sleeps through the answers to all the others.
inline std::string answer_key(const std::string& name, const std::string& request_id)
{
    return name + '#' + request_id;
}

// The key of the frames that settle one binary option, by its id: a wait for
// that option's result sleeps through every other option's.
inline std::string settled_option_key(std::int64_t option_id)
{
    return "option-closed@" + std::to_string(option_id);
}

// The key of the frames that change one digital position, by its order id.
inline std::string position_key(std::int64_t order_id)
{
    return "position-changed@" + std::to_string(order_id);
}

} // namespace robo::brokerapi
