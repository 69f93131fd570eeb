#pragma once

#include <string>

namespace robo::brokerapi {

// The key under which the receive thread rings the arrival of an answer: the
// frame's name and its request id as text. A wait for one request's answer
// sleeps through the answers to all the others.
inline std::string answer_key(const std::string& name, const std::string& request_id)
{
    return name + '#' + request_id;
}

} // namespace robo::brokerapi
