/*
 * Routes the main window's clicks to the robot's actions. Starting and stopping go through
 * RobotControl, while opening a list, saving and cancelling a signal call free functions with the
 * control's environment. The object holds only references to the window and the control, so both
 * must outlive it.
 */
#include "gui/handlers/ButtonHandlers.h"

#include "gui/MainWindow.h"
#include "gui/handlers/RunFormCapture.h"
#include "robot/control/ButtonActions.h"
#include "robot/control/RobotControl.h"

#include "ui_MainWindow.h"

#include <QFileDialog>

namespace robo {

QString choose_list_file()
{
    return QFileDialog::getOpenFileName(nullptr, QString(), QString(), QStringLiteral("*.txt"));
}

ButtonHandlers::ButtonHandlers(MainWindow& window, RobotControl& control, ListChooser choose_list)
    : m_window(window)
    , m_control(control)
    , m_chooseList(std::move(choose_list))
{
}

// Call it once: a second call would add a second set of connections, and each click would then act
// twice. The window is the context object, so the connections end with it, but the lambdas capture
// this, which must exist while clicks can arrive.
void ButtonHandlers::connect_all()
{
    Ui::MainWindow& ui = m_window.ui();
    QObject::connect(ui.pushButton_iniciar, &QPushButton::clicked, &m_window, [this] { iniciar_button(); });
    QObject::connect(ui.pushButton_parar, &QPushButton::clicked, &m_window, [this] { parar_button(); });
    QObject::connect(ui.pushButton_abrir_lista, &QPushButton::clicked, &m_window, [this] { abrir_lista_button(); });
    QObject::connect(ui.pushButton_salvar_config, &QPushButton::clicked, &m_window, [this] { salvar_config_button(); });
    QObject::connect(ui.pushButton_salvar_manual, &QPushButton::clicked, &m_window, [this] { salvar_manual_button(); });
    QObject::connect(ui.tableWidget_entradas, &QTableWidget::cellDoubleClicked, &m_window,
        [this](int row, int column) { cancelar_sinal_table(row, column); });
}

void ButtonHandlers::iniciar_button()
{
    m_control.iniciar_button(capture_run_form(m_window.ui()));
}

void ButtonHandlers::parar_button()
{
    m_control.parar_button();
}

void ButtonHandlers::abrir_lista_button()
{
    // A cancelled dialog gives an empty path, which is still passed to abrir_lista; the field
    // keeps its old text unless that returns true.
    const QString path = m_chooseList();
    if (abrir_lista(m_control.environment(), path.toStdString())) {
        m_window.ui().lineEdit_local_lista->setText(path);
    }
}

void ButtonHandlers::salvar_config_button()
{
    // The robo:: qualifier is needed: inside the class the bare name finds this member, which
    // takes no argument, and hides the free function.
    robo::salvar_config_button(m_control.environment());
}

void ButtonHandlers::salvar_manual_button()
{
    robo::salvar_manual_button(m_control.environment());
}

void ButtonHandlers::cancelar_sinal_table(int number, int coluna)
{
    robo::cancelar_sinal_table(m_control.environment(), number, coluna);
}

} // namespace robo
