/*
 * Carries out the window's button and table actions: saving the form, taking the path of a list
 * and cancelling a signal by double-click. Each save button hands its work to a thread, and both
 * pages save through saveForm, which also settles the promise of a waiting caller. When no thread
 * can be started, the button function itself reports the failed save. The cancel keeps its arm in
 * the global state between two calls, walks the schedule under the state lock and logs only after
 * releasing it.
 */
#include "robot/control/ButtonActions.h"

#include "globais/Globais.h"
#include "globais/SignalRecordOperations.h"
#include "robot/RunLog.h"
#include "util/Clock.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace robo {

namespace {

constexpr std::string_view kJaEnviada = "Ordem Já Enviada: Não Pode Ser Cancelada.";

std::string outcomeText(bool written)
{
    return std::string(written ? kConfigSaved : kConfigSaveFailed);
}

// Settles the promise before the caller logs and flashes the outcome, so a waiter does not sit
// through the flash. A failure goes two ways: into the promise for the waiter, and rethrown to
// whoever runs the save.
bool saveForm(const RunEnvironment& env, std::promise<bool>* saved)
{
    try {
        const bool written = env.window->save_form();
        if (saved != nullptr) {
            saved->set_value(written);
        }
        return written;
    } catch (...) {
        if (saved != nullptr) {
            saved->set_exception(std::current_exception());
        }
        throw;
    }
}

} // namespace

void salvar_config_hui(const RunEnvironment& env, std::promise<bool>* saved)
{
    env.window->show_config_frame();
    const bool written = saveForm(env, saved);
    log_and_flash(env, StatusFrame::Config, outcomeText(written), written);
}

void salvar_config_hui_manual(const RunEnvironment& env)
{
    RunWindow& window = *env.window;
    window.set_manual_frame_visible(true);
    const bool written = saveForm(env, nullptr);
    const std::string text = outcomeText(written);
    // Hidden while the text changes, then shown for the flash time and hidden again. The sleep
    // blocks the calling thread, which is why the button runs this on a thread of its own.
    window.set_manual_frame_visible(false);
    window.set_manual_frame_text(text, written);
    log(*env.reporter, text);
    window.set_manual_frame_visible(true);
    Clock::instance().sleep_for(env.timing.flash);
    window.set_manual_frame_visible(false);
}

std::shared_future<bool> salvar_config_button(const RunEnvironment& env)
{
    // A promise cannot be copied; shared ownership lets the lambda be copied and keeps the promise
    // alive after this function has returned.
    auto saved = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> result = saved->get_future().share();
    if (!start_or_record(env.services, "salvar_config_hui", [env, saved] { salvar_config_hui(env, saved.get()); })) {
        // Nothing was saved. The frame stays shown: no thread is left to hide it.
        const std::string text(kConfigSaveFailed);
        log(*env.reporter, text);
        show_frame(*env.reporter, StatusFrame::Config, text, false, true);
        // The waiter's get() throws this error, which sets a save that never began apart from one
        // that ran and answered false.
        saved->set_exception(std::make_exception_ptr(std::runtime_error("the save could not be started")));
    }
    return result;
}

void salvar_manual_button(const RunEnvironment& env)
{
    if (!start_or_record(env.services, "salvar_config_hui_manual", [env] { salvar_config_hui_manual(env); })) {
        const std::string text(kConfigSaveFailed);
        log(*env.reporter, text);
        env.window->set_manual_frame_text(text, false);
        env.window->set_manual_frame_visible(true);
    }
}

bool abrir_lista(const RunEnvironment& env, const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    log(*env.reporter, "Local da Lista: " + path);
    globais().local_lista.store(path);
    return true;
}

void cancelar_sinal_table(const RunEnvironment& env, int number, int /*coluna*/)
{
    Globais& state = globais();
    const double t = Clock::instance().epoch_seconds();
    const double arm = std::chrono::duration<double>(env.timing.cancel_arm).count();
    bool confirmed = false;
    // One step, so two double-clicks at once cannot both confirm one arm.
    state.cancel_arm.update([&](Globais::CancelArm& armed) {
        // With an arm time of 5 s, row 3 armed at 100.0 is confirmed by a click on row 3 at 104.0;
        // a click at 106.0, or on row 4, arms afresh. Confirming uses the arm up.
        confirmed = armed.row == number && t - armed.at <= arm;
        armed = confirmed ? Globais::CancelArm {} : Globais::CancelArm { t, number };
    });
    if (!confirmed) {
        log(*env.reporter, "Clique Novamente em até 5s Para Cancelar o Sinal.");
        return;
    }
    std::vector<std::string> messages;
    // Rows count from 0 and the log from 1: row 0 reads "Número: 1".
    const std::string numero = "Número: " + std::to_string(number + 1) + " | ";
    {
        // Under the lock, so the MT4 loop's additions cannot disturb the walk.
        const std::lock_guard guard(state.lock);
        for (const auto& [key, records] : state.sinais) {
            for (const SignalRecordPtr& record : records) {
                if (record->number != number) {
                    continue;
                }
                switch (cancelar_pelo_usuario(*record)) {
                case CancelamentoUsuario::JaCancelado:
                    messages.push_back(numero + "Sinal Já Cancelado.");
                    break;
                case CancelamentoUsuario::Cancelado:
                    messages.push_back(numero + "Cancelado Pelo Usuário.");
                    break;
                case CancelamentoUsuario::JaEnviada:
                    messages.push_back(numero + std::string(kJaEnviada));
                    break;
                }
                // The breaks above leave only the switch; this one ends the walk of the slot at
                // its first match. The next slot is still searched, so there can be one message
                // per slot.
                break;
            }
        }
    }
    for (const std::string& message : messages) {
        log(*env.reporter, message);
    }
}

} // namespace robo
