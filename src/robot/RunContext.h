#pragma once

#include "robot/RunReporter.h"

#include <cstdint>
#include <memory>

namespace robo {

class BrokerSession;

enum class ListLayout { Standard, Mt4 };

// What one run hands to each of its signal workers. Workers hold it by
// shared_ptr, so it outlives the run that made it; `generation` tells a worker
// left over from a stopped run that the robot state now belongs to another.
struct RunContext
{
    std::shared_ptr<RunReporter> reporter;
    std::shared_ptr<BrokerSession> corretora;
    std::uint64_t generation = 0;
    ListLayout layout = ListLayout::Standard;
};

} // namespace robo
