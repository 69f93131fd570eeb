#pragma once

#include "brokerapi/Json.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace robo::brokerapi {

// A value that cannot take the form a request needs; raised before anything
// is sent, so the caller's request leaves no trace on the wire.
class ConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The broker's peers were written against dynamically typed values; these
// conversions reproduce the rules the wire format was built on.

// Whole numbers stay, floats are truncated toward zero, true/false give 1/0,
// text must spell a decimal integer (blanks and a sign allowed). Anything
// else, null included, raises ConversionError.
std::int64_t py_int(const Json& value);

// Numbers are widened, true/false give 1.0/0.0, text must spell a decimal
// number (blanks allowed). Anything else raises ConversionError.
double py_float(const Json& value);

// Text stays; integers give their digits; floats their shortest round-trip
// text ("10.0", "1e-05"); true/false/null give "True"/"False"/"None"; lists
// and maps their literal form ("[1, 'a']", "{'k': 1}").
std::string py_str(const Json& value);

// False, null, 0, 0.0, "", [] and {} are false; everything else is true.
bool py_bool(const Json& value);

// Lower case of a text; a value that is not text raises ConversionError.
std::string py_lower(const Json& value);

} // namespace robo::brokerapi
