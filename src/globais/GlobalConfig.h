#pragma once

#include "config_models/ConfigFile.h"
#include "gerenciamento/ManualSection.h"

#include "util/SourceLocation.h"
#include <string>

namespace robo {

// The configuration file operations on the robot state's record
// (globais().configs), in the current working directory.
bool loadconfig(SourceLocation caller = SourceLocation::current());
ConfigLoadReport load_config_report(SourceLocation caller = SourceLocation::current());
bool saveconfig(const std::string& file = "Config.ini");

// Reads the "manual" section of globais().configs at each call, for the
// manual money-management model.
ManualSectionSource manual_section_source();

} // namespace robo
