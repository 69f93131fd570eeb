/*
 * Each typed read goes through value(), which looks the option up in the snapshot held since
 * construction, and then converts what it finds. A failed lookup or number conversion ends in
 * refuse(). An existing object keeps its snapshot, so a caller that wants newer settings takes
 * another from current().
 */
#include "robot/control/RunConfig.h"

#include "globais/Globais.h"

#include <stdexcept>

namespace robo {

namespace {

[[noreturn]] void refuse(std::string_view section, std::string_view option, std::string_view why)
{
    throw std::runtime_error(
        "configuration option " + std::string(section) + "." + std::string(option) + " " + std::string(why));
}

} // namespace

RunConfig::RunConfig(std::shared_ptr<const ConfigRecord> record)
    : m_record(std::move(record))
{
}

RunConfig RunConfig::current()
{
    return RunConfig(globais().configs.snapshot());
}

const ConfigValue& RunConfig::value(std::string_view section, std::string_view option) const
{
    // A null record or an absent section also leaves a null pointer, so both are refused as a
    // missing option.
    const ConfigSection* options = m_record ? m_record->find(section) : nullptr;
    const ConfigValue* found = options ? options->find(option) : nullptr;
    if (found == nullptr) {
        refuse(section, option, "is missing");
    }
    return *found;
}

double RunConfig::real(std::string_view section, std::string_view option) const
{
    const auto converted = value(section, option).to_double();
    if (!converted) {
        refuse(section, option, "is not a number");
    }
    return *converted;
}

std::int64_t RunConfig::whole(std::string_view section, std::string_view option) const
{
    const auto converted = value(section, option).to_int();
    if (!converted) {
        refuse(section, option, "is not a whole number");
    }
    return *converted;
}

bool RunConfig::flag(std::string_view section, std::string_view option) const
{
    // Unlike the numeric reads, this one refuses no value for its kind.
    return value(section, option).truthy();
}

std::string RunConfig::text(std::string_view section, std::string_view option) const
{
    return value(section, option).str();
}

Number RunConfig::number(std::string_view section, std::string_view option) const
{
    const ConfigValue& found = value(section, option);
    // A bool is taken in its integer form here; other kinds must pass real() or be refused.
    if (found.is_int() || found.is_bool()) {
        return Number(*found.to_int());
    }
    return Number(real(section, option));
}

} // namespace robo
