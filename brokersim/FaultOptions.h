#pragma once

#include "brokersim/LargeFrames.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace robo::sim {

class SimBroker;
struct Scenario;

// The order faults the command line switches on (see Scenario); 0 leaves a fault off.
struct FaultOptions
{
    int drop_after_order = 0;
    std::chrono::milliseconds order_answer_delay { 0 };
    std::chrono::milliseconds refuse_reconnects { 0 };
    int withhold_settlement = 0;
    int restart_after_order = 0; // the broker restarts once the Nth order is answered
    std::optional<LargeFrameStream> large_frames; // started by the caller (LargeFrames)
};

struct ParsedFaultOptions
{
    FaultOptions faults;
    std::string error; // empty when every given option is valid
};

// Reads "--drop-after-order N", "--order-answer-delay S", "--refuse-reconnects S",
// "--withhold-settlement N" and "--restart-after-order N" (N a whole number from 1, S
// seconds from 0 to a day, a fraction allowed) and "--large-frames BYTES,RATE,S[,NAME]"
// (frames of BYTES, 1 to 1 GiB, RATE a second, more than 0 and at most 1000, for S
// seconds, 0 for no end, under NAME) out of the parsed arguments.
bool is_fault_option(const std::string& name);
ParsedFaultOptions parse_fault_options(const std::map<std::string, std::string>& args);
void apply_fault_options(const FaultOptions& faults, Scenario& scenario);

} // namespace robo::sim
