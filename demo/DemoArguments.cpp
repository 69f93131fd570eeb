/*
 * Reads argv two entries at a time into a map, then checks that map for the required names.
 */
#include "demo/DemoArguments.h"

namespace robo::demo {

std::optional<std::map<std::string, std::string>> parse_pairs(
    int argc, char** argv, int first, const std::set<std::string>& known, const std::set<std::string>& required)
{
    std::map<std::string, std::string> args;
    for (int i = first; i < argc; i += 2) {
        const std::string name = argv[i];
        // The bounds test must stay first, since it guards the read of argv[i + 1]; emplace yields
        // false on a repeated name.
        if (i + 1 >= argc || known.count(name) == 0 || !args.emplace(name, argv[i + 1]).second) {
            return std::nullopt;
        }
    }
    for (const auto& name : required) {
        if (args.count(name) == 0) {
            return std::nullopt;
        }
    }
    return args;
}

} // namespace robo::demo
