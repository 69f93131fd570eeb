/*
 * Numbers the runs with one process-wide atomic counter and compares a context's stored number
 * with the latest.
 */
#include "robot/RunContext.h"

#include <atomic>

namespace robo {

namespace {

std::atomic<std::uint64_t>& generationCounter()
{
    static std::atomic<std::uint64_t> counter { 0 };
    return counter;
}

} // namespace

bool RunContext::is_current() const
{
    return generation == current_run_generation();
}

std::uint64_t begin_run_generation()
{
    // fetch_add returns the old value, hence the + 1: the first run gets 1.
    return generationCounter().fetch_add(1) + 1;
}

std::uint64_t current_run_generation()
{
    return generationCounter().load();
}

} // namespace robo
