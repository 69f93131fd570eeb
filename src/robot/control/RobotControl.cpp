#include "robot/control/RobotControl.h"

#include "brokercon/BrokerSession.h"
#include "globais/Globais.h"
#include "robot/RunContext.h"
#include "robot/RunLog.h"
#include "robot/control/RedefinirGlobais.h"

#include <chrono>
#include <exception>

namespace robo {

namespace {

constexpr std::string_view kRunError = "Ocorreu um erro durante a execução do Robo.";
constexpr auto kShutdownLook = std::chrono::milliseconds(20);

void stopAction(const RunEnvironment& env, const std::atomic<bool>& running)
{
    if (!running) {
        return;
    }
    globais().parar_aplicativo = true;
    env.window->set_parar_enabled(false);
    log_and_flash(env, StatusFrame::Login, "Parando Aplicativo em 20seg...", false);
}

} // namespace

RobotControl::RobotControl(RunEnvironment env) : m_env(std::move(env)) { }

RobotControl::~RobotControl()
{
    try {
        shutdown();
    } catch (...) {
        // The threads are joined all the same by their group.
    }
}

void RobotControl::shutdown(const std::function<void()>& between_waits)
{
    if (m_running->load()) {
        globais().parar_aplicativo = true;
    }
    ThreadGroup& threads = *m_env.services.threads;
    if (between_waits) {
        while (!threads.wait_finished_for(kShutdownLook)) {
            between_waits();
        }
    }
    threads.join();
}

bool RobotControl::iniciar_button(RunForm form)
{
    if (m_running->exchange(true)) {
        return false;
    }
    m_env.services.start_thread("iniciar", [this, form = std::move(form)]() mutable { runClaimed(std::move(form)); });
    return true;
}

bool RobotControl::iniciar(RunForm form)
{
    if (m_running->exchange(true)) {
        return false;
    }
    runClaimed(std::move(form));
    return true;
}

void RobotControl::parar_button()
{
    m_env.services.start_thread("parar", [env = m_env, running = m_running] { stopAction(env, *running); });
}

void RobotControl::parar()
{
    stopAction(m_env, *m_running);
}

std::shared_ptr<BrokerSession> RobotControl::corretora() const
{
    const std::lock_guard guard(m_sessionMutex);
    return m_corretora;
}

void RobotControl::set_corretora(std::shared_ptr<BrokerSession> session)
{
    const std::lock_guard guard(m_sessionMutex);
    m_corretora = std::move(session);
}

void RobotControl::runClaimed(RunForm form)
{
    RunInProgress ending;
    bool scheduled = false;
    try {
        scheduled = startAndSchedule(form, ending);
    } catch (const std::exception& error) {
        reportFailure(&error);
        scheduled = true;
    } catch (...) {
        reportFailure(nullptr);
        scheduled = true;
    }
    if (!scheduled) {
        return; // a check or the login ended it and gave the window back
    }
    try {
        windDown(ending);
    } catch (const std::exception& error) {
        record_thread_failure("redefinir_globais", error.what());
    }
    *m_running = false;
}

void RobotControl::windDown(RunInProgress& ending)
{
    if (ending.context) {
        // A run that failed had no stop sequence: its workers are told to
        // leave as well, and none outlives the run into the next one.
        globais().parar_aplicativo = true;
        ending.context->threads.join();
    }
    // The workers read the caches until they leave.
    if (ending.stop_caches) {
        ending.stop_caches();
    }
    redefinir_globais();
}

void RobotControl::reportFailure(const std::exception* error)
{
    // The details go to the error file only: they may name broker replies
    // that have no place in the user's log.
    record_thread_failure("iniciar", error ? error->what() : "unknown failure");
    try {
        const auto* own = dynamic_cast<const RunFailure*>(error);
        log(*m_env.reporter, own ? std::string(own->what()) : std::string(kRunError));
        m_env.reporter->status("O Robo Foi PARADO.");
        restoreButtons();
    } catch (...) {
        record_thread_failure("iniciar", "the window could not be given back");
    }
}

void RobotControl::restoreButtons()
{
    m_env.window->set_iniciar_enabled(true);
    m_env.window->set_parar_enabled(false);
    m_env.window->set_salvar_enabled(true);
}

void RobotControl::releaseIniciar(bool with_salvar)
{
    m_env.window->set_iniciar_enabled(true);
    if (with_salvar) {
        m_env.window->set_salvar_enabled(true);
    }
    *m_running = false;
}

} // namespace robo
