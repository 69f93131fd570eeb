#pragma once

#include "robot/RunContext.h"
#include "robot/control/RunEnvironment.h"
#include "util/DateTime.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace robo {

// The run thread once the list is filed: starts one worker per signal ahead
// of its minute, keeps the status line fresh, watches the stops and, once the
// stop request is set, carries out the stop sequence. Each loop returns only
// after that sequence; the window is given back by the run once its workers
// have ended.
class RunScheduler
{
public:
    struct Hooks
    {
        std::function<void()> parar_button; // a stop test matched
    };

    RunScheduler(RunEnvironment env, std::shared_ptr<RunContext> run, Hooks hooks);

    // A pass every standard_pass: the next minute is dispatched once; a
    // signal of an earlier minute that no worker took (the clock jumped past
    // it) ends "Cancelado: Horário Do Sinal Já Passou.", logged.
    void run_standard();

    // A pass every mt4_pass: the list at `path` is read again and merged
    // when it changed, the current and the next minute are dispatched, and
    // an earlier minute's signal that no worker took ends as above.
    // `next_number` continues the numbering of the first filing.
    void run_mt4(const std::string& path, int next_number);

private:
    // Never throws: a broker that cannot be reached is a state of the run,
    // which each signal meets through its own checks.
    void refreshAndStatus();
    // While the connection is down, one thread of the run reconnects, once a
    // pause, until it is up again or the run stops.
    void keepReconnecting();
    // Ends the untaken signals of the minutes before `first_due`, when one
    // may have been skipped or `filed` says the list added records.
    void sweepPassed(LocalDateTime first_due, bool filed);
    void dispatch(const std::string& key, bool mark_started_per_worker);
    // True once the stop sequence has run; otherwise applies the stop tests.
    bool stopOrTest();
    void stopSequence();

    RunEnvironment m_env;
    std::shared_ptr<RunContext> m_run;
    Hooks m_hooks;
    std::optional<LocalDateTime> m_firstDue; // the latest first minute a pass dispatched
    std::optional<double> m_lastBrokerTime; // the broker's clock when last known, in seconds
    std::shared_ptr<std::atomic<bool>> m_reconnecting = std::make_shared<std::atomic<bool>>(false);
};

// The status line: the local time and the broker's last known time, both
// "%H:%M:%S", or "--:--:--" for a broker time not known yet.
std::string status_line(LocalDateTime local, std::optional<double> broker_seconds);

// The key of the minute that holds `when` ("%H:%M:%S %d/%m/%Y", seconds 00).
std::string slot_key_of(LocalDateTime when);

} // namespace robo
