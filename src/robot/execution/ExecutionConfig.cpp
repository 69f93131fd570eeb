/*
 * Reads typed options from the shared configuration for the order execution and derives the chosen
 * model and its amounts from them. The option readers throw a runtime_error naming section and
 * option when a value is missing or cannot be converted, while switch_on treats a missing one as
 * off. Values are looked up on each call, so a changed setting takes effect at the next read.
 */
#include "robot/execution/ExecutionConfig.h"

#include "globais/Globais.h"
#include "util/Numbers.h"
#include "util/Text.h"

#include <stdexcept>

namespace robo::execution {

namespace {

[[noreturn]] void badOption(std::string_view section, std::string_view name, const char* what)
{
    throw std::runtime_error("option " + std::string(section) + "." + std::string(name) + " " + what);
}

} // namespace

ConfigValue option(std::string_view section, std::string_view name)
{
    std::optional<ConfigValue> value = globais().configs.get(section, name);
    if (!value) {
        badOption(section, name, "is missing");
    }
    return *value;
}

bool option_on(std::string_view section, std::string_view name)
{
    return option(section, name).truthy();
}

bool switch_on(std::string_view section, std::string_view name)
{
    // Absence is a normal answer here, which lets modelo_escolhido go through its switches without
    // throwing.
    const std::optional<ConfigValue> value = globais().configs.get(section, name);
    return value && value->truthy();
}

double option_double(std::string_view section, std::string_view name)
{
    const std::optional<double> value = option(section, name).to_double();
    if (!value) {
        badOption(section, name, "is not a number");
    }
    return *value;
}

int option_int(std::string_view section, std::string_view name)
{
    const std::optional<std::int64_t> value = option(section, name).to_int();
    if (!value) {
        badOption(section, name, "is not a whole number");
    }
    return static_cast<int>(*value);
}

std::string option_text(std::string_view section, std::string_view name)
{
    return option(section, name).str();
}

Number option_number(std::string_view section, std::string_view name)
{
    const ConfigValue value = option(section, name);
    // Whole values stay integers in the Number instead of passing through a double.
    if (value.is_int() || value.is_bool()) {
        return Number(*value.to_int());
    }
    return Number(option_double(section, name));
}

// The order is the priority: with several switches on, the first one tested wins, so gale beats
// soros.
Modelo modelo_escolhido()
{
    if (switch_on("gerenciamento", "entrada_fixa")) {
        return Modelo::EntradaFixa;
    }
    if (switch_on("gale", "gale")) {
        return Modelo::Gale;
    }
    if (switch_on("soros", "soros")) {
        return Modelo::Soros;
    }
    if (switch_on("sorosgale", "sorosgale")) {
        return Modelo::SorosGale;
    }
    if (switch_on("sorosgale", "sorosgale2")) {
        return Modelo::SorosGale2;
    }
    if (switch_on("manual", "manual")) {
        return Modelo::Manual;
    }
    return Modelo::Nenhum;
}

Number amount_by_tipo(std::string_view section, Number value)
{
    // Anything but "Valor" is taken as a percentage of banca: a value of 2 with a banca of 1000
    // gives 20, rounded to two decimals. A plain value is returned unrounded.
    if (same_text(option_text(section, "tipo"), "Valor")) {
        return value;
    }
    return Number(round2(value.as_double() * option_double("gerenciamento", "banca") / 100));
}

bool same_text(std::string_view configured, std::string_view expected)
{
    return to_upper(configured) == to_upper(expected);
}

} // namespace robo::execution
