/*
 * Gives read access to the country table and finds an id by a linear scan whose first match wins.
 */
#include "brokerapi/CountryId.h"

namespace robo::brokerapi::Country {

namespace data {
extern const CountryTable kID;
}

const CountryTable& ID()
{
    return data::kID;
}

std::optional<std::int64_t> id_of(const std::string& code)
{
    for (const auto& [key, id] : data::kID)
        if (key == code)
            return id;
    return std::nullopt;
}

} // namespace robo::brokerapi::Country
