#pragma once

#include "config_models/ConfigRecord.h"
#include "util/Number.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace robo {

// Typed reads of the options a run depends on, from one snapshot of the
// configuration record. A missing option or a value of the wrong kind throws
// std::runtime_error naming it: the run cannot go on without it.
class RunConfig
{
public:
    explicit RunConfig(std::shared_ptr<const ConfigRecord> record);

    // The configuration record as it stands now.
    static RunConfig current();

    const ConfigValue& value(std::string_view section, std::string_view option) const;
    double real(std::string_view section, std::string_view option) const;
    std::int64_t whole(std::string_view section, std::string_view option) const;
    bool flag(std::string_view section, std::string_view option) const;
    std::string text(std::string_view section, std::string_view option) const;
    // The value as a number that keeps its kind: 10 stays whole, 10.0 real.
    Number number(std::string_view section, std::string_view option) const;

private:
    std::shared_ptr<const ConfigRecord> m_record;
};

} // namespace robo
