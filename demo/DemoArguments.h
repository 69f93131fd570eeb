#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

namespace robo::demo {

// "--name value" pairs after the sub-command; nothing when a name is unknown,
// given twice or lacks its value, or when a required one is missing.
std::optional<std::map<std::string, std::string>> parse_pairs(
    int argc, char** argv, int first, const std::set<std::string>& known, const std::set<std::string>& required);

} // namespace robo::demo
