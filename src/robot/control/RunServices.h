#pragma once

#include "globais/SignalRecord.h"
#include "robot/RunContext.h"
#include "util/SecretText.h"
#include "util/ThreadGroup.h"

#include <functional>
#include <memory>
#include <string>

namespace robo {

class BrokerSession;

// What a run starts besides itself, replaceable so the run can be driven
// without a broker, without real threads or without the order execution.
struct RunServices
{
    // One signal's worker, started on its own thread; returns at once.
    using WorkerStarter = std::function<void(std::shared_ptr<RunContext>, SignalRecordPtr)>;
    // A new, not yet connected session. The password goes straight into the
    // session's own wiping holder.
    using SessionFactory
        = std::function<std::shared_ptr<BrokerSession>(const std::string& email, const SecretText& senha)>;
    // Runs `body` on a thread of its own; `name` labels its failures.
    using ThreadStarter = std::function<void(const std::string& name, std::function<void()> body)>;
    // Fills the MT4 market caches once, on the run thread.
    using Mt4CacheFill = std::function<void(RunContext&)>;
    // Starts the MT4 cache refresh for one run; the result stops it.
    using Mt4CacheStarter = std::function<std::function<void()>(std::shared_ptr<RunContext>)>;

    WorkerStarter start_worker;
    SessionFactory make_session;
    ThreadStarter start_thread;
    Mt4CacheFill fill_mt4_caches;
    Mt4CacheStarter start_mt4_caches;
    // The threads the default `start_thread` starts, shared by every copy of
    // these services; whoever owns the run's control joins them.
    std::shared_ptr<ThreadGroup> threads = std::make_shared<ThreadGroup>();

    // The real ones: the order execution's workers, a session with the broker
    // named in "Servidores.ini", guarded threads of `threads`, the broker's caches.
    static RunServices defaults();
};

// A thread of `group` whose failure is written to "./erros.txt" (with `name`)
// instead of ending the process.
void start_guarded_thread(ThreadGroup& group, const std::string& name, std::function<void()> body);

// Appends "<name>: <what>" as one line to "./erros.txt"; never throws.
void record_thread_failure(const std::string& name, const std::string& what) noexcept;

// Runs `body` on a thread of `services.start_thread`. False when no thread
// could be had: the reason goes to "./erros.txt" and `body` is dropped unrun,
// so a button's handler never lets that failure escape into the event loop.
bool start_or_record(const RunServices& services, const std::string& name, std::function<void()> body) noexcept;

} // namespace robo
