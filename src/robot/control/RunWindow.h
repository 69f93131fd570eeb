#pragma once

#include "util/SecretText.h"

#include <memory>
#include <string>

namespace robo {

// What a run reads from the window, captured once on the GUI thread when
// Iniciar is clicked, so the run never reads a widget from its own thread.
// The password sits in a wiping holder from the click until the login hands
// it to the broker session; it is never copied into the record or a log.
struct RunForm
{
    std::string email;
    std::shared_ptr<const SecretText> senha;
    std::string local_lista;
    int dia = 1;
    bool mt4 = false;
    bool modo_demo = true;
    bool gale = false; // the Gale money-management choice allows repeats of a minute

    bool senha_vazia() const { return !senha || senha->reveal().empty(); }
};

// The window changes a run and the buttons make besides their reports
// (RunReporter): button states, the current tab, the save of the form and the
// two save frames. Callable from any thread; the window's implementation
// hands each call to the GUI thread in call order.
class RunWindow
{
public:
    virtual ~RunWindow() = default;

    virtual void set_iniciar_enabled(bool enabled) = 0;
    virtual void set_parar_enabled(bool enabled) = 0;
    // Both Salvar buttons, the settings page's first.
    virtual void set_salvar_enabled(bool enabled) = 0;
    virtual void set_current_tab(int index) = 0;

    // Copies the whole form into the configuration record and writes
    // "Config.ini"; returns once both are done (never call it from the GUI
    // thread's own event handling while that thread is blocked). True only
    // when the file was written; the record holds the form either way.
    virtual bool save_form() = 0;

    // The settings page's frame, shown with whatever its label reads.
    virtual void show_config_frame() = 0;
    // The manual page's frame: its label and success or error look, and
    // whether it is shown.
    virtual void set_manual_frame_text(const std::string& text, bool success) = 0;
    virtual void set_manual_frame_visible(bool visible) = 0;
};

} // namespace robo
