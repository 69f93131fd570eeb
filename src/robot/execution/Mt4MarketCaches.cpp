/*
 * Keeps the shared market caches filled from two threads. One asks the broker for open times and
 * payouts, stores both, then polls a digital payout for each open digital asset. The other never
 * calls the broker: it derives the turbo and binary payouts and the list of open assets from what
 * the first has stored. Both write into the same payout cache under different kinds, so each
 * changes single entries through `update` instead of storing a whole map.
 */
#include "robot/execution/Mt4MarketCaches.h"

#include "brokercon/BrokerSession.h"
#include "funcoes/NamedEntry.h"
#include "funcoes/StrikeListShares.h"
#include "globais/Globais.h"
#include "util/Clock.h"
#include "util/Numbers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>

namespace robo {

namespace {

using namespace std::chrono_literals;

constexpr Clock::Duration kPass = 30s;
// After a failed pass: long enough not to flood the order log with a fault
// that repeats, short enough to pick up a broker that came back.
constexpr Clock::Duration kAfterFailure = 10s;
constexpr Clock::Duration kQuotePoll = 500ms;
constexpr double kQuoteLimitSeconds = 5;
// Waits are sliced so that a stop is honoured within this time.
constexpr Clock::Duration kSlice = 250ms;

// Returns at the deadline or at the first slice boundary after a stop request. The last slice is
// cut to the time left, so the pause does not overrun by a full slice.
void pause(Clock::Duration total, const std::stop_token& stop)
{
    Clock& clock = Clock::instance();
    const auto end = clock.steady_now() + total;
    while (!stop.stop_requested() && clock.steady_now() < end) {
        clock.sleep_for(std::min(kSlice, std::chrono::duration_cast<Clock::Duration>(end - clock.steady_now())));
    }
}

std::vector<std::string> openAssets(const OpenTimeCache& abertos, const std::string& kind)
{
    std::vector<std::string> names;
    const auto type = abertos.find(kind);
    if (type == abertos.end()) {
        return names;
    }
    for (const auto& [asset, record] : type->second) {
        const auto open = record.find("open");
        if (open != record.end() && open->second) {
            names.push_back(asset);
        }
    }
    return names;
}

// The one-minute digital payout of `asset`, polled for up to 5 seconds;
// nothing when the broker gave no value in time.
std::optional<double> digitalPayout(TradingFacade& facade, const std::string& asset, const std::stop_token& stop)
{
    Clock& clock = Clock::instance();
    StrikeListShares::Lease lease = StrikeListShares::instance().acquire(facade, asset, 1);
    const auto start = clock.steady_now();
    std::optional<double> found;
    while (!stop.stop_requested()) {
        const std::optional<double> value = facade.get_digital_current_profit(asset, 1);
        if (value && *value != 0) {
            // The fraction is dropped before scaling, so a quote of 87.9 becomes 0.87, not 0.88. A
            // zero counts as no quote yet and keeps the poll going.
            found = round2(std::trunc(*value) / 100);
            break;
        }
        // Tested after the read, so an asset gets at least one read unless a stop was already
        // requested.
        if (std::chrono::duration<double>(clock.steady_now() - start).count() > kQuoteLimitSeconds) {
            break;
        }
        clock.sleep_for(kQuotePoll);
    }
    lease.release();
    return found;
}

void refreshDigital(TradingFacade& facade, const std::stop_token& stop)
{
    Globais& state = globais();
    // Assets are polled one after another: twenty without a quote take about 100 seconds, and the
    // pause between passes comes on top of that.
    for (const std::string& asset : remove_repetidos(openAssets(*state.abertos.snapshot(), "digital"))) {
        if (stop.stop_requested()) {
            return;
        }
        // Caught per asset, so one failure does not cost the remaining assets their refresh. An
        // asset that fails or gives no quote keeps the payout cached earlier.
        try {
            if (const std::optional<double> payout = digitalPayout(facade, asset, stop)) {
                state.payout.update([&](PayoutCache& cache) { cache["digital"][asset] = *payout; });
            }
        } catch (const std::exception& error) {
            BrokerSession::error_log(std::string(error.what()) + "---dig_payout");
        }
    }
}

// A missing asset or type is named in the error, not left as the library's "map::at".
double profitOf(const ProfitCache& profits, const std::string& asset, const std::string& kind)
{
    return named_entry(named_entry(profits, asset), kind);
}

void runLoop(const std::stop_token& stop, const std::function<bool()>& pass)
{
    while (!stop.stop_requested()) {
        bool done = false;
        try {
            done = pass();
        } catch (...) {
            // A pass reports its own errors; whatever escapes still must not end the thread.
        }
        pause(done ? kPass : kAfterFailure, stop);
    }
}

} // namespace

std::vector<std::string> remove_repetidos(const std::vector<std::string>& lista)
{
    const std::set<std::string> distinct(lista.begin(), lista.end());
    return { distinct.begin(), distinct.end() };
}

void preencher_caches(TradingFacade& facade)
{
    Globais& state = globais();
    // Stored before the profits are requested: if that second call throws, the open times are
    // already new while the payout map is still the previous one.
    state.abertos.store(facade.get_all_open_time());
    state.payout_t_and_b.store(facade.get_all_profit());
}

bool payout_update(TradingFacade& facade, const std::stop_token& stop)
{
    try {
        preencher_caches(facade);
    } catch (const std::exception& error) {
        BrokerSession::error_log(error, "--payout");
        return false;
    }
    try {
        refreshDigital(facade, stop);
    } catch (const std::exception& error) {
        // A digital failure is logged but the pass still counts as completed, so the loop takes
        // the long pause; only a failed `preencher_caches` brings the short one.
        BrokerSession::error_log(std::string(error.what()) + "---dig_payout2");
    }
    return true;
}

bool abertos_get()
{
    Globais& state = globais();
    try {
        const auto abertos = state.abertos.snapshot();
        std::vector<std::string> lista = openAssets(*abertos, "digital");
        for (const char* kind : { "turbo", "binary" }) {
            for (const std::string& asset : openAssets(*abertos, kind)) {
                lista.push_back(asset);
                // A missing profit entry throws and ends the pass: payouts written so far stay,
                // later assets are skipped and `abertos_lista` keeps its previous content.
                const double payout = round2(profitOf(*state.payout_t_and_b.snapshot(), asset, kind));
                state.payout.update([&](PayoutCache& cache) { cache[kind][asset] = payout; });
            }
        }
        // An asset open under several kinds was pushed once for each, hence the removal of
        // duplicates.
        state.abertos_lista.store(remove_repetidos(lista));
        return true;
    } catch (const std::exception& error) {
        BrokerSession::error_log(error, "--abertos");
        return false;
    }
}

Mt4CacheThreads::~Mt4CacheThreads()
{
    stop();
}

void Mt4CacheThreads::start(std::shared_ptr<RunContext> run)
{
    stop();
    // The thread's own copy of `run` keeps the session alive for as long as a pass may use it.
    m_payout = std::jthread([run](std::stop_token stop) {
        runLoop(stop, [&] { return payout_update(run->corretora->corretora(), stop); });
    });
    m_abertos = std::jthread([](std::stop_token stop) { runLoop(stop, [] { return abertos_get(); }); });
}

// Must not be called from either refresh thread, which would then join itself. A broker call in
// progress has to return before the join does. Calling it again is harmless, since a joined thread
// is no longer joinable.
void Mt4CacheThreads::stop()
{
    for (std::jthread* thread : { &m_payout, &m_abertos }) {
        if (thread->joinable()) {
            thread->request_stop();
            thread->join();
        }
    }
}

} // namespace robo
