#pragma once

#include "robot/control/RunWindow.h"

#include <QPointer>

namespace robo {

class MainWindow;

// The run's window changes on the main window: each call is handed to the
// GUI thread in call order (run directly when made there). The save blocks
// the calling thread until the GUI thread has saved, so it must never be
// called by a thread the GUI thread waits for.
class GuiRunWindow final : public RunWindow
{
public:
    explicit GuiRunWindow(MainWindow& window);

    void set_iniciar_enabled(bool enabled) override;
    void set_parar_enabled(bool enabled) override;
    void set_salvar_enabled(bool enabled) override;
    void set_current_tab(int index) override;
    bool save_form() override;
    void show_config_frame() override;
    void set_manual_frame_text(const std::string& text, bool success) override;
    void set_manual_frame_visible(bool visible) override;

private:
    template <typename Change> void onGuiThread(Change change);

    QPointer<QObject> m_alive;
    MainWindow* m_window; // used only on the GUI thread, while m_alive holds
};

} // namespace robo
