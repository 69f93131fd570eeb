#pragma once

#include <cstddef>
#include <string>

namespace robo::sim {

// Session ids, tokens and codes come from the OpenSSL generator, never from the market
// seed, so no test run can predict another's secrets.
std::string random_hex(std::size_t bytes);
std::string random_digits(std::size_t count);

} // namespace robo::sim
