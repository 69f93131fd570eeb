#pragma once

#include "config_models/ConfigRecord.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace robo {

// The configuration record as the threads of the robot share it. Workers read
// options while the GUI thread replaces sections (load) and options (save of
// the form); every change swaps in a new immutable record, so a reader holding
// a snapshot sees one consistent record, and two changes never lose each
// other. The lock covers only the swap, never a file or a widget.
class ConfigStore
{
public:
    explicit ConfigStore(ConfigRecord initial = {});

    std::shared_ptr<const ConfigRecord> snapshot() const;
    std::optional<ConfigValue> get(std::string_view section, std::string_view option) const;

    void replace(ConfigRecord record);
    void replace_section(std::string_view section, ConfigSection options);
    // Creates the option when the section lacks it; false (and no change)
    // when the section itself does not exist.
    bool set_option(std::string_view section, std::string_view option, ConfigValue value);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const ConfigRecord> m_record;
};

} // namespace robo
