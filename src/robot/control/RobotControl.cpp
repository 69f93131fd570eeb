#include "robot/control/RobotControl.h"

#include "brokercon/BrokerSession.h"
#include "globais/Globais.h"
#include "robot/RunContext.h"
#include "robot/RunLog.h"
#include "robot/control/CancelRemaining.h"
#include "robot/control/RedefinirGlobais.h"

#include <chrono>
#include <exception>
#include <filesystem>

namespace robo {

namespace {

constexpr std::string_view kRunError = "Ocorreu um erro durante a execução do Robo.";
constexpr std::string_view kIniciarFailed = "Erro ao Iniciar o Robo.";
constexpr std::string_view kParado = "O Robo Foi PARADO.";
constexpr std::string_view kParando = "Parando Aplicativo em 20seg...";
constexpr std::string_view kOtherRobot = "Outro Robo Já Está Rodando Nesta Pasta.";
constexpr auto kShutdownLook = std::chrono::milliseconds(20);

void stopAction(const RunEnvironment& env, const std::atomic<bool>& running)
{
    if (!running) {
        return;
    }
    globais().parar_aplicativo = true;
    env.window->set_parar_enabled(false);
    log_and_flash(env, StatusFrame::Login, std::string(kParando), false);
}

// The stop action without the thread that would hide its frame again: the
// request is what stops the run, and it needs no thread.
void stopActionInPlace(const RunEnvironment& env, const std::atomic<bool>& running)
{
    if (!running) {
        return;
    }
    globais().parar_aplicativo = true;
    env.window->set_parar_enabled(false);
    log(*env.reporter, kParando);
    show_frame(*env.reporter, StatusFrame::Login, std::string(kParando), false, true);
}

} // namespace

RobotControl::RobotControl(RunEnvironment env)
    : m_env(std::move(env))
{
}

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

bool RobotControl::claimFolder()
{
    FolderLock::Taken taken = FolderLock::take(std::filesystem::current_path());
    if (taken.held_elsewhere) {
        log(*m_env.reporter, kOtherRobot);
        show_frame(*m_env.reporter, StatusFrame::Login, std::string(kOtherRobot), false, true);
        endRun(WindowBack::AllButtons);
        return false;
    }
    const std::lock_guard guard(m_claimMutex);
    m_folderLock = std::move(taken.lock);
    return true;
}

bool RobotControl::iniciar_button(RunForm form)
{
    if (!claimRun() || !claimFolder()) {
        return false;
    }
    if (start_or_record(
            m_env.services, "iniciar", [this, form = std::move(form)]() mutable { runClaimed(std::move(form)); })) {
        return true;
    }
    // No frame flash: that needs a thread too. The next message of the frame replaces it.
    log(*m_env.reporter, kIniciarFailed);
    show_frame(*m_env.reporter, StatusFrame::Login, std::string(kIniciarFailed), false, true);
    endRun(WindowBack::AllButtons);
    return false;
}

bool RobotControl::iniciar(RunForm form)
{
    if (!claimRun() || !claimFolder()) {
        return false;
    }
    runClaimed(std::move(form));
    return true;
}

void RobotControl::parar_button()
{
    if (!start_or_record(m_env.services, "parar", [env = m_env, running = m_running] { stopAction(env, *running); })) {
        stopActionInPlace(m_env, *m_running);
    }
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

bool RobotControl::claimRun()
{
    const std::lock_guard guard(m_claimMutex);
    return !m_running->exchange(true);
}

void RobotControl::runClaimed(RunForm form)
{
    RunInProgress ending;
    bool scheduled = false;
    bool failed = false;
    try {
        scheduled = startAndSchedule(form, ending);
    } catch (const std::exception& error) {
        reportFailure(&error);
        failed = true;
    } catch (...) {
        reportFailure(nullptr);
        failed = true;
    }
    if (!scheduled && !failed) {
        return; // a check or the login ended it and gave the window back
    }
    try {
        windDown(ending, failed);
    } catch (const std::exception& error) {
        record_thread_failure("redefinir_globais", error.what());
    } catch (...) {
        record_thread_failure("redefinir_globais", "unknown failure");
    }
    endRun(WindowBack::AllButtons);
}

void RobotControl::windDown(RunInProgress& ending, bool failed)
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
    if (failed) {
        cancelWhatWasLeft(ending);
    }
    redefinir_globais();
}

void RobotControl::cancelWhatWasLeft(const RunInProgress& ending)
{
    // What the stop sequence would have done: no row is left waiting for a
    // signal that will never run. The frame's time, as in that sequence, lets
    // the window redraw the rows before the reset replaces the schedule.
    try {
        cancelar_restantes(ending.context ? ending.context->layout : ListLayout::Standard);
    } catch (const std::exception& error) {
        record_thread_failure("iniciar", error.what());
    }
    m_env.reporter->refresh_dados();
    flash_frame(m_env, StatusFrame::Lista, std::string(kParado), false);
}

void RobotControl::reportFailure(const std::exception* error)
{
    // The details go to the error file only: they may name broker replies
    // that have no place in the user's log.
    record_thread_failure("iniciar", error ? error->what() : "unknown failure");
    try {
        const auto* own = dynamic_cast<const RunFailure*>(error);
        log(*m_env.reporter, own ? std::string(own->what()) : std::string(kRunError));
        if (const auto* step = dynamic_cast<const RunStepFailure*>(error)) {
            log(*m_env.reporter, step->step());
        }
        m_env.reporter->status(std::string(kParado));
    } catch (...) {
        record_thread_failure("iniciar", "the failure could not be shown");
    }
}

void RobotControl::endRun(WindowBack back)
{
    // Ended before Iniciar comes back, so a click on it is never refused.
    const std::lock_guard guard(m_claimMutex);
    m_folderLock.reset();
    *m_running = false;
    m_env.window->set_iniciar_enabled(true);
    if (back == WindowBack::AllButtons) {
        m_env.window->set_parar_enabled(false);
    }
    if (back != WindowBack::Iniciar) {
        m_env.window->set_salvar_enabled(true);
    }
}

} // namespace robo
