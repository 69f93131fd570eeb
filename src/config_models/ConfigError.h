#pragma once

#include "util/SourceLocation.h"
#include <string>
#include <vector>

namespace robo {

// Why "Config.ini" failed its check, with the places that led there: first
// the caller of the check, then the check itself.
struct ConfigError
{
    std::string kind; // NoSectionError, NoOptionError, ValueError or ParsingError
    std::string description; // as "could not convert string to float: 'erro'"
    std::vector<SourceLocation> trace;
    // Where the check failed: the section (in upper case, as in the file) and
    // the option; empty when the file could not be parsed at all.
    std::string section = {};
    std::string option = {};
};

// The printable report: one line per trace entry (unit, line, function),
// then a line end, two blanks, the kind, a blank and the description.
std::string exception_to_string(const ConfigError& excp);

} // namespace robo
