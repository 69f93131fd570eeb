#pragma once

#include "config_models/ConfigRecord.h"
#include "config_models/ConfigStore.h"

#include "config_models/ConfigError.h"
#include "util/SourceLocation.h"

#include <optional>
#include <string>

namespace robo {

// What a load found wrong with "Config.ini", for the user.
struct ConfigLoadReport
{
    bool passed = true; // what loadconfig returns
    std::optional<ConfigError> fault; // set when it did not pass
    bool backup_kept = false; // the damaged file was kept as "Config.ini.bak"
};

// These work on "Config.ini" in the current working directory.

// Fills `configs` from "Config.ini" (writing the default text first when the
// file is missing): each section of the file replaces the record's section of
// the same name in lower case, options typed by ConfigValue::from_text.
// Options of the default text that a file section lacks are filled in from
// it, so readers always find every option. Returns the result of
// testerconfig: on false the file now holds the default text, while the
// record holds what was read.
bool loadconfig(ConfigStore& configs, SourceLocation caller = SourceLocation::current());
// The same, with what failed.
ConfigLoadReport load_config_report(ConfigStore& configs, SourceLocation caller = SourceLocation::current());

// One line in Portuguese for the window's log: the option (or section) that
// failed, and the backup kept. Values are never shown. Empty when it passed.
std::string damaged_config_line(const ConfigLoadReport& report);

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
