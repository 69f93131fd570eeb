#pragma once

#include "config_models/ConfigValue.h"
#include "util/Number.h"

#include <optional>
#include <string>
#include <string_view>

namespace robo::execution {

// Options of the configuration record as the order execution reads them: at
// the moment of use, never cached across steps, so a form saved mid-run
// counts from the next read. A missing option is an error of the step (it
// ends the signal through the worker's catch-all), as an order cannot be
// sized or placed without it.
ConfigValue option(std::string_view section, std::string_view name);
bool option_on(std::string_view section, std::string_view name);
// A model switch: one the record lacks is off (the built-in defaults carry
// no "sorosgale2" switch), so a run without it still chooses its model.
bool switch_on(std::string_view section, std::string_view name);
double option_double(std::string_view section, std::string_view name);
int option_int(std::string_view section, std::string_view name);
std::string option_text(std::string_view section, std::string_view name);
// The value as it is held: a whole number stays whole ("1"), a decimal stays
// decimal ("1.0"), as the messages print them.
Number option_number(std::string_view section, std::string_view name);

// The money-management model chosen in the form: the first switch on, in the
// order the amount and the step text test them.
enum class Modelo { Nenhum, EntradaFixa, Gale, Soros, SorosGale, SorosGale2, Manual };
Modelo modelo_escolhido();

// An amount option of `section`, by that section's `tipo`: money as it is
// when "Valor" (any letter case), else a percentage of the bankroll, rounded.
Number amount_by_tipo(std::string_view section, Number value);

// Compares configuration texts the way the user means them: both sides
// upper-cased with full Unicode case mapping ("binária" is "Binária").
bool same_text(std::string_view configured, std::string_view expected);

} // namespace robo::execution
