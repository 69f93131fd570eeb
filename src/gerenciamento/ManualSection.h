#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace robo {

// One option of the configuration section "manual", typed as the
// configuration record types it.
using ManualOptionValue = std::variant<bool, std::int64_t, double, std::string>;

struct ManualOption
{
    std::string name;
    ManualOptionValue value;
};

// The section's options in section order.
using ManualSection = std::vector<ManualOption>;

// Reads the section as it is at the moment of the call, since the
// configuration can be replaced while a run trades; the model never writes it.
using ManualSectionSource = std::function<ManualSection()>;

} // namespace robo
