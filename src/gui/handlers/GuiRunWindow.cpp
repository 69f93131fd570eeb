#include "gui/handlers/GuiRunWindow.h"

#include "globais/DadosRobot.h"
#include "gui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QMetaObject>
#include <QThread>

#include <stdexcept>

namespace robo {

namespace {

QString qtext(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

bool onOwnThread(const QObject& object)
{
    return QThread::currentThread() == object.thread();
}

} // namespace

GuiRunWindow::GuiRunWindow(MainWindow& window)
    : m_alive(&window)
    , m_window(&window)
{
}

template <typename Change> void GuiRunWindow::onGuiThread(Change change)
{
    // Looked at as a plain QObject: a run thread may look while the GUI thread
    // is destroying the window, when it is no longer a MainWindow.
    if (m_alive.isNull()) {
        return; // the window is closing: nothing left to change
    }
    MainWindow* window = m_window;
    if (onOwnThread(*window)) {
        change(window->ui());
        return;
    }
    // Queued to the window itself, so the call is dropped if the window goes
    // first, and keeps its place among the hub's reports of the same thread.
    QMetaObject::invokeMethod(
        window, [window, change] { change(window->ui()); }, Qt::QueuedConnection);
}

void GuiRunWindow::set_iniciar_enabled(bool enabled)
{
    onGuiThread([enabled](Ui::MainWindow& ui) { ui.pushButton_iniciar->setEnabled(enabled); });
}

void GuiRunWindow::set_parar_enabled(bool enabled)
{
    onGuiThread([enabled](Ui::MainWindow& ui) { ui.pushButton_parar->setEnabled(enabled); });
}

void GuiRunWindow::set_salvar_enabled(bool enabled)
{
    onGuiThread([enabled](Ui::MainWindow& ui) {
        ui.pushButton_salvar_config->setEnabled(enabled);
        ui.pushButton_salvar_manual->setEnabled(enabled);
    });
}

void GuiRunWindow::set_current_tab(int index)
{
    onGuiThread([index](Ui::MainWindow& ui) { ui.tabWidget->setCurrentIndex(index); });
}

bool GuiRunWindow::save_form()
{
    if (m_alive.isNull()) {
        throw std::runtime_error("the main window is gone; the form could not be saved");
    }
    MainWindow* window = m_window;
    if (onOwnThread(*window)) {
        return window->save_config_gui();
    }
    bool written = false;
    const bool delivered = QMetaObject::invokeMethod(
        window, [window, &written] { written = window->save_config_gui(); }, Qt::BlockingQueuedConnection);
    if (!delivered) {
        throw std::runtime_error("the form could not be saved on the GUI thread");
    }
    return written;
}

void GuiRunWindow::show_config_frame()
{
    onGuiThread([](Ui::MainWindow& ui) { ui.frame_resposta_configs->show(); });
}

void GuiRunWindow::set_manual_frame_text(const std::string& text, bool success)
{
    onGuiThread([label = qtext(text), success](Ui::MainWindow& ui) {
        ui.label_status_manual_configs->setText(label);
        ui.frame_manual_config->setStyleSheet(
            qtext(success ? dados_robot::stylePopupOk : dados_robot::stylePopupError));
    });
}

void GuiRunWindow::set_manual_frame_visible(bool visible)
{
    onGuiThread([visible](Ui::MainWindow& ui) { ui.frame_manual_config->setVisible(visible); });
}

} // namespace robo
