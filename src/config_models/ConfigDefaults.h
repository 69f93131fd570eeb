#pragma once

#include "config_models/ConfigRecord.h"

#include <string_view>

namespace robo {

// What a new or rejected "Config.ini" holds: eleven sections, 59 options.
extern const std::string_view config_default;

// The record before any file was read. It differs from the default text:
// RESULTADO tipo "Corretora" and delay 5, and neither the MT4 section nor
// the option sorosgale2.
ConfigRecord default_config_record();

// The default text read back into a record, with the kinds a load gives it.
const ConfigRecord& default_text_record();

} // namespace robo
