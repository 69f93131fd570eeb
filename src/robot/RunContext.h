#pragma once

#include "robot/EntryMoments.h"
#include "robot/RunReporter.h"
#include "util/ThreadGroup.h"

#include <cstdint>
#include <memory>

namespace robo {

class BrokerSession;
class BrokerExtras;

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
    // Live candles, digital positions and the order minimum for the workers;
    // empty means those of `corretora` itself (tests script their own).
    std::shared_ptr<BrokerExtras> extras;
    // The run's signal workers and the stream closes they leave behind; the
    // run joins them when it ends.
    ThreadGroup threads;
    // The moments of the entries not yet placed, which result readings give way to.
    EntryMoments entries;

    // False once a newer run began: a leftover worker then stops writing
    // counters, money and rows, which belong to the newer run.
    bool is_current() const;
};

// Starts a new run generation and returns it; every older RunContext stops
// being current.
std::uint64_t begin_run_generation();
std::uint64_t current_run_generation();

} // namespace robo
