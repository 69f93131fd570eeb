#pragma once

#include "config_models/ConfigError.h"
#include "config_models/IniDocument.h"

#include <optional>

namespace robo {

// The first of the 36 option checks that `document` fails, in their fixed
// order, or nothing when it passes. The returned error carries the place of
// the failed check as its only trace entry.
std::optional<ConfigError> first_config_fault(const IniDocument& document);

} // namespace robo
