#pragma once

#include "config_models/ConfigRecord.h"
#include "config_models/ConfigStore.h"

#include "util/SourceLocation.h"
#include <string>

namespace robo {

// These work on "Config.ini" in the current working directory.

// Fills `configs` from "Config.ini" (writing the default text first when the
// file is missing): each section of the file replaces the record's section of
// the same name in lower case, options typed by ConfigValue::from_text.
// Options of the default text that a file section lacks are filled in from
// it, so readers always find every option. Returns the result of
// testerconfig: on false the file now holds the default text, while the
// record holds what was read.
bool loadconfig(ConfigStore& configs, SourceLocation caller = SourceLocation::current());

// Checks the 36 options the robot depends on. On the first failure the
// damaged file is kept as "Config.ini.bak", "Config.ini" is replaced by the
// default text, the report of exception_to_string goes to the standard
// output and the result is false.
bool testerconfig(SourceLocation caller = SourceLocation::current());

// Writes `record` into `file` (section names in upper case; options the file
// already has keep their place, new ones and new sections go to the end).
// A missing file is first created with the default text and a damaged
// "Config.ini" is first replaced by it, so the record is always laid over a
// complete file. The file is replaced in one step. False when it could not
// be written.
bool saveconfig(const ConfigRecord& record, const std::string& file = "Config.ini");

} // namespace robo
