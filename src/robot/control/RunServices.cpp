#include "robot/control/RunServices.h"

#include "brokercon/BrokerFacadeFactory.h"
#include "brokercon/BrokerSession.h"
#include "funcoes/ErrorFiles.h"
#include "robot/execution/Mt4MarketCaches.h"
#include "robot/execution/SignalWorker.h"

#include <exception>

namespace robo {

namespace {

std::shared_ptr<BrokerSession> makeBrokerSession(const std::string& email, const SecretText& senha)
{
    // The password text is built straight into the constructor's parameter,
    // which the session wipes, so no other copy is left behind.
    return std::shared_ptr<BrokerSession>(new BrokerSession(email, std::string(senha.reveal()), make_broker_facade));
}

void fillFromBroker(RunContext& run)
{
    preencher_caches(run.corretora->corretora());
}

// The refresh pair belongs to the run: the returned stop ends and joins it.
std::function<void()> startRefresh(std::shared_ptr<RunContext> run)
{
    auto threads = std::make_shared<Mt4CacheThreads>();
    threads->start(std::move(run));
    return [threads] { threads->stop(); };
}

} // namespace

RunServices RunServices::defaults()
{
    RunServices services;
    services.start_worker = start_signal_worker;
    services.make_session = makeBrokerSession;
    services.start_thread = [group = services.threads](const std::string& name, std::function<void()> body) {
        start_guarded_thread(*group, name, std::move(body));
    };
    services.fill_mt4_caches = fillFromBroker;
    services.start_mt4_caches = startRefresh;
    return services;
}

void record_thread_failure(const std::string& name, const std::string& what) noexcept
{
    try {
        append_to_error_file(kPayoutErrorFile, name + ": " + what);
    } catch (...) {
        // Nowhere left to report to; the thread ends quietly.
    }
}

bool start_or_record(const RunServices& services, const std::string& name, std::function<void()> body) noexcept
{
    try {
        services.start_thread(name, std::move(body));
        return true;
    } catch (const std::exception& error) {
        record_thread_failure(name, std::string("the thread could not be started: ") + error.what());
    } catch (...) {
        record_thread_failure(name, "the thread could not be started");
    }
    return false;
}

void start_guarded_thread(ThreadGroup& group, const std::string& name, std::function<void()> body)
{
    group.start([name, body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& error) {
            record_thread_failure(name, error.what());
        } catch (...) {
            record_thread_failure(name, "unknown failure");
        }
    });
}

} // namespace robo
