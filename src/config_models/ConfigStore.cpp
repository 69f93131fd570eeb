/*
 * Shares one configuration record between threads through a pointer that is swapped under a lock.
 * Section and option changes edit a copy, so a published record stays unchanged and lives until
 * its last snapshot is released.
 */
#include "config_models/ConfigStore.h"

namespace robo {

ConfigStore::ConfigStore(ConfigRecord initial)
    : m_record(std::make_shared<const ConfigRecord>(std::move(initial)))
{
}

std::shared_ptr<const ConfigRecord> ConfigStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_record;
}

std::optional<ConfigValue> ConfigStore::get(std::string_view section, std::string_view option) const
{
    // The snapshot keeps the record alive while the pointers below refer into it, so the lookup
    // itself needs no lock.
    const auto record = snapshot();
    const ConfigSection* options = record->find(section);
    if (options == nullptr) {
        return std::nullopt;
    }
    const ConfigValue* value = options->find(option);
    if (value == nullptr) {
        return std::nullopt;
    }
    return *value;
}

void ConfigStore::replace(ConfigRecord record)
{
    auto fresh = std::make_shared<const ConfigRecord>(std::move(record));
    std::lock_guard lock(m_mutex);
    m_record = std::move(fresh);
}

void ConfigStore::replace_section(std::string_view section, ConfigSection options)
{
    // The lock is taken before the copy: two changes starting from the same record would otherwise
    // drop the earlier one.
    std::lock_guard lock(m_mutex);
    auto next = std::make_shared<ConfigRecord>(*m_record);
    (*next)[section] = std::move(options);
    m_record = std::move(next);
}

bool ConfigStore::set_option(std::string_view section, std::string_view option, ConfigValue value)
{
    std::lock_guard lock(m_mutex);
    if (!m_record->contains(section)) {
        return false;
    }
    auto next = std::make_shared<ConfigRecord>(*m_record);
    (*next->find(section))[option] = std::move(value);
    m_record = std::move(next);
    return true;
}

} // namespace robo
