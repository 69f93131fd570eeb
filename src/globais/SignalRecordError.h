#pragma once

#include <stdexcept>

namespace robo {

// A signal-record operation met a record or slot it cannot work with (no such
// slot, no number, no slot field). Changes made before the error stay.
class SignalRecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace robo
