/*
 * Copies the fixed name-to-type table into a map once, at construction, and answers lookups by
 * reference into that copy.
 */
#include "brokercon/instruments.h"

#include "brokercon/InstrumentTable.h"

namespace robo {

instruments::instruments()
{
    for (const auto& [name, type] : instrument_table()) {
        instrument.emplace(std::string(name), std::string(type));
    }
}

const std::string& instruments::active_type(const std::string& active) const
{
    return instrument.at(active);
}

} // namespace robo
