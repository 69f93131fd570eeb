/*
 * Chooses the text form of a JSON value by its stored type; Indicadores builds map keys from it,
 * so a changed format would break lookups.
 */
#include "modulos/JsonText.h"

#include "util/Numbers.h"

namespace robo {

std::string json_text(const BrokerJson& value)
{
    switch (value.type()) {
    case BrokerJson::value_t::null:
        return "None";
    case BrokerJson::value_t::boolean:
        return value.get<bool>() ? "True" : "False";
    case BrokerJson::value_t::string:
        return value.get<std::string>();
    case BrokerJson::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    // nlohmann::json stores signed and unsigned integers as separate types; both give the same
    // digits here.
    case BrokerJson::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case BrokerJson::value_t::number_float:
        return py_repr(value.get<double>());
    default:
        return value.dump();
    }
}

} // namespace robo
