#pragma once

#include "brokersim/RestartAfterOrder.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace robo::sim {

class SimBroker;

// What the command line's faults leave running beside the broker: the restart after the
// Nth order. Destroy it before the broker stops.
struct RunningFaults
{
    std::optional<RestartAfterOrder> restart;
};

// Puts one fault, its value read, to work on a broker already started with its market.
using FaultApply = std::function<void(SimBroker& broker, RunningFaults& running)>;

// One command-line fault switch: its option, its value's form and its help in the usage,
// and how its value is read into what applies it. `read` gives nothing and sets `error`
// to a text naming the option when the value is bad.
struct FaultSwitch
{
    std::string name;
    std::string value;
    std::string help;
    std::function<FaultApply(const std::string& text, std::string& error)> read;
};

// Every fault switch, one row each (FaultOptions.cpp).
const std::vector<FaultSwitch>& fault_switches();

struct ParsedFaultOptions
{
    std::vector<FaultApply> faults; // one for each switch given, in the table's order
    std::string error; // empty when every given option is valid; else the first bad one's
};

bool is_fault_option(const std::string& name);
// Reads the fault switches out of the parsed arguments (option -> its value).
ParsedFaultOptions parse_fault_options(const std::map<std::string, std::string>& args);
// Switches the parsed faults on; what they leave running goes into `running`.
void apply_fault_options(const ParsedFaultOptions& parsed, SimBroker& broker, RunningFaults& running);
// The switches' part of the usage: their options, "[--name VALUE]" on lines of the synopsis,
// and their help, a line (or more) each.
std::string fault_usage_options();
std::string fault_usage_help();

} // namespace robo::sim
