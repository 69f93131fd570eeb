#pragma once

#include "robot/RunContext.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace robo {

class TradingFacade;

// The market caches of the MT4 layout (globais().abertos, payout_t_and_b,
// payout, abertos_lista), which the MT4 pre-checks read instead of asking
// the broker per signal. Every cache is replaced as a whole (copy, change,
// swap), so a reader's snapshot is never emptied under it.

// The distinct names of `lista`, each once, in ascending order.
std::vector<std::string> remove_repetidos(const std::vector<std::string>& lista);

// The run start's one-shot fill, before the threads start: the open times
// and the payout map as the facade gives them now. Errors reach the caller.
void preencher_caches(TradingFacade& facade);

// One pass of each refresh. True when the pass completed; a failed pass has
// written its error lines to the order log ("--payout", "--abertos", ...).
// `stop` lets a waiting digital poll end early when the run stops.
bool payout_update(TradingFacade& facade, const std::stop_token& stop = {});
bool abertos_get();

// The two refresh threads of one MT4 run: a pass every 30 seconds each, a
// shorter pause after a failed pass, and both stopped and joined when the
// run ends (stop() or the destructor), so no pair outlives its run.
class Mt4CacheThreads
{
public:
    Mt4CacheThreads() = default;
    ~Mt4CacheThreads();
    Mt4CacheThreads(const Mt4CacheThreads&) = delete;
    Mt4CacheThreads& operator=(const Mt4CacheThreads&) = delete;

    // Starts the pair over the run's session; a second start stops the first pair.
    void start(std::shared_ptr<RunContext> run);
    void stop();
    bool running() const { return m_payout.joinable(); }

private:
    std::jthread m_payout;
    std::jthread m_abertos;
};

} // namespace robo
